// Wire records of /billing (the user's own account) and /finance (platform-wide).
// Amounts are yuan as decimal strings; timestamps ISO strings.

export type Channel = "alipay" | "wechat_pay";
export type Cycle = "week" | "month";
export type OrderType = "credit_pack" | "subscription";
export type OrderStatus = "pending" | "paid" | "closed" | "refunding" | "partially_refunded" | "refunded";
export type RefundStatus = "pending" | "approved" | "processing" | "succeeded" | "rejected" | "failed";
export type GiftStatus = "issued" | "partially_used" | "used_up" | "expired";
export type UsageItem = "text" | "image" | "video";
export type BillingItem = "dialogue" | "text" | "image" | "video";
export type UsageUnit = "token" | "image" | "second";

export interface BillingAccount {
  available_amount: string;
  recharge_amount: string;
  total_consumed_amount: string;
  refundable_amount: string;
}

export interface SubscriptionPlan {
  code: string;
  name: string;
  cycle: Cycle;
  price_amount: string;
  grant_amount: string;
}

export interface Credits {
  subscription: {
    cycle: Cycle;
    plan_code: string;
    refundable_amount: string;
    current_period_end: string;
  } | null;
  plans: SubscriptionPlan[];
}

export interface PaymentChannel {
  channel: Channel;
  available: boolean;
  reason: string | null;
}

export interface UsageDay {
  stat_date: string;
  text_amount: string;
  image_amount: string;
  video_amount: string;
  text_tokens: number;
  image_count: number;
  video_seconds: number;
}

export interface Usage {
  total_charged_amount: string;
  items: { user_item: UsageItem; quantity: number }[];
  daily: UsageDay[];
}

export interface Order {
  id: string;
  out_trade_no: string;
  order_type: OrderType;
  channel: Channel;
  amount: string;
  status: OrderStatus;
  channel_txn_id: string | null;
  created_at: string;
  paid_at: string | null;
  /** Only on a freshly created order: the payment QR code, or null when the order already existed. */
  qr_svg_base64?: string | null;
}

export interface GiftEntry {
  id: string;
  created_at: string;
  remark: string | null;
  amount: string;
  granted_amount: string;
  used_amount: string;
  remaining_amount: string;
  expires_at: string | null;
  status: GiftStatus | null;
}

export interface RefundRequest {
  id: string;
  order_no: string;
  amount: string;
  status: RefundStatus;
  reason: string;
  channel_refund_no: string | null;
  requested_at: string;
  completed_at: string | null;
}

export interface FinanceOverview {
  total_income_amount: string;
  recharge_income_amount: string;
  subscription_income_amount: string;
  net_income_amount: string;
  gross_profit_amount: string;
  gift_amount: string;
  cost_amount: string;
  channels: { channel: Channel; recharge_amount: string; subscription_amount: string; total_amount: string; order_count: number }[];
}

export interface FinanceUsage {
  items: { billing_item: BillingItem; quantity: number; unit: UsageUnit; charged_amount: string; cost_amount: string; record_count: number }[];
  daily: { stat_date: string; dialogue_amount: string; text_amount: string; image_amount: string; video_amount: string }[];
  refund_expense_amount: string;
  recharge_refund_amount: string;
  subscription_refund_amount: string;
}

export interface PlatformOrder {
  id: string;
  user_phone_masked: string;
  out_trade_no: string;
  order_type: OrderType;
  channel: Channel;
  amount: string;
  status: OrderStatus;
  refund_status: RefundStatus | null;
  paid_at: string | null;
  created_at: string;
}

export interface RefundApplication {
  id: string;
  user_phone_masked: string;
  order_no: string;
  amount: string;
  status: RefundStatus;
  reason: string;
  channel_refund_no: string | null;
  requested_at: string;
  decided_at: string | null;
  completed_at: string | null;
  approval_id: string | null;
}

export interface Reconciliation {
  checked_at: string | null;
  checked_accounts: number;
  duration_ms: number;
  halted: boolean;
  halted_reason: string | null;
  differences: { kind: string; scope: string; expected_amount: string; actual_amount: string; diff_amount: string; detail: string }[];
}
