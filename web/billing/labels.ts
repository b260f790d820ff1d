// The billing vocabularies, shared by the account pages and the finance pages. An
// unknown code shows as itself.
import type { BadgeVariant } from "@/core/ui/badge";
import type { BillingItem, Channel, Cycle, GiftStatus, OrderStatus, OrderType, RefundStatus, UsageItem } from "./types";

type Labelled = { label: string; badge: BadgeVariant };

export const CHANNEL_LABELS: Record<Channel, string> = { alipay: "支付宝", wechat_pay: "微信支付" };
export const CYCLE_LABELS: Record<Cycle, string> = { week: "周卡", month: "月卡" };
export const ORDER_TYPE_LABELS: Record<OrderType, string> = { credit_pack: "充值", subscription: "订阅" };
export const USAGE_ITEM_LABELS: Record<UsageItem, string> = { text: "文本", image: "图片", video: "视频" };
export const BILLING_ITEM_LABELS: Record<BillingItem, string> = { dialogue: "对话与编排", text: "文本", image: "图片", video: "视频" };

// A pending order is one nobody paid yet: to the user it reads as cancelled, like a closed one.
export const ORDER_STATUSES: Record<OrderStatus, Labelled> = {
  pending: { label: "已取消", badge: "secondary" },
  paid: { label: "已支付", badge: "success" },
  closed: { label: "已取消", badge: "secondary" },
  refunding: { label: "退款中", badge: "info" },
  partially_refunded: { label: "部分退款", badge: "info" },
  refunded: { label: "已退款", badge: "outline" },
};

export const REFUND_STATUSES: Record<RefundStatus, Labelled> = {
  pending: { label: "审核中", badge: "warning" },
  approved: { label: "已通过", badge: "info" },
  processing: { label: "处理中", badge: "info" },
  succeeded: { label: "已完成", badge: "success" },
  rejected: { label: "已驳回", badge: "secondary" },
  failed: { label: "退款失败", badge: "danger" },
};

export const GIFT_STATUSES: Record<GiftStatus, Labelled> = {
  issued: { label: "已发放", badge: "success" },
  partially_used: { label: "部分使用", badge: "info" },
  used_up: { label: "已用完", badge: "secondary" },
  expired: { label: "已过期", badge: "outline" },
};

/** A refund request holds the account's one refund slot while it is in one of these. */
export const REFUND_IN_PROGRESS: readonly RefundStatus[] = ["pending", "approved", "processing"];

export function label_of<K extends string>(table: Record<K, string>, code: string | null | undefined): string {
  if (code == null || code === "") return "—";
  return (table as Record<string, string>)[code] ?? code;
}

export function status_of<K extends string>(table: Record<K, Labelled>, code: string): Labelled {
  return (table as Record<string, Labelled>)[code] ?? { label: code, badge: "outline" };
}
