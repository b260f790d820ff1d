import { useId, useState } from "react";
import { ChevronRight, UsersRound } from "lucide-react";
import { cn } from "@/core/cn";
import { Badge } from "@/core/ui/badge";
import { MarkdownContent } from "@/agent/markdown_content";
import type { SessionColleague, SubagentRun } from "@/agent/chat/types";
import { COLLEAGUE_PHASE_VIEW, is_expandable, merge_colleague_rows, row_phase, type ColleagueRow } from "./colleague_rows";

export interface ColleaguePanelProps {
  runs: SubagentRun[];
  colleagues: SessionColleague[];
}

const signature = (display_name: string, role_label: string) => `${display_name}（${role_label}）`;

/** What the colleagues of the turn are doing: who got work, who stands by, and their reports. */
export function ColleaguePanel({ runs, colleagues }: ColleaguePanelProps) {
  // Rows keep their own open state by key, so a run that updates stays open.
  const [open_keys, set_open_keys] = useState<ReadonlySet<string>>(() => new Set());
  const rows = merge_colleague_rows(runs, colleagues);
  if (rows.length === 0) return null;
  const handed = runs.map((run) => signature(run.display_name, run.role_label)).join("、");
  const toggle = (key: string) =>
    set_open_keys((keys) => {
      const next = new Set(keys);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  return (
    <section data-slot="colleague-panel" aria-label="同事动态" className="flex flex-col gap-2 rounded-lg border border-line bg-card px-4 py-3 text-sm">
      <div className="flex items-center gap-2">
        <UsersRound className="size-4 shrink-0 text-brand-accent" aria-hidden />
        <span className="font-medium text-fg">同事动态</span>
        <span className="text-xs text-fg-muted">· {rows.length} 位</span>
      </div>
      {runs.length > 0 && (
        <p className="truncate text-xs text-fg-secondary" title={`主理人 派活给 ${handed}`}>
          <span className="font-medium text-fg">主理人</span> 派活给 {handed}
        </p>
      )}
      <ul className="flex flex-col gap-1">
        {rows.map((row) => (
          <ColleagueRowView key={row.key} row={row} expanded={open_keys.has(row.key)} onToggle={() => toggle(row.key)} />
        ))}
      </ul>
    </section>
  );
}

function initial_of(row: ColleagueRow): string {
  return Array.from(row.display_name || row.role_label)[0] ?? "";
}

function ColleagueRowView({ row, expanded, onToggle }: { row: ColleagueRow; expanded: boolean; onToggle: () => void }) {
  const details_id = useId();
  const { run } = row;
  const expandable = is_expandable(run);
  const is_open = expandable && expanded;
  const phase = COLLEAGUE_PHASE_VIEW[row_phase(row)] ?? { label: String(run?.phase), variant: "secondary" as const };
  return (
    <li data-slot="colleague-row" data-row-key={row.key} className="flex flex-col gap-1">
      <button
        type="button"
        disabled={!expandable}
        aria-expanded={expandable ? is_open : undefined}
        aria-controls={is_open ? details_id : undefined}
        onClick={onToggle}
        className="flex w-full min-w-0 items-center gap-2 rounded-sm px-1 py-1 text-left outline-none enabled:hover:bg-muted/50 focus-visible:ring-2 focus-visible:ring-brand/60 disabled:cursor-default"
      >
        {expandable ? (
          <ChevronRight className={cn("size-3.5 shrink-0 text-fg-muted transition-transform", is_open && "rotate-90")} aria-hidden />
        ) : (
          <span className="size-3.5 shrink-0" aria-hidden />
        )}
        <span aria-hidden className="flex size-6 shrink-0 items-center justify-center rounded-sm bg-brand-soft text-xs font-semibold text-brand-accent">
          {initial_of(row)}
        </span>
        <span className="min-w-0 truncate text-fg">{signature(row.display_name, row.role_label)}</span>
        <Badge variant={phase.variant}>{phase.label}</Badge>
        {run && run.turns > 1 && <span className="shrink-0 text-xs text-fg-muted">第 {run.turns} 次派活</span>}
        <span className="ml-auto shrink-0 text-xs text-fg-muted tabular-nums">{run ? `工具 ${run.tool_calls} 次` : "未派活"}</span>
        {expandable && <span className="shrink-0 text-xs text-fg-muted">{is_open ? "收起" : "展开"}</span>}
      </button>
      {is_open && run && (
        <div id={details_id} className="ml-3 flex flex-col gap-2 border-l border-line py-1 pl-4">
          {run.label ? <p className="break-words text-xs text-fg-muted">{run.label}</p> : null}
          {run.phase === "failed" && <p className="break-words text-xs text-danger">{run.error_message || "岗位执行失败，未收到汇报"}</p>}
          {run.phase === "cancelled" && (
            <p className="break-words text-xs text-fg-secondary">
              本轮结束时该岗位仍未汇报，已按取消收口{run.stop_reason ? `（${run.stop_reason}）` : ""}
            </p>
          )}
          {run.phase === "reported" && run.report ? (
            <div className="rounded-md border border-line bg-page px-3 py-2">
              <MarkdownContent content={run.report} />
            </div>
          ) : null}
        </div>
      )}
    </li>
  );
}
