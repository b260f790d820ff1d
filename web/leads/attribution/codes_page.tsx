import { useCallback, useEffect, useState } from "react";
import { Link } from "react-router";
import { ArrowLeftIcon } from "lucide-react";
import { ApiError, api_origin } from "@/core/api";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { use_session_user } from "@/core/use_resource";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { channel_label } from "@/leads/channel_labels";
import { PageHeader } from "@/layout/page_header";
import { change_code_status, download_codes, fetch_codes } from "./attribution_api";
import { change_notice, code_actions, code_status_view, codes_file_name } from "./logic";
import { NewCodeDialog } from "./new_code_dialog";
import type { AttributionCode, CodeStatus } from "./types";

const LIST_FAILED_TEXT = "标识列表加载失败";

/** The full short link a code is published with. */
export const short_link = (code: string) => `${api_origin}/r/${code}`;

type Listed = { codes: AttributionCode[] | null; error_message: string | null };

/** Short links and UTM identifiers bound to content, platform and channel. */
export default function CodesPage() {
  const user = use_session_user();
  const [listed, set_listed] = useState<Listed | null>(null);
  const [reloads, set_reloads] = useState(0);
  const [busy_code, set_busy_code] = useState<string | null>(null);
  const [exporting, set_exporting] = useState(false);
  const [creating, set_creating] = useState(false);
  const reload = useCallback(() => set_reloads((n) => n + 1), []);

  useEffect(() => {
    if (user === null) return;
    let alive = true;
    fetch_codes().then(
      (codes) => alive && set_listed({ codes, error_message: null }),
      (error: unknown) =>
        alive &&
        set_listed((prev) => ({
          codes: prev?.codes ?? null,
          error_message: error instanceof Error && error.message !== "" ? error.message : LIST_FAILED_TEXT,
        })),
    );
    return () => {
      alive = false;
    };
  }, [user, reloads]);

  const change = async (code: string, to: CodeStatus) => {
    set_busy_code(code);
    const result = await change_code_status(code, to);
    set_busy_code(null);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    notify.success(change_notice(to));
    reload();
  };

  const export_csv = async () => {
    set_exporting(true);
    try {
      await download_codes(codes_file_name(new Date()));
      notify.success("标识已导出");
    } catch (error) {
      if (!(error instanceof ApiError)) notify.error("下载失败，请检查网络后重试");
    } finally {
      set_exporting(false);
    }
  };

  const codes = listed?.codes ?? null;
  return (
    <div className="flex min-w-0 flex-col gap-4">
      <Link to="/attribution" className="inline-flex w-fit items-center gap-1 text-sm text-fg-muted hover:text-fg">
        <ArrowLeftIcon className="size-4" aria-hidden />
        返回归因
      </Link>
      <PageHeader
        className="pb-0"
        title="标识管理"
        description="短链 / UTM 与内容、平台、渠道绑定；标识未生成的内容不得发布"
        actions={
          <>
            <Button variant="outline" disabled={exporting} onClick={() => void export_csv()}>
              {exporting ? "导出中…" : "导出 CSV"}
            </Button>
            <Button onClick={() => set_creating(true)}>新建标识</Button>
          </>
        }
      />
      {listed?.error_message ? <InlineAlert variant="error" message={listed.error_message} /> : null}
      <Card className="min-w-0">
        <CardHeader>
          <CardTitle>
            <h2>标识列表</h2>
          </CardTitle>
          <CardDescription>共 {codes?.length ?? 0} 条；复制的是完整短链（含域名），可直接打开与用于发布</CardDescription>
        </CardHeader>
        <CardContent>
          {listed === null ? (
            <SkeletonList rows={6} />
          ) : codes === null || codes.length === 0 ? (
            <EmptyState
              title="暂无标识"
              description="在发布内容前生成短链 / UTM，才能把点击与留资归因到具体内容"
              action={<Button onClick={() => set_creating(true)}>新建标识</Button>}
            />
          ) : (
            <CodesTable codes={codes} busy_code={busy_code} onChange={(code, to) => void change(code, to)} />
          )}
        </CardContent>
      </Card>
      <NewCodeDialog open={creating} onOpenChange={set_creating} onCreated={reload} />
    </div>
  );
}

async function copy(link: string) {
  try {
    await navigator.clipboard.writeText(link);
    notify.success("短链已复制");
  } catch {
    notify.error("复制失败，请手动选择短链");
  }
}

function CodesTable(props: {
  codes: AttributionCode[];
  busy_code: string | null;
  onChange: (code: string, to: CodeStatus) => void;
}) {
  return (
    <Table className="min-w-[70rem] table-fixed">
      <colgroup>
        <col className="w-48" />
        <col className="w-40" />
        <col className="w-36" />
        <col className="w-20" />
        <col className="w-48" />
        <col className="w-36" />
        <col className="w-52" />
      </colgroup>
      <TableHeader>
        <TableRow>
          <TableHead>标识</TableHead>
          <TableHead>内容</TableHead>
          <TableHead>平台 / 渠道</TableHead>
          <TableHead>状态</TableHead>
          <TableHead>目标地址</TableHead>
          <TableHead>创建时间</TableHead>
          <TableHead>操作</TableHead>
        </TableRow>
      </TableHeader>
      <TableBody>
        {props.codes.map((c) => {
          const link = short_link(c.code);
          const status = code_status_view(c.status);
          const content = c.content_title ?? c.content_id;
          const busy = props.busy_code === c.code;
          return (
            <TableRow key={c.code} data-code={c.code}>
              <TableCell>
                <div className="truncate font-mono text-sm text-fg">{c.code}</div>
                <div className="truncate text-xs text-fg-muted" title={link}>
                  {link}
                </div>
              </TableCell>
              <TableCell>
                <span className="block truncate" title={content}>
                  {content}
                </span>
              </TableCell>
              <TableCell className="truncate">
                {c.platform} / {channel_label(c.channel)}
              </TableCell>
              <TableCell>
                <Badge variant={status.badge}>{status.label}</Badge>
              </TableCell>
              <TableCell>
                <span className="block truncate font-mono text-xs" title={c.target_url}>
                  {c.target_url}
                </span>
              </TableCell>
              <TableCell className="tabular-nums">{format_datetime(c.created_at)}</TableCell>
              <TableCell>
                <div className="flex flex-wrap gap-1">
                  <Button size="sm" variant="outline" disabled={busy} onClick={() => void copy(link)}>
                    复制
                  </Button>
                  {code_actions(c.status).map((a) => (
                    <Button key={a.label} size="sm" variant="outline" disabled={busy} onClick={() => props.onChange(c.code, a.to)}>
                      {a.label}
                    </Button>
                  ))}
                </div>
              </TableCell>
            </TableRow>
          );
        })}
      </TableBody>
    </Table>
  );
}
