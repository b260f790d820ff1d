import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_send } from "@/core/api";
import { notice_store } from "@/core/notify";
import type { BillingAccount, Credits } from "../types";
import { RefundDialog } from "./refund_dialog";

const send = vi.mocked(api_send);

const ACCOUNT = (refundable: string): BillingAccount => ({
  available_amount: "300.00",
  recharge_amount: "286.50",
  total_consumed_amount: "10.00",
  refundable_amount: refundable,
});
const CREDITS = (refundable: string): Credits => ({
  subscription: { cycle: "week", plan_code: "week_standard", refundable_amount: refundable, current_period_end: "2026-12-20T00:00:00.000Z" },
  plans: [],
});

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

function submit_button(): HTMLButtonElement {
  return screen.getByRole("button", { name: /^提交/ }) as HTMLButtonElement;
}

function show(props: { refundable?: string; sub_refundable?: string; in_progress?: boolean | null }) {
  const on_open = vi.fn();
  const on_submitted = vi.fn();
  render(
    <RefundDialog
      open
      onOpenChange={on_open}
      account={ACCOUNT(props.refundable ?? "286.50")}
      credits={CREDITS(props.sub_refundable ?? "0.00")}
      in_progress={props.in_progress === undefined ? false : props.in_progress}
      onSubmitted={on_submitted}
    />,
  );
  return { on_open, on_submitted };
}

beforeEach(() => {
  send.mockReset();
  notice_store.set_state([]);
});
afterEach(() => vi.useRealTimers());

describe("RefundDialog", () => {
  it("shows the six notes in order and the refundable amount", () => {
    show({ refundable: "286.5" });
    const notes = [...document.querySelectorAll("ol li")].map((li) => li.textContent);
    expect(notes).toHaveLength(6);
    expect(notes[0]).toMatch(/^未消耗且未开具发票的充值余额/);
    expect(notes[5]).toBe("一个账号仅可存在一笔处理中的退款申请");
    expect(screen.getByTestId("refundable-recharge").textContent).toBe("¥286.50");
  });

  it.each<[string, string, boolean | null, boolean, boolean]>([
    // recharge refundable, subscription refundable, open refund, recharge enabled, subscription enabled
    ["286.50", "49.00", false, true, true],
    ["0.00", "49.00", false, false, true],
    ["286.50", "0.00", false, true, false],
    ["286.50", "49.00", true, false, false],
    ["286.50", "49.00", null, false, false], // not known yet
  ])("recharge %s, subscription %s, open %s: enabled %s / %s", (refundable, sub_refundable, open, recharge_on, sub_on) => {
    show({ refundable, sub_refundable, in_progress: open });
    expect(submit_button().disabled).toBe(!recharge_on);
    fireEvent.click(screen.getByRole("tab", { name: "申请订阅退款" }));
    expect(screen.getByText("当前可退周卡金额")).toBeTruthy();
    expect(submit_button().disabled).toBe(!sub_on);
  });

  it("sends the trimmed reason with a fresh key each time, then tells, clears and closes", async () => {
    send.mockResolvedValue({ ok: true, code: 0, message: "ok", data: undefined });
    const { on_open, on_submitted } = show({});
    fireEvent.change(screen.getByLabelText("退款理由（选填）"), { target: { value: "  预算调整  " } });
    fireEvent.click(submit_button());
    await settle();
    fireEvent.click(submit_button());
    await settle();
    expect(send).toHaveBeenCalledTimes(2);
    const [path, options] = send.mock.calls[0];
    expect(path).toBe("/billing/refund-requests");
    expect(options).toMatchObject({ method: "POST", body: { reason: "预算调整" } });
    // The reason was cleared after the first success: the second goes with the default.
    expect(send.mock.calls[1][1]).toMatchObject({ body: { reason: "申请充值退款" } });
    const keys = send.mock.calls.map(([, o]) => (o.body as { idempotency_key: string }).idempotency_key);
    expect(new Set(keys).size).toBe(2);
    for (const key of keys) expect(key).toMatch(/^[0-9a-f-]{36}$/);
    expect(notice_store.get_state().map((n) => [n.variant, n.message])).toContainEqual(["success", "退款申请已提交，等待财务审核"]);
    expect(on_open).toHaveBeenCalledWith(false);
    expect(on_submitted).toHaveBeenCalledWith("recharge");
  });

  it("sends a subscription application to its own path", async () => {
    send.mockResolvedValue({ ok: true, code: 0, message: "ok", data: undefined });
    const { on_submitted } = show({ sub_refundable: "49.00" });
    fireEvent.click(screen.getByRole("tab", { name: "申请订阅退款" }));
    fireEvent.click(submit_button());
    await settle();
    expect(send.mock.calls[0][0]).toBe("/billing/subscription-refund-requests");
    expect(send.mock.calls[0][1]).toMatchObject({ body: { reason: "申请订阅退款" } });
    expect(on_submitted).toHaveBeenCalledWith("subscription");
  });

  it("keeps the dialog and the reason when the service refuses, showing its message", async () => {
    send.mockResolvedValue({ ok: false, code: 409, message: "暂无可退款金额" });
    const { on_open, on_submitted } = show({});
    const reason = screen.getByLabelText("退款理由（选填）") as HTMLTextAreaElement;
    fireEvent.change(reason, { target: { value: "想退" } });
    fireEvent.click(submit_button());
    await settle();
    expect(notice_store.get_state().map((n) => [n.variant, n.message])).toEqual([["error", "暂无可退款金额"]]);
    expect(on_open).not.toHaveBeenCalled();
    expect(on_submitted).not.toHaveBeenCalled();
    expect(reason.value).toBe("想退");
    expect(submit_button().disabled).toBe(false);
  });

  it("refuses a second press while the first is on its way", async () => {
    let finish: (v: { ok: boolean; code: number; message: string }) => void = () => {};
    send.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    show({});
    fireEvent.click(submit_button());
    await settle();
    expect(submit_button().textContent).toBe("提交中…");
    expect(submit_button().disabled).toBe(true);
    fireEvent.click(submit_button());
    expect(send).toHaveBeenCalledTimes(1);
    await act(async () => finish({ ok: true, code: 0, message: "ok" }));
  });
});
