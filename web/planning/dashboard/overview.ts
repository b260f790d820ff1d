// What the dashboard and the chat's today card read and how they word it: the
// attribution report's window and figures, and the first page of pending approvals
// and of tasks. Both views read the same three things so their figures agree.
import { use_paged_list } from "@/core/use_resource";
import { format_range_label, format_ratio_percent, MISSING } from "@/core/format";
import { fetch_approvals } from "@/agent/approvals/approval_api";
import type { ApprovalRecord } from "@/agent/approvals/types";
import { fetch_tasks } from "@/planning/tasks/task_api";
import type { Task } from "@/planning/tasks/task_record";
import type { AttributionReport, ReportRange } from "@/leads/attribution/types";

/**
 * The right each of the three reads needs on the service. A read the user may not
 * make is not sent: it could only fail, and a refusal notice on every visit to the
 * chat or the dashboard tells the user nothing new.
 */
export const READ_PERMISSIONS = {
  report: "attribution:read",
  approvals: "approval:read",
  tasks: "task:read",
} as const;

/** How many approvals and tasks the dashboard lists. */
export const LIST_LIMIT = 5;

export const WINDOW_OPTIONS: readonly { value: ReportRange; label: string }[] = [
  { value: "1d", label: "今日" },
  { value: "7d", label: "近 7 天" },
  { value: "30d", label: "近 30 天" },
  { value: "90d", label: "近 90 天" },
];

function is_window(value: string): value is ReportRange {
  return WINDOW_OPTIONS.some((o) => o.value === value);
}

/**
 * What the window select shows: the user's choice once made; before that the window
 * the service chose for the report, when it is one the select offers; else nothing,
 * so the placeholder shows.
 */
export function window_select_value(chosen: ReportRange | null, report: AttributionReport | null): ReportRange | "" {
  if (chosen) return chosen;
  if (!report || !Number.isInteger(report.range_days)) return "";
  const own = `${report.range_days}d`;
  return is_window(own) ? own : "";
}

/** "今日" or "近 {n} 天" for a loaded report; empty before one is there. */
export function window_label(report: AttributionReport | null): string {
  return report ? format_range_label(report.range_days) : "";
}

/** Coverage is a ratio, or null when there were no actions at all. */
export function coverage_text(coverage: number | null | undefined, digits = 1): string {
  return typeof coverage === "number" && Number.isFinite(coverage) ? format_ratio_percent(coverage, digits) : MISSING;
}

/** What a view shows for a read it may not make: no data, not loading, no error. */
export const NOT_READ = { report: null, is_loading: false, error_message: null } as const;

export function use_pending_approvals() {
  return use_paged_list<ApprovalRecord>((page, page_size) => fetch_approvals("pending", page, page_size));
}

export function use_recent_tasks() {
  return use_paged_list<Task>((page, page_size) => fetch_tasks({}, page, page_size));
}
