// When a refund may be applied for, and what the dialog says when it may not.
import { is_positive_amount } from "@/core/format";
import { CYCLE_LABELS, REFUND_IN_PROGRESS } from "../labels";
import type { Credits, RefundRequest } from "../types";

export const IN_PROGRESS_TEXT = "存在处理中的退款申请，请等待处理完成";
export const NOTHING_REFUNDABLE_TEXT = "暂无可退款金额";
export const SUBSCRIPTION_WINDOW_TEXT = "订阅需在开通 24 小时内且余额未使用";
export const RECHARGE_DEFAULT_REASON = "申请充值退款";
export const SUBSCRIPTION_DEFAULT_REASON = "申请订阅退款";

/**
 * Whether the account already has a refund open. Judged on the first page of the
 * user's refund requests read without a range: the newest come first, and the
 * service allows only one open at a time, so an open one is always among them.
 */
export function has_refund_in_progress(first_page: readonly Pick<RefundRequest, "status">[]): boolean {
  return first_page.some((r) => (REFUND_IN_PROGRESS as readonly string[]).includes(r.status));
}

/** Why submitting is refused (the button's tooltip), or null when it may be sent. */
export function refund_block(kind: "recharge" | "subscription", refundable_amount: string | null | undefined, in_progress: boolean): string | null {
  if (in_progress) return IN_PROGRESS_TEXT;
  if (!is_positive_amount(refundable_amount ?? undefined)) return kind === "recharge" ? NOTHING_REFUNDABLE_TEXT : SUBSCRIPTION_WINDOW_TEXT;
  return null;
}

/** The reason sent: what was typed, trimmed, or the kind's own wording when nothing was. */
export function refund_reason(kind: "recharge" | "subscription", typed: string): string {
  const reason = typed.trim();
  if (reason !== "") return reason;
  return kind === "recharge" ? RECHARGE_DEFAULT_REASON : SUBSCRIPTION_DEFAULT_REASON;
}

/** "当前可退{label}金额": the current subscription's card name, else "订阅". */
export function subscription_amount_label(credits: Credits | null): string {
  const cycle = credits?.subscription?.cycle;
  const label = cycle ? CYCLE_LABELS[cycle] ?? "订阅" : "订阅";
  return `当前可退${label}金额`;
}
