// The account page's writes: orders and their status, sent to the recharge-order paths
// for either kind of order.
import { api_send, encode_path_segment, type ApiResult } from "@/core/api";
import type { Channel, Order } from "../types";

export const ACCOUNT_PATH = "/billing/account";
export const CREDITS_PATH = "/billing/credits";
export const CHANNELS_PATH = "/billing/payment-channels";

export function new_idempotency_key(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function create_recharge_order(amount: string, channel: Channel): Promise<ApiResult<Order>> {
  return api_send<Order>("/billing/recharge-orders", {
    method: "POST",
    body: { channel, amount, idempotency_key: new_idempotency_key() },
  });
}

export function create_subscription_order(plan_code: string, channel: Channel): Promise<ApiResult<Order>> {
  return api_send<Order>("/billing/subscription-orders", {
    method: "POST",
    body: { plan_code, channel, idempotency_key: new_idempotency_key() },
  });
}

export function query_order(id: string): Promise<ApiResult<Order>> {
  return api_send<Order>(`/billing/recharge-orders/${encode_path_segment(id)}/query`, { method: "POST" });
}

export function cancel_order(id: string, keepalive = false): Promise<ApiResult<Order>> {
  return api_send<Order>(`/billing/recharge-orders/${encode_path_segment(id)}/cancel`, { method: "POST", keepalive });
}
