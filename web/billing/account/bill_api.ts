// The user's own bills: the three lists of the bill view and the two refund applications.
import { api_request, api_send, type ApiResult, type Paged } from "@/core/api";
import { range_query, type DateRange } from "../date_range";
import type { BillingAccount, Credits, GiftEntry, Order, OrderStatus, RefundRequest } from "../types";

// The lists build their queries by hand: the range only when one is given, the status only when set.
function list_path(base: string, page: number, page_size: number, range: DateRange | null, status?: OrderStatus | null): string {
  let query = `?page=${page}&page_size=${page_size}`;
  if (status) query += `&status=${encodeURIComponent(status)}`;
  return `${base}${query}${range_query(range)}`;
}

export function fetch_orders(page: number, page_size: number, range: DateRange | null, status?: OrderStatus | null): Promise<Paged<Order>> {
  return api_request<Paged<Order>>(list_path("/billing/recharge-orders", page, page_size, range, status), { silent: true });
}

export function fetch_gifts(page: number, page_size: number, range: DateRange | null): Promise<Paged<GiftEntry>> {
  return api_request<Paged<GiftEntry>>(list_path("/billing/gift-entries", page, page_size, range), { silent: true });
}

export function fetch_refunds(page: number, page_size: number, range: DateRange | null): Promise<Paged<RefundRequest>> {
  return api_request<Paged<RefundRequest>>(list_path("/billing/refund-requests", page, page_size, range), { silent: true });
}

export type RefundKind = "recharge" | "subscription";

export function apply_for_refund(kind: RefundKind, reason: string, idempotency_key: string): Promise<ApiResult<RefundRequest>> {
  const path = kind === "recharge" ? "/billing/refund-requests" : "/billing/subscription-refund-requests";
  return api_send<RefundRequest>(path, { method: "POST", body: { reason, idempotency_key } });
}

export const ACCOUNT_PATH = "/billing/account";
export const CREDITS_PATH = "/billing/credits";
export type { BillingAccount, Credits };
