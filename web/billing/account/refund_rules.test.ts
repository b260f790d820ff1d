import { describe, expect, it } from "vitest";
import type { Credits, RefundStatus } from "../types";
import {
  has_refund_in_progress,
  IN_PROGRESS_TEXT,
  NOTHING_REFUNDABLE_TEXT,
  refund_block,
  refund_reason,
  subscription_amount_label,
  SUBSCRIPTION_WINDOW_TEXT,
} from "./refund_rules";

describe("refund rules", () => {
  it.each<[RefundStatus[], boolean]>([
    [[], false],
    [["succeeded", "rejected", "failed"], false],
    [["succeeded", "pending"], true],
    [["approved"], true],
    [["failed", "processing"], true],
  ])("requests %j hold the refund slot: %s", (statuses, open) => {
    expect(has_refund_in_progress(statuses.map((status) => ({ status })))).toBe(open);
  });

  it.each<["recharge" | "subscription", string | null, boolean, string | null]>([
    ["recharge", "286.50", false, null],
    ["recharge", "0.000001", false, null],
    ["recharge", "0.00", false, NOTHING_REFUNDABLE_TEXT],
    ["recharge", "0.0000001", false, NOTHING_REFUNDABLE_TEXT], // below a millionth reads as nothing
    ["recharge", null, false, NOTHING_REFUNDABLE_TEXT],
    ["recharge", "-5", false, NOTHING_REFUNDABLE_TEXT],
    ["recharge", "abc", false, NOTHING_REFUNDABLE_TEXT],
    ["recharge", "286.50", true, IN_PROGRESS_TEXT],
    ["recharge", "0.00", true, IN_PROGRESS_TEXT], // the open refund is what the user must wait for
    ["subscription", "169.00", false, null],
    ["subscription", "0.00", false, SUBSCRIPTION_WINDOW_TEXT],
    ["subscription", null, false, SUBSCRIPTION_WINDOW_TEXT],
    ["subscription", "169.00", true, IN_PROGRESS_TEXT],
  ])("%s refund of %s with a refund open %s is blocked by %s", (kind, amount, open, block) => {
    expect(refund_block(kind, amount, open)).toBe(block);
  });

  it.each<["recharge" | "subscription", string, string]>([
    ["recharge", "", "申请充值退款"],
    ["recharge", "  \n ", "申请充值退款"],
    ["recharge", "  预算调整 ", "预算调整"],
    ["subscription", "", "申请订阅退款"],
    ["subscription", " 买错了", "买错了"],
  ])("a %s refund typed %j is sent as %j", (kind, typed, sent) => {
    expect(refund_reason(kind, typed)).toBe(sent);
  });

  const sub = (cycle: "week" | "month"): Credits => ({
    subscription: { cycle, plan_code: "p", refundable_amount: "0.00", current_period_end: "2026-12-31T00:00:00.000Z" },
    plans: [],
  });
  it.each<[Credits | null, string]>([
    [null, "当前可退订阅金额"],
    [{ subscription: null, plans: [] }, "当前可退订阅金额"],
    [sub("week"), "当前可退周卡金额"],
    [sub("month"), "当前可退月卡金额"],
  ])("labels the subscription amount for %j as %s", (credits, label) => {
    expect(subscription_amount_label(credits)).toBe(label);
  });
});
