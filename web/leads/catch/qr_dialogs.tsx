import { useEffect, useState } from "react";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { create_asset, fetch_qr } from "./catch_api";
import { TextField } from "./form_parts";
import { build_qr_asset, EMPTY_QR_FORM, type QrForm } from "./rules";
import type { CaptureAsset, QrView } from "./types";
import { use_asset_write } from "./use_asset_write";

const LIMIT_HINT = "次数上限填 0 表示不限";

export function NewQrDialog(props: { open: boolean; on_close: () => void; on_created: () => void }) {
  const [form, set_form] = useState<QrForm>(EMPTY_QR_FORM);
  const { error, saving, write } = use_asset_write();
  const field = (key: keyof QrForm) => ({
    value: form[key],
    on_change: (value: string) => set_form((f) => ({ ...f, [key]: value })),
  });

  const create = async () => {
    if (!(await write(build_qr_asset(form), create_asset, "活码已创建"))) return;
    set_form(EMPTY_QR_FORM);
    props.on_close();
    props.on_created();
  };

  return (
    <Dialog
      open={props.open}
      onOpenChange={(open) => {
        if (!open) props.on_close();
      }}
    >
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>新建活码</DialogTitle>
          <DialogDescription>
            活码指向固定的扫码地址：目标按顺序使用，达到次数上限自动切换到下一个；全部满员时走兜底链接。
            归因短码取自内容标识，扫码后计入该内容的点击。
          </DialogDescription>
        </DialogHeader>
        {error !== null ? <InlineAlert variant="error" message={error} /> : null}
        <form
          className="flex flex-col gap-3 text-sm"
          onSubmit={(event) => {
            event.preventDefault();
            void create();
          }}
        >
          <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
            <TextField label="活码名称" placeholder="展会物料活码" max_length={60} {...field("name")} />
            <TextField label="公开路径（slug）" placeholder="expo-2026" mono {...field("slug")} />
          </div>
          <TextField label="归因短码" placeholder="取自内容详情 / 发布记录中的短码" mono {...field("code")} />
          <div className="grid grid-cols-[1fr_7rem] gap-2">
            <TextField label="目标链接 1" placeholder="https://work.weixin.qq.com/ca/group-1" {...field("target1")} />
            <TextField label="次数上限" hint={LIMIT_HINT} {...field("limit1")} />
            <TextField label="目标链接 2（可选）" placeholder="https://work.weixin.qq.com/ca/group-2" {...field("target2")} />
            <TextField label="次数上限" {...field("limit2")} />
          </div>
          <TextField
            label="兜底链接（可选）"
            placeholder="目标全部满员时跳转，不填则扫码返回 404"
            {...field("fallback")}
          />
          <DialogFooter>
            <Button type="button" variant="outline" onClick={props.on_close}>
              取消
            </Button>
            <Button type="submit" disabled={saving}>
              {saving ? "创建中…" : "创建"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

type Loaded = { id: string; view: QrView | null; error: string | null };

export function QrDialog({ asset, on_close }: { asset: CaptureAsset | null; on_close: () => void }) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const id = asset?.id ?? null;

  useEffect(() => {
    // Counts move with every scan: each opening reads them afresh.
    set_loaded(null);
    if (id === null) return;
    let current = true;
    fetch_qr(id).then(
      (view) => {
        if (current) set_loaded({ id, view, error: null });
      },
      (error: unknown) => {
        const message = error instanceof Error && error.message !== "" ? error.message : "二维码加载失败";
        if (current) set_loaded({ id, view: null, error: message });
      },
    );
    return () => {
      current = false;
    };
  }, [id]);

  const fresh = loaded !== null && loaded.id === id ? loaded : null;
  return (
    <Dialog
      open={asset !== null}
      onOpenChange={(open) => {
        if (!open) on_close();
      }}
    >
      <DialogContent className="max-w-xl">
        <DialogHeader>
          <DialogTitle className="break-all pr-8">{`${asset?.name || "活码"} · 二维码`}</DialogTitle>
          <DialogDescription>扫码地址即二维码内容；用量由后端计数，达到上限后自动切换到下一个目标。</DialogDescription>
        </DialogHeader>
        {fresh === null ? (
          <SkeletonList rows={3} />
        ) : fresh.error !== null || fresh.view === null ? (
          <InlineAlert variant="error" message={fresh.error ?? "二维码加载失败"} />
        ) : (
          <div className="flex min-w-0 flex-col gap-4 text-sm">
            <img src={fresh.view.image_data_url} alt="活码二维码" className="size-48 self-center rounded-md bg-white p-2" />
            <div className="flex min-w-0 flex-col gap-1">
              <span className="font-medium text-fg">扫码地址</span>
              <span className="break-all font-mono text-xs" data-testid="qr-scan-url">
                {fresh.view.scan_url}
              </span>
            </div>
            <div className="rounded-md border border-line">
              <Table className="table-fixed">
                <TableHeader>
                  <TableRow>
                    <TableHead>目标链接</TableHead>
                    <TableHead className="w-20">已扫码</TableHead>
                    <TableHead className="w-20">次数上限</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {fresh.view.targets.map((t, i) => (
                    <TableRow key={i}>
                      <TableCell className="break-all">{t.url}</TableCell>
                      <TableCell className="font-mono tabular-nums">{t.used}</TableCell>
                      <TableCell className="font-mono tabular-nums">{t.limit === 0 ? "不限" : t.limit}</TableCell>
                    </TableRow>
                  ))}
                </TableBody>
              </Table>
            </div>
          </div>
        )}
        <DialogFooter>
          <Button type="button" variant="outline" onClick={on_close}>
            关闭
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
