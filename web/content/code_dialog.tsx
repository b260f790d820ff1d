import { useEffect, useState } from "react";
import { api_origin } from "@/core/api";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { read_content_code, save_code_target } from "./content_api";
import { code_status_view, utm_text } from "./labels";
import type { ContentCode, ContentItem } from "./types";

export type ContentCodeDialogProps = {
  item: Pick<ContentItem, "id" | "title">;
  open: boolean;
  onOpenChange: (open: boolean) => void;
};

export function ContentCodeDialog({ item, open, onOpenChange }: ContentCodeDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      {open ? <CodeBody item={item} onClose={() => onOpenChange(false)} /> : null}
    </Dialog>
  );
}

const HINT_NONE = "标识只在会话内创建：在对话里说明承接地址，由 Agent 生成短链后回到这里查看；待发布阶段还可以改地址。";
const HINT_PENDING =
  "待发布阶段可修改承接地址，短链不会变；生成后把短链放进正文、评论区或主页，再回到内容详情发布链接；发布成功后标识自动生效。";
const HINT_FIXED = "短链已生效，承接地址只读。短链放正文、评论区或主页，回到内容详情即可登记发布链接。";

/** The text the clipboard gets and the dialog shows: the service's origin + the code's path. */
export const full_short_link = (short_url: string) => `${api_origin}${short_url}`;

// Mounted afresh on each opening, so a code read for an earlier opening never shows.
function CodeBody({ item, onClose }: { item: Pick<ContentItem, "id" | "title">; onClose: () => void }) {
  const [loaded, set_loaded] = useState<{ code: ContentCode | null } | null>(null);
  const [draft, set_draft] = useState<string | null>(null);
  const [saving, set_saving] = useState(false);

  useEffect(() => {
    let current = true;
    void read_content_code(item.id).then((code) => {
      if (current) set_loaded({ code });
    });
    return () => {
      current = false;
    };
  }, [item.id]);

  const code = loaded?.code ?? null;
  const pending = code?.status === "pending";
  const value = draft ?? code?.target_url ?? "";
  const trimmed = value.trim();
  const can_save = pending && !saving && trimmed !== "" && trimmed !== code.target_url;
  const hint = code === null ? HINT_NONE : pending ? HINT_PENDING : HINT_FIXED;
  const status = code ? code_status_view(code.status) : null;
  const link = code ? full_short_link(code.short_url) : "";

  const save = async () => {
    if (!can_save) return;
    set_saving(true);
    try {
      const result = await save_code_target(item.id, trimmed);
      if (!result.ok) {
        notify.error(result.message);
        return;
      }
      if (result.data) set_loaded({ code: result.data });
      set_draft(null);
      notify.success("承接地址已更新，短链无需重贴");
    } finally {
      set_saving(false);
    }
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(link);
      notify.success("短链已复制");
    } catch {
      notify.error("复制失败，请手动选择链接");
    }
  };

  return (
    <DialogContent className="max-w-lg">
      <DialogHeader>
        <DialogTitle>预生成标识</DialogTitle>
        <DialogDescription>内容：{item.title}。短链用于承接点击与留资，发布成功后才生效。</DialogDescription>
      </DialogHeader>
      <div className="flex flex-col gap-3 text-sm" aria-busy={loaded === null}>
        <label className="flex flex-col gap-1.5">
          <span className="font-medium text-fg">承接目标地址</span>
          <Input
            value={value}
            placeholder="落地页 / 主页 / 咨询入口，短链会带上 UTM 跳到这里"
            disabled={!pending || saving || loaded === null}
            onChange={(event) => set_draft(event.target.value)}
          />
        </label>
        <p className="text-xs text-fg-muted">{hint}</p>
        {code && status ? (
          <div className="flex flex-col gap-2 rounded-md border border-line p-3" data-slot="content-code">
            <div className="flex items-center gap-2">
              <Badge variant={status.variant}>{status.label}</Badge>
              <span className="font-medium text-fg">短链</span>
              <Button size="xs" variant="outline" className="ml-auto" onClick={() => void copy()}>
                复制短链
              </Button>
            </div>
            <code className="select-all break-all font-mono text-xs text-fg">{link}</code>
            {Object.keys(code.utm_params ?? {}).length > 0 ? (
              <code className="break-all font-mono text-xs text-fg-muted">{utm_text(code.utm_params)}</code>
            ) : null}
          </div>
        ) : null}
      </div>
      <DialogFooter>
        {pending ? (
          <Button disabled={!can_save} onClick={() => void save()}>
            {saving ? "保存中…" : "保存地址"}
          </Button>
        ) : null}
        <Button variant="outline" onClick={onClose}>
          关闭
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
