import { useId, useState } from "react";
import { ChevronRight, ListChecks } from "lucide-react";
import { cn } from "@/core/cn";
import { Badge } from "@/core/ui/badge";
import type { PlanState } from "@/agent/chat/types";
import { plan_status } from "./plan_status";

export interface PlanViewProps {
  plan: PlanState;
  is_streaming: boolean;
  finish_reason: string | null;
}

/** The principal's execution plan for the turn, open until the reader folds it. */
export function PlanView({ plan, is_streaming, finish_reason }: PlanViewProps) {
  const [expanded, set_expanded] = useState(true);
  const body_id = useId();
  const status = plan_status(plan, is_streaming, finish_reason);
  return (
    <section data-slot="plan-view" aria-label="执行计划" className="flex flex-col gap-2 rounded-lg border border-line bg-card px-4 py-3">
      <button
        type="button"
        aria-expanded={expanded}
        aria-controls={body_id}
        onClick={() => set_expanded((open) => !open)}
        className="flex w-full flex-wrap items-center gap-x-2 gap-y-1 rounded-sm text-left text-sm outline-none focus-visible:ring-2 focus-visible:ring-brand/60"
      >
        <ChevronRight className={cn("size-4 shrink-0 text-fg-muted transition-transform", expanded && "rotate-90")} aria-hidden />
        <ListChecks className="size-4 shrink-0 text-brand-accent" aria-hidden />
        <span className="font-medium text-fg">执行计划</span>
        {!plan.failed && <span className="text-xs text-fg-muted">{plan.steps.length} 步</span>}
        {!plan.subagents && <Badge variant="outline">未启用多岗位协作</Badge>}
        <Badge variant={status.variant}>{status.label}</Badge>
        <span className="ml-auto text-xs text-fg-muted">{expanded ? "收起" : "展开"}</span>
      </button>
      {expanded && (
        <div id={body_id}>
          {plan.failed ? (
            <p className="text-sm text-fg-secondary">这次没能拆出执行步骤，换一种说法可以重新规划。</p>
          ) : (
            <ol className="flex flex-col gap-2">
              {plan.steps.map((step, index) => (
                <li key={index} className="flex items-start gap-2.5 text-sm">
                  <span
                    aria-hidden
                    className="mt-px flex size-5 shrink-0 items-center justify-center rounded-full bg-brand-soft text-[11px] font-semibold text-brand-accent tabular-nums"
                  >
                    {index + 1}
                  </span>
                  <div className="flex min-w-0 flex-col gap-0.5">
                    <span className="break-words text-fg">{step.title}</span>
                    {step.expected_output ? (
                      <span className="break-words text-xs text-fg-muted">预计产物：{step.expected_output}</span>
                    ) : null}
                  </div>
                </li>
              ))}
            </ol>
          )}
        </div>
      )}
    </section>
  );
}
