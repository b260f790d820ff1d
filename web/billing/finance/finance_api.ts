import { api_request, api_send, encode_path_segment, type Paged, type ApiResult } from "@/core/api";
import { CREDITS_CHANGED_EVENT } from "@/layout/subscription";
import type { PlatformOrder, RefundApplication } from "../types";
import { orders_query, refunds_query, type Decision, type OrderFilters } from "./finance_logic";

export const fetch_orders = (page: number, page_size: number, days: number, filters: OrderFilters) =>
  api_request<Paged<PlatformOrder>>("/finance/recharges", { query: orders_query(page, page_size, days, filters) });

export const fetch_refunds = (page: number, page_size: number, days: number, status: string) =>
  api_request<Paged<RefundApplication>>("/finance/refund-requests", { query: refunds_query(page, page_size, days, status) });

export const run_reconciliation = (): Promise<ApiResult> => api_send("/finance/reconciliation/run", { method: "POST" });
export const resume_billing = (): Promise<ApiResult> => api_send("/finance/reconciliation/resume", { method: "POST" });
export const sync_refund = (id: string): Promise<ApiResult> =>
  api_send(`/finance/refund-requests/${encode_path_segment(id)}/sync`, { method: "POST" });
export const decide_approval = (approval_id: string, body: { decision: Decision; comment?: string }): Promise<ApiResult> =>
  api_send(`/approvals/${encode_path_segment(approval_id)}/decide`, { method: "POST", body });

/** Balances may have moved: the header's credits and any open account page reload. */
export function announce_credits_changed(): void {
  window.dispatchEvent(new Event(CREDITS_CHANGED_EVENT));
}
