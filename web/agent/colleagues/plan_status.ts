import type { BadgeVariant } from "@/core/ui/badge";
import type { PlanState } from "@/agent/chat/types";

export interface PlanStatusView {
  label: string;
  variant: BadgeVariant;
}

/**
 * How far the plan got. A plan that could not be drawn up says so whatever the
 * stream does; otherwise an open stream wins over how the last turn ended.
 */
export function plan_status(plan: Pick<PlanState, "failed">, is_streaming: boolean, finish_reason: string | null): PlanStatusView {
  if (plan.failed) return { label: "规划失败", variant: "warning" };
  if (is_streaming) return { label: "执行中", variant: "warning" };
  if (finish_reason === "error") return { label: "已中断", variant: "danger" };
  if (finish_reason === "max-tokens") return { label: "输出超限", variant: "warning" };
  return { label: "已完成", variant: "success" };
}
