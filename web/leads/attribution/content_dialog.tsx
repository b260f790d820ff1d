import { useEffect, useState } from "react";
import { format_datetime, format_number } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { SkeletonList } from "@/core/views/skeleton_list";
import { fetch_content_performance } from "./attribution_api";
import { content_label, event_type_label } from "./logic";
import type { ContentPerformance, ContentRow, ReportRange } from "./types";

const LOAD_FAILED_TEXT = "内容效果加载失败";

type Loaded = { performance: ContentPerformance | null; error_message: string | null };

/** One content's KPIs and latest touchpoints in the page's range. */
export function ContentDialog(props: { row: ContentRow | null; range: ReportRange; onClose: () => void }) {
  const { row } = props;
  return (
    <Dialog open={row !== null} onOpenChange={(open) => (open ? undefined : props.onClose())}>
      {row ? (
        <DialogContent className="max-w-3xl">
          <DialogHeader>
            <DialogTitle className="break-all">{content_label(row)}</DialogTitle>
            <DialogDescription>内容 KPI 与最近触点事件</DialogDescription>
          </DialogHeader>
          <ContentBody key={`${row.content_id}\u0000${props.range}`} content_id={row.content_id} range={props.range} />
        </DialogContent>
      ) : null}
    </Dialog>
  );
}

function ContentBody(props: { content_id: string; range: ReportRange }) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  useEffect(() => {
    let alive = true;
    fetch_content_performance(props.content_id, props.range).then(
      (performance) => alive && set_loaded({ performance, error_message: null }),
      (error: unknown) =>
        alive &&
        set_loaded({
          performance: null,
          error_message: error instanceof Error && error.message !== "" ? error.message : LOAD_FAILED_TEXT,
        }),
    );
    return () => {
      alive = false;
    };
  }, [props.content_id, props.range]);

  if (loaded === null) return <SkeletonList rows={4} />;
  if (loaded.error_message !== null) return <InlineAlert variant="error" message={loaded.error_message} />;
  const p = loaded.performance;
  if (p === null) return <EmptyState title="暂无数据" description="该内容在当前区间内没有触点事件" />;
  return (
    <div className="flex min-w-0 flex-col gap-4">
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-5">
        <KpiCard label="曝光" value={format_number(p.kpi.impressions ?? 0)} />
        <KpiCard label="点击" value={format_number(p.kpi.clicks ?? 0)} />
        <KpiCard label="留资" value={format_number(p.kpi.leads ?? 0)} />
        <KpiCard label="加微" value={format_number(p.kpi.wechat_added ?? 0)} />
        <KpiCard label="咨询" value={format_number(p.kpi.consultations ?? 0)} />
      </div>
      <div className="max-h-80 overflow-auto rounded-md border border-line" tabIndex={0} role="region" aria-label="触点事件">
        <Table data-slot="events-table">
          <TableHeader>
            <TableRow>
              <TableHead>事件</TableHead>
              <TableHead>标识</TableHead>
              <TableHead>来源</TableHead>
              <TableHead>时间</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {p.events.map((e) => (
              <TableRow key={e.event_id}>
                <TableCell>
                  <Badge variant="outline">{event_type_label(e.event_type)}</Badge>
                </TableCell>
                <TableCell className="font-mono text-xs">{e.code ?? "—"}</TableCell>
                <TableCell className="max-w-64">
                  <span className="block truncate" title={e.source}>
                    {e.source}
                  </span>
                </TableCell>
                <TableCell className="whitespace-nowrap tabular-nums">{format_datetime(e.occurred_at)}</TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      </div>
    </div>
  );
}
