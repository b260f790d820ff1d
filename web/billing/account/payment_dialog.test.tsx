import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Order } from "../types";

const api = vi.hoisted(() => ({
  cancel_order: vi.fn(async (_id: string, _keepalive?: boolean) => ({ ok: true, code: 0, message: "" })),
  query_order: vi.fn(async (_id: string) => ({ ok: true, code: 0, message: "", data: { status: "pending" } })),
}));
vi.mock("./account_api", () => api);

import { use_payment } from "./payment_dialog";

const order = (status: Order["status"] = "pending"): Order => ({
  id: "ord1",
  out_trade_no: "RC1",
  order_type: "credit_pack",
  channel: "alipay",
  amount: "50.00",
  status,
  channel_txn_id: null,
  created_at: "2026-12-16T00:00:00Z",
  paid_at: null,
  qr_svg_base64: "PHN2Zz4=",
});

function mount() {
  const on_paid = vi.fn();
  const on_cancelled = vi.fn();
  const hook = renderHook(() => use_payment({ onPaid: on_paid, onCancelled: on_cancelled }));
  return { hook, on_paid, on_cancelled };
}

describe("the order being paid", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    api.cancel_order.mockClear();
    api.query_order.mockClear();
  });
  afterEach(() => vi.useRealTimers());

  it("closing a pending order cancels it once; closing a paid one sends nothing", async () => {
    const { hook, on_cancelled } = mount();
    act(() => hook.result.current.open(order(), "recharge"));
    await act(() => hook.result.current.close());
    expect(api.cancel_order.mock.calls).toEqual([["ord1"]]);
    expect(on_cancelled).toHaveBeenCalledTimes(1);
    expect(hook.result.current.payment).toBeNull();

    act(() => hook.result.current.open(order("paid"), "recharge"));
    await act(() => hook.result.current.close());
    expect(api.cancel_order).toHaveBeenCalledTimes(1);
    hook.unmount();
    expect(api.cancel_order).toHaveBeenCalledTimes(1);
  });

  it("a paid answer to the poll runs the paid steps once and stops asking", async () => {
    const { hook, on_paid } = mount();
    act(() => hook.result.current.open(order(), "subscription"));
    await act(async () => vi.advanceTimersByTimeAsync(3000));
    expect(api.query_order).toHaveBeenCalledTimes(1);
    api.query_order.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: { status: "paid" } });
    await act(async () => vi.advanceTimersByTimeAsync(3000));
    expect(hook.result.current.payment?.order.status).toBe("paid");
    expect(on_paid.mock.calls).toEqual([["subscription"]]);
    await act(async () => vi.advanceTimersByTimeAsync(9000));
    expect(api.query_order).toHaveBeenCalledTimes(2);
    hook.unmount();
    expect(api.cancel_order).not.toHaveBeenCalled();
  });

  it("hiding or leaving the page with a pending order cancels it with keepalive", () => {
    const { hook } = mount();
    act(() => hook.result.current.open(order(), "recharge"));
    window.dispatchEvent(new Event("pagehide"));
    expect(api.cancel_order.mock.calls).toEqual([["ord1", true]]);
    hook.unmount();
    expect(api.cancel_order.mock.calls).toEqual([["ord1", true], ["ord1", true]]);
  });
});
