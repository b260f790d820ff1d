import { useState } from "react";
import { Link } from "react-router";
import { format_number, format_ratio_percent } from "@/core/format";
import { Button } from "@/core/ui/button";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { ContentDialog } from "./content_dialog";
import { ExportDialog } from "./export_dialog";
import { DEFAULT_RANGE, RANGE_OPTIONS } from "./logic";
import { ChannelsCard, ContentsCard, TrendCard } from "./report_tables";
import type { AttributionReport, ContentRow, ReportRange } from "./types";
import { use_attribution_report } from "./use_attribution_report";

/** Impressions, clicks, leads and capture actions per content, channel and UTC day. */
export default function AttributionPage() {
  const [range, set_range] = useState<ReportRange>(DEFAULT_RANGE);
  const { report, is_loading, error_message } = use_attribution_report(range);
  const [open_row, set_open_row] = useState<ContentRow | null>(null);
  const [exporting, set_exporting] = useState(false);
  const [export_task, set_export_task] = useState<string | null>(null);

  return (
    <div className="flex min-w-0 flex-col gap-4">
      <PageHeader
        className="pb-0"
        title="效果"
        description="曝光、点击、留资与承接动作的统一看板"
        actions={
          <>
            <Button variant="outline" asChild>
              <Link to="/attribution/codes">标识管理</Link>
            </Button>
            <Button variant="outline" onClick={() => set_exporting(true)}>
              导出
            </Button>
            <Select value={range} onValueChange={(v) => set_range(v as ReportRange)}>
              <SelectTrigger aria-label="时间范围" className="w-[120px]">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {RANGE_OPTIONS.map((o) => (
                  <SelectItem key={o.value} value={o.value}>
                    {o.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </>
        }
      />
      {error_message ? <InlineAlert variant="error" message={error_message} /> : null}
      {is_loading ? (
        <SkeletonList rows={6} />
      ) : report === null ? (
        <EmptyState title="暂无内容效果数据" description="发布内容并生成标识后，曝光与点击会自动汇总到这里" />
      ) : (
        <ReportBody report={report} onOpen={set_open_row} />
      )}
      <ContentDialog row={open_row} range={range} onClose={() => set_open_row(null)} />
      <ExportDialog
        open={exporting}
        onOpenChange={set_exporting}
        range={range}
        task_id={export_task}
        onTask={set_export_task}
      />
    </div>
  );
}

function ReportBody({ report, onOpen }: { report: AttributionReport; onOpen: (row: ContentRow) => void }) {
  const kpi = report.kpi;
  const coverage = kpi.coverage ?? null;
  return (
    <>
      <div data-slot="attribution-kpis" className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-6">
        <KpiCard label="曝光" value={format_number(kpi.impressions ?? 0)} />
        <KpiCard label="点击" value={format_number(kpi.clicks ?? 0)} />
        <KpiCard label="留资" value={format_number(kpi.leads ?? 0)} />
        <KpiCard label="加微" value={format_number(kpi.wechat_added ?? 0)} />
        <KpiCard label="咨询" value={format_number(kpi.consultations ?? 0)} />
        <KpiCard
          label="触点覆盖率"
          value={coverage === null ? "—" : format_ratio_percent(coverage)}
          hint="可关联内容 / 全部动作"
        />
      </div>
      {report.anomalies.length > 0 ? <InlineAlert variant="info" message={report.anomalies.join("；")} /> : null}
      <ContentsCard rows={report.contents} onOpen={onOpen} />
      <div className="grid min-w-0 gap-4 lg:grid-cols-2">
        <ChannelsCard rows={report.channels} />
        <TrendCard rows={report.trend} />
      </div>
    </>
  );
}
