import { useNavigate } from "react-router";
import { LayoutDashboardIcon } from "lucide-react";
import { format_number, format_range_label } from "@/core/format";
import { Button } from "@/core/ui/button";
import { use_attribution_report } from "@/leads/attribution/use_attribution_report";
import type { AttributionReport } from "@/leads/attribution/types";
import {
  NOT_READ,
  READ_PERMISSIONS,
  coverage_text,
  use_pending_approvals,
  use_recent_tasks,
} from "@/planning/dashboard/overview";
import { use_permissions } from "@/session/permissions";

/**
 * The landing view's short summary of recent figures, linking to the dashboard.
 * It never shows an error of its own: the client's notice tells of a failed read,
 * a failed report leaves the empty text and a failed count reads 0.
 */
export function TodayOverviewCard() {
  const navigate = useNavigate();
  const { has } = use_permissions();

  return (
    <section
      aria-labelledby="today-overview-title"
      data-slot="today-overview"
      className="flex flex-col gap-3 rounded-lg border border-line bg-card px-4 py-3"
    >
      <div className="flex items-center justify-between gap-2">
        <h2 id="today-overview-title" className="text-sm font-semibold text-fg">
          今日概览
        </h2>
        <Button variant="ghost" size="xs" onClick={() => navigate("/dashboard")}>
          <LayoutDashboardIcon />
          打开看板
        </Button>
      </div>
      {has(READ_PERMISSIONS.report) ? <ReadFigures /> : <Figures {...NOT_READ} />}
      <div className="flex flex-wrap items-center gap-x-4 gap-y-1 text-xs text-fg-muted">
        <span data-slot="today-approvals">待审批 {has(READ_PERMISSIONS.approvals) ? <ApprovalCount /> : 0} 项</span>
        <span data-slot="today-tasks">任务 {has(READ_PERMISSIONS.tasks) ? <TaskCount /> : 0} 项</span>
        <span className="ml-auto">指标口径：事件流实时聚合，缺失值显示「—」</span>
      </div>
    </section>
  );
}

// Without a range: the service's default window, the one the dashboard opens on.
function ReadFigures() {
  return <Figures {...use_attribution_report(null)} />;
}

// While a count loads, or after it failed, its total reads 0.
function ApprovalCount() {
  return <>{use_pending_approvals().total}</>;
}

function TaskCount() {
  return <>{use_recent_tasks().total}</>;
}

function Figures({ report, is_loading }: { report: AttributionReport | null; is_loading: boolean }) {
  if (is_loading) return <p className="text-sm text-fg-muted">正在读取最近数据...</p>;
  if (report === null) {
    return <p className="text-sm text-fg-muted">暂无内容效果数据：完成内容发布、标识生成与埋点接入后展示真实指标</p>;
  }
  const prefix = format_range_label(report.range_days);
  const kpi = report.kpi ?? {};
  return (
    <dl data-slot="today-figures" className="grid grid-cols-2 gap-3 sm:grid-cols-4">
      <Figure label={`${prefix}曝光`} value={format_number(kpi.impressions)} />
      <Figure label={`${prefix}点击`} value={format_number(kpi.clicks)} />
      <Figure label={`${prefix}留资`} value={format_number(kpi.leads)} />
      <Figure label="触点覆盖率" value={coverage_text(kpi.coverage)} />
    </dl>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex min-w-0 flex-col gap-0.5">
      <dt className="truncate text-xs text-fg-muted">{label}</dt>
      <dd className="font-mono text-lg font-semibold tabular-nums text-fg">{value}</dd>
    </div>
  );
}
