import { describe, expect, it } from "vitest";
import type { FinanceUsage } from "../types";
import {
  ALL,
  NO_ORDER_FILTERS,
  WINDOW_OPTIONS,
  cost_cards,
  decision_request,
  has_cost,
  orders_query,
  quantity_text,
  refunds_query,
  row_action,
  signed_money,
  view_of_path,
  window_label,
} from "./finance_logic";

const usage = (items: Array<[FinanceUsage["items"][number]["billing_item"], string]>): FinanceUsage => ({
  items: items.map(([billing_item, cost_amount]) => ({
    billing_item,
    quantity: 1,
    unit: "token",
    charged_amount: "0",
    cost_amount,
    record_count: 1,
  })),
  daily: [],
  refund_expense_amount: "0.00",
  recharge_refund_amount: "0.00",
  subscription_refund_amount: "0.00",
});

describe("finance page rules", () => {
  it("picks the view by the last path segment, income otherwise", () => {
    const cases: Array<[string, string]> = [
      ["/finance/income", "income"],
      ["/finance/expense", "expense"],
      ["/finance/refund", "refund"],
      ["/finance/refund/", "refund"],
      ["/finance/other", "income"],
      ["/finance", "income"],
      ["/refund/finance", "income"],
    ];
    for (const [path, view] of cases) expect(view_of_path(path), path).toBe(view);
  });

  it("labels windows, one day as today, and falls back to thirty days", () => {
    expect(WINDOW_OPTIONS.map((o) => [o.value, o.label])).toEqual([
      ["1", "今日"],
      ["7", "近 7 天"],
      ["30", "近 30 天"],
      ["90", "近 90 天"],
    ]);
    expect(window_label(1)).toBe("今日");
    expect(window_label(45)).toBe("近 30 天");
    expect(window_label(null)).toBe("近 30 天");
  });

  it("sends only the order filters that filter, with the phone trimmed", () => {
    const cases: Array<[Partial<typeof NO_ORDER_FILTERS>, Record<string, unknown>]> = [
      [{}, {}],
      [{ phone: "   " }, {}],
      [{ phone: " 13900000003 " }, { phone: "13900000003" }],
      [{ channel: "wechat_pay" }, { channel: "wechat_pay" }],
      [{ status: "closed", channel: ALL }, { status: "closed" }],
    ];
    for (const [filters, extra] of cases) {
      expect(orders_query(2, 20, 7, { ...NO_ORDER_FILTERS, ...filters })).toEqual({ page: 2, page_size: 20, range_days: 7, ...extra });
    }
  });

  it("sends the refund status unless all statuses are chosen", () => {
    expect(refunds_query(1, 20, 30, "pending")).toEqual({ page: 1, page_size: 20, range_days: 30, status: "pending" });
    expect(refunds_query(1, 20, 1, ALL)).toEqual({ page: 1, page_size: 20, range_days: 1 });
  });

  it("adds dialogue and text cost exactly, and shows nothing without usage", () => {
    // 0.1 + 0.2 in floating point is 0.30000000000000004.
    const cards = cost_cards(usage([["dialogue", "0.1"], ["text", "0.2"], ["image", "1.005"], ["video", "0.000001"]]), "1.305001");
    expect(cards).toEqual({ total: "1.305001", text: "0.30", image: "1.005", video: "0.000001" });
    expect(cost_cards(usage([["image", "3.00"]]), null)).toEqual({ total: "3.00", text: "0.00", image: "3.00", video: "0.00" });
    expect(cost_cards(usage([]), "0.00")).toEqual({ total: null, text: null, image: null, video: null });
    expect(cost_cards(null, "12.00").total).toBeNull();
  });

  it("counts usage as costly only when some item cost more than zero", () => {
    expect(has_cost(usage([["dialogue", "0.00"], ["video", "0"]]))).toBe(false);
    expect(has_cost(usage([["dialogue", "0.00"], ["video", "0.000001"]]))).toBe(true);
    expect(has_cost(usage([]))).toBe(false);
    expect(has_cost(null)).toBe(false);
  });

  it("writes quantities grouped with their unit", () => {
    expect(quantity_text(1234567, "token")).toBe("1,234,567 Token");
    expect(quantity_text(12, "image")).toBe("12 张");
    expect(quantity_text(3600, "second")).toBe("3,600 秒");
    expect(quantity_text(5, "minute")).toBe("5");
  });

  it("refuses decisions that may not be sent and omits an empty comment", () => {
    expect(decision_request("approve", null, "ok")).toEqual({ ok: false, error: "该申请没有关联审批单，请联系管理员" });
    expect(decision_request("reject", "a1", "   ")).toEqual({ ok: false, error: "驳回必须填写理由" });
    expect(decision_request("approve", "a1", "  ")).toEqual({ ok: true, body: { decision: "approve" } });
    expect(decision_request("approve", "a1", " 核对无误 ")).toEqual({ ok: true, body: { decision: "approve", comment: "核对无误" } });
    expect(decision_request("reject", "a1", " 已消费 ")).toEqual({ ok: true, body: { decision: "reject", comment: "已消费" } });
  });

  it("offers decisions only with the right, and sync for what the channel holds", () => {
    const cases: Array<[Parameters<typeof row_action>[0], boolean, string]> = [
      ["pending", true, "decide"],
      ["pending", false, "needs_permission"],
      ["processing", false, "sync"],
      ["approved", true, "sync"],
      ["succeeded", true, "time"],
      ["rejected", true, "time"],
      ["failed", false, "time"],
    ];
    for (const [status, may, action] of cases) expect(row_action(status, may), `${status}/${may}`).toBe(action);
  });

  it("writes a negative difference with its sign before the currency", () => {
    expect(signed_money("-12.30")).toBe("-¥12.30");
    expect(signed_money("1500")).toBe("¥1,500.00");
    expect(signed_money("0.00")).toBe("¥0.00");
  });
});
