import { describe, expect, it } from "vitest";
import {
  accepts_amount_key,
  digits_only,
  read_balance_alert,
  start_order_poll,
  valid_alert_threshold,
  valid_recharge_amount,
  view_of_path,
} from "./account_logic";
import { order_outcome, ORDER_EXISTS, unavailable_reason } from "./recharge_view";
import { balance_of } from "./usage_view";
import type { BillingAccount, Credits, Order } from "../types";

describe("account view of a path", () => {
  it.each([
    ["/account/usage", "usage"],
    ["/account/recharge", "recharge"],
    ["/account/bill", "bill"],
    ["/account/bill/", "bill"],
    ["/account", "usage"],
    ["/account/other", "usage"],
    ["/recharge/usage", "usage"],
  ])("%s shows %s", (path, view) => {
    expect(view_of_path(path)).toBe(view);
  });
});

describe("amount rules", () => {
  it.each([
    ["5", 5],
    ["50000", 50000],
    ["0050", 50],
    ["4", null],
    ["0", null],
    ["50001", null],
    ["", null],
    ["12.5", null],
    ["-5", null],
    [" 50", null],
    ["99999999999999999999", null],
  ])("recharge %j reads as %j", (text, value) => {
    expect(valid_recharge_amount(text)).toBe(value);
  });

  it.each([
    ["1", 1],
    ["5000000", 5000000],
    [" 15 ", 15],
    ["0", null],
    ["5000001", null],
    ["1.5", null],
    ["abc", null],
    ["", null],
  ])("alert threshold %j reads as %j", (text, value) => {
    expect(valid_alert_threshold(text)).toBe(value);
  });

  it("the custom field keeps only digits of pasted text", () => {
    expect(digits_only("¥1,2a3 ４")).toBe("123");
    expect(digits_only("abc")).toBe("");
  });

  it.each([
    [{ key: "7" }, true],
    [{ key: "a" }, false],
    [{ key: "." }, false],
    [{ key: "-" }, false],
    [{ key: " " }, false],
    [{ key: "Backspace" }, true],
    [{ key: "ArrowLeft" }, true],
    [{ key: "v", ctrlKey: true }, true],
    [{ key: "a", metaKey: true }, true],
  ])("key %j is let through: %j", (key, allowed) => {
    expect(accepts_amount_key({ ctrlKey: false, metaKey: false, altKey: false, ...key })).toBe(allowed);
  });
});

describe("stored balance alert", () => {
  it.each([
    [{ enabled: false, threshold_yuan: 80 }, { enabled: false, threshold_yuan: 80 }],
    [{ enabled: true, threshold_cents: 1500 }, { enabled: true, threshold_yuan: 15 }],
    [{ enabled: false, threshold_cents: 2549 }, { enabled: false, threshold_yuan: 25 }],
    [{ enabled: true, threshold_yuan: 30, threshold_cents: 9900 }, { enabled: true, threshold_yuan: 30 }],
    [{ enabled: "yes", threshold_yuan: 30 }, { enabled: true, threshold_yuan: 15 }],
    [{ enabled: false }, { enabled: true, threshold_yuan: 15 }],
    [null, { enabled: true, threshold_yuan: 15 }],
    [undefined, { enabled: true, threshold_yuan: 15 }],
    ["{}", { enabled: true, threshold_yuan: 15 }],
  ])("%j opens as %j", (stored, expected) => {
    expect(read_balance_alert(stored)).toEqual(expected);
  });
});

// A hand-driven timer: `fire()` runs what is due, nothing waits for real time.
function manual_timers() {
  const due: { fn: () => void; ms: number; id: number }[] = [];
  let next = 1;
  return {
    due,
    set_timer: (fn: () => void, ms: number) => {
      const id = next++;
      due.push({ fn, ms, id });
      return id;
    },
    clear_timer: (id: unknown) => {
      const i = due.findIndex((d) => d.id === id);
      if (i >= 0) due.splice(i, 1);
    },
    async fire() {
      const first = due.shift();
      if (!first) throw new Error("nothing scheduled");
      first.fn();
      // Let the query's promise and the turn's continuation settle.
      for (let i = 0; i < 5; i++) await Promise.resolve();
    },
  };
}

describe("order status poll", () => {
  it("asks every 3000 ms, ignores failures and stops at the first settled status", async () => {
    const timers = manual_timers();
    const answers: (string | null | Error)[] = ["pending", null, new Error("offline"), "paid", "paid"];
    let asked = 0;
    const settled: string[] = [];
    start_order_poll({
      query: async () => {
        const a = answers[asked++];
        if (a instanceof Error) throw a;
        return a;
      },
      on_settled: (s) => settled.push(s),
      set_timer: timers.set_timer,
      clear_timer: timers.clear_timer,
    });
    expect(asked).toBe(0);
    expect(timers.due.map((d) => d.ms)).toEqual([3000]);
    for (let turn = 1; turn <= 3; turn++) {
      await timers.fire();
      expect(asked).toBe(turn);
      expect(settled).toEqual([]);
      expect(timers.due).toHaveLength(1);
    }
    await timers.fire();
    expect(settled).toEqual(["paid"]);
    expect(timers.due).toHaveLength(0);
  });

  it("a closed order stops the poll too, and stop() cancels what is planned", async () => {
    const timers = manual_timers();
    const settled: string[] = [];
    start_order_poll({ query: async () => "closed", on_settled: (s) => settled.push(s), set_timer: timers.set_timer, clear_timer: timers.clear_timer });
    await timers.fire();
    expect(settled).toEqual(["closed"]);
    expect(timers.due).toHaveLength(0);

    let asked = 0;
    const poll = start_order_poll({ query: async () => (asked++, "pending"), on_settled: (s) => settled.push(s), set_timer: timers.set_timer, clear_timer: timers.clear_timer });
    poll.stop();
    expect(timers.due).toHaveLength(0);
    expect(asked).toBe(0);
  });

  it("an answer arriving after stop() is dropped", async () => {
    const timers = manual_timers();
    let release: (s: string) => void = () => {};
    const settled: string[] = [];
    const poll = start_order_poll({
      query: () => new Promise<string>((r) => (release = r)),
      on_settled: (s) => settled.push(s),
      set_timer: timers.set_timer,
      clear_timer: timers.clear_timer,
    });
    await timers.fire();
    poll.stop();
    release("paid");
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(settled).toEqual([]);
    expect(timers.due).toHaveLength(0);
  });
});

const order = (qr: string | null): Order => ({
  id: "o1",
  out_trade_no: "RC1",
  order_type: "credit_pack",
  channel: "alipay",
  amount: "50.00",
  status: "pending",
  channel_txn_id: null,
  created_at: "2026-12-16T00:00:00Z",
  paid_at: null,
  qr_svg_base64: qr,
});

describe("placing an order", () => {
  it("opens the payment only for a new order with a QR code", () => {
    expect(order_outcome({ ok: true, code: 0, message: "", data: order("PHN2Zz4=") })).toEqual({ order: order("PHN2Zz4=") });
    expect(order_outcome({ ok: true, code: 0, message: "", data: order(null) })).toEqual({ error: ORDER_EXISTS });
    expect(order_outcome({ ok: false, code: 400, message: "微信支付维护中" })).toEqual({ error: "微信支付维护中" });
  });

  it.each([
    [null, null],
    [[{ channel: "alipay", available: true, reason: null }, { channel: "wechat_pay", available: false, reason: "维护" }], null],
    [[{ channel: "alipay", available: false, reason: "支付宝未签约" }, { channel: "wechat_pay", available: false, reason: "维护" }], "支付宝未签约"],
    [[{ channel: "alipay", available: false, reason: null }, { channel: "wechat_pay", available: false, reason: "维护" }], "支付渠道未配置完整"],
    [[], "支付渠道未配置完整"],
  ] as const)("channels %j give the banner %j", (channels, reason) => {
    expect(unavailable_reason(channels as never)).toBe(reason);
  });
});

describe("balance card", () => {
  const account: BillingAccount = { available_amount: "300.00", recharge_amount: "120.50", total_consumed_amount: "9.00", refundable_amount: "0.00" };
  const plans = [
    { code: "w", name: "周卡", cycle: "week" as const, price_amount: "49.00", grant_amount: "55.00" },
    { code: "m", name: "月卡", cycle: "month" as const, price_amount: "169.00", grant_amount: "199.00" },
  ];
  const with_sub = (plan_code: string): Credits => ({
    subscription: { cycle: "month", plan_code, refundable_amount: "0.00", current_period_end: "2027-01-01T00:00:00Z" },
    plans,
  });
  it.each([
    ["recharge", with_sub("m"), { label: "充值余额", value: "120.50" }],
    ["subscription", with_sub("m"), { label: "月卡", value: "199.00" }],
    ["subscription", with_sub("gone"), { label: "月卡", value: "300.00" }],
    ["subscription", { subscription: null, plans }, { label: "账户余额", value: "300.00" }],
  ] as const)("%s tab with %j", (tab, credits, expected) => {
    expect(balance_of(tab, account, credits)).toEqual(expected);
  });
});
