import type { BadgeVariant } from "@/core/ui/badge";
import type { SessionColleague, SubagentPhase, SubagentRun } from "@/agent/chat/types";

/** One line of the colleague panel: a configured colleague, with its run when it got work. */
export interface ColleagueRow {
  key: string;
  display_name: string;
  role_label: string;
  run: SubagentRun | null;
}

export type ColleaguePhase = SubagentPhase | "standby";

export const COLLEAGUE_PHASE_VIEW: Record<ColleaguePhase, { label: string; variant: BadgeVariant }> = {
  standby: { label: "待命", variant: "secondary" },
  started: { label: "已派活", variant: "secondary" },
  working: { label: "进行中", variant: "warning" },
  reported: { label: "已汇报", variant: "success" },
  failed: { label: "失败", variant: "danger" },
  cancelled: { label: "已取消", variant: "secondary" },
};

export function row_phase(row: ColleagueRow): ColleaguePhase {
  return row.run ? row.run.phase : "standby";
}

/**
 * The rows of the panel. With colleagues configured, each of them has one row,
 * showing the latest run of its role, and runs of other roles follow; without,
 * every run is its own row.
 */
export function merge_colleague_rows(runs: readonly SubagentRun[], colleagues: readonly SessionColleague[]): ColleagueRow[] {
  if (colleagues.length === 0) {
    return runs.map((run) => ({ key: run.subagent_id, display_name: run.display_name, role_label: run.role_label, run }));
  }
  // A later run of a role replaces the earlier one in its slot.
  const by_role = new Map<string, SubagentRun>();
  for (const run of runs) by_role.set(run.role, run);
  const configured = new Set(colleagues.map((colleague) => colleague.role_code));
  const rows: ColleagueRow[] = colleagues.map((colleague) => ({
    key: colleague.role_code,
    display_name: colleague.display_name,
    role_label: colleague.label,
    run: by_role.get(colleague.role_code) ?? null,
  }));
  for (const run of by_role.values()) {
    if (!configured.has(run.role)) {
      rows.push({ key: run.subagent_id, display_name: run.display_name, role_label: run.role_label, run });
    }
  }
  return rows;
}

/** A row opens only when there is something to read in it. */
export function is_expandable(run: SubagentRun | null): boolean {
  if (!run) return false;
  return (run.phase === "reported" && !!run.report) || !!run.label || run.phase === "failed";
}
