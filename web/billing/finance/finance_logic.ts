// The finance pages' rules that can go wrong: which view a path means, what the
// lists send, exact sums of costs, and what a refund decision may send.
import { format_money, format_number, format_range_label, parse_micro_amount, sum_amounts } from "@/core/format";
import type { Query } from "@/core/api";
import type { FinanceUsage, OrderStatus, Channel, RefundStatus, UsageUnit } from "../types";

export type FinanceView = "income" | "expense" | "refund";

export const VIEW_TITLES: Record<FinanceView, string> = { income: "收入", expense: "支出", refund: "退款" };

/** The view by the path's last segment; anything else is income. */
export function view_of_path(pathname: string): FinanceView {
  const last = pathname.replace(/\/+$/, "").split("/").pop() ?? "";
  return last === "expense" || last === "refund" ? last : "income";
}

export const WINDOW_DAYS = [1, 7, 30, 90] as const;
export type WindowDays = (typeof WINDOW_DAYS)[number];
export const DEFAULT_WINDOW: WindowDays = 30;
export const WINDOW_OPTIONS = WINDOW_DAYS.map((days) => ({ value: String(days), label: format_range_label(days) }));

/** The label of the trend's window; one that is not offered reads as the default. */
export function window_label(days: number | null | undefined): string {
  return WINDOW_DAYS.includes(days as WindowDays) ? format_range_label(days) : format_range_label(DEFAULT_WINDOW);
}

export const ALL = "all";

export const ORDER_STATUS_OPTIONS: { value: OrderStatus | typeof ALL; label: string }[] = [
  { value: ALL, label: "全部状态" },
  { value: "paid", label: "已支付" },
  { value: "refunding", label: "退款中" },
  { value: "refunded", label: "已退款" },
  { value: "closed", label: "已取消" },
];

export const CHANNEL_OPTIONS: { value: Channel | typeof ALL; label: string }[] = [
  { value: ALL, label: "全部支付方式" },
  { value: "alipay", label: "支付宝" },
  { value: "wechat_pay", label: "微信支付" },
];

export const REFUND_FILTER_OPTIONS: { value: RefundStatus | typeof ALL; label: string }[] = [
  { value: "pending", label: "待审核" },
  { value: ALL, label: "全部状态" },
  { value: "succeeded", label: "已完成" },
  { value: "rejected", label: "已驳回" },
  { value: "failed", label: "退款失败" },
];
export const DEFAULT_REFUND_FILTER: RefundStatus = "pending";

export type OrderFilters = { phone: string; channel: string; status: string };
export const NO_ORDER_FILTERS: OrderFilters = { phone: "", channel: ALL, status: ALL };

/** The phone as applied on Enter: trimmed, and spaces alone remove the filter. */
export function applied_phone(typed: string): string {
  return typed.trim();
}

/** The order list's query: the window always, a filter only while it filters. */
export function orders_query(page: number, page_size: number, days: number, filters: OrderFilters): Query {
  const query: Query = { page, page_size, range_days: days };
  const phone = applied_phone(filters.phone);
  if (filters.status !== ALL) query.status = filters.status;
  if (filters.channel !== ALL) query.channel = filters.channel;
  if (phone !== "") query.phone = phone;
  return query;
}

export function refunds_query(page: number, page_size: number, days: number, status: string): Query {
  const query: Query = { page, page_size, range_days: days };
  if (status !== ALL) query.status = status;
  return query;
}

const UNIT_TEXT: Record<UsageUnit, string> = { token: "Token", image: "张", second: "秒" };

export function quantity_text(quantity: number, unit: string): string {
  const suffix = (UNIT_TEXT as Record<string, string>)[unit];
  return suffix ? `${format_number(quantity)} ${suffix}` : format_number(quantity);
}

export type CostCards = { total: string | null; text: string | null; image: string | null; video: string | null };

/**
 * The expense cards: text generation is dialogue plus text, summed in micros. With no
 * usage rows at all every card is blank ("—"), not a made-up zero.
 */
export function cost_cards(usage: FinanceUsage | null, total_cost: string | null | undefined): CostCards {
  if (!usage || usage.items.length === 0) return { total: null, text: null, image: null, video: null };
  const of = (...codes: string[]) =>
    sum_amounts(usage.items.filter((item) => codes.includes(item.billing_item)).map((item) => item.cost_amount));
  return { total: total_cost ?? of("dialogue", "text", "image", "video"), text: of("dialogue", "text"), image: of("image"), video: of("video") };
}

/** Whether any item cost the platform something in the window. */
export function has_cost(usage: FinanceUsage | null): boolean {
  return (usage?.items ?? []).some((item) => (parse_micro_amount(item.cost_amount) ?? 0) > 0);
}

export type Decision = "approve" | "reject";

export type DecisionCheck = { ok: true; body: { decision: Decision; comment?: string } } | { ok: false; error: string };

/** What confirming a decision sends, or why it may not be sent. */
export function decision_request(decision: Decision, approval_id: string | null, comment: string): DecisionCheck {
  if (!approval_id) return { ok: false, error: "该申请没有关联审批单，请联系管理员" };
  const trimmed = comment.trim();
  if (decision === "reject" && trimmed === "") return { ok: false, error: "驳回必须填写理由" };
  return { ok: true, body: trimmed === "" ? { decision } : { decision, comment: trimmed } };
}

/** What the operation column offers a row. */
export type RowAction = "decide" | "needs_permission" | "sync" | "time";

export function row_action(status: RefundStatus, may_approve: boolean): RowAction {
  if (status === "pending") return may_approve ? "decide" : "needs_permission";
  if (status === "processing" || status === "approved") return "sync";
  return "time";
}

/** "-¥12.30" rather than "¥-12.30": the sign reads before the currency. */
export function signed_money(amount: string): string {
  return amount.startsWith("-") ? `-${format_money(amount.slice(1))}` : format_money(amount);
}
