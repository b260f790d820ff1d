import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_send: vi.fn() };
});

import { api_send } from "@/core/api";
import { AGREEMENT_REQUIRED_TEXT, PhoneCodeForm } from "./phone_code_form";
import { sms_countdown_store } from "./session_store";

const send = vi.mocked(api_send);

function setup() {
  const on_submit = vi.fn(async () => {});
  render(
    <MemoryRouter>
      <PhoneCodeForm submit_label="登录" onSubmit={on_submit} />
    </MemoryRouter>,
  );
  return {
    on_submit,
    phone: screen.getByRole("textbox", { name: "手机号" }) as HTMLInputElement,
    code: screen.getByRole("textbox", { name: "验证码" }) as HTMLInputElement,
    resend: () => screen.getByRole("button", { name: /获取验证码|s 后重发/ }),
    submit: () => screen.getByRole("button", { name: /登录|处理中/ }),
  };
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
  send.mockReset();
  sms_countdown_store.set_state({ phone: "", deadline: 0 });
});
afterEach(() => vi.useRealTimers());

describe("PhoneCodeForm", () => {
  it("keeps digits only and disables both buttons for a number outside the pattern", () => {
    const form = setup();
    fireEvent.change(form.phone, { target: { value: "128-0000-00019" } });
    expect(form.phone.value).toBe("12800000001");
    fireEvent.change(form.code, { target: { value: "12 34 56 7" } });
    expect(form.code.value).toBe("123456");
    expect(form.resend()).toBeDisabled();
    expect(form.submit()).toBeDisabled();

    fireEvent.change(form.phone, { target: { value: "13800000001" } });
    expect(form.resend()).toBeEnabled();
    expect(form.submit()).toBeEnabled();
  });

  it("counts down after a code request, frees the button for another number and resumes for the first", async () => {
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: null });
    const form = setup();
    fireEvent.change(form.phone, { target: { value: "13800000001" } });
    await act(async () => {
      fireEvent.click(form.resend());
    });
    expect(send).toHaveBeenCalledWith("/auth/sms-codes", { method: "POST", body: { phone: "13800000001" } });
    expect(form.resend()).toHaveTextContent("60s 后重发");
    expect(form.resend()).toBeDisabled();

    await act(async () => {
      vi.advanceTimersByTime(5_000);
    });
    expect(form.resend()).toHaveTextContent("55s 后重发");

    fireEvent.change(form.phone, { target: { value: "13800000002" } });
    expect(form.resend()).toHaveTextContent("获取验证码");
    expect(form.resend()).toBeEnabled();

    fireEvent.change(form.phone, { target: { value: "13800000001" } });
    expect(form.resend()).toHaveTextContent("55s 后重发");
  });

  it("starts the service's retry_after countdown when it refuses", async () => {
    send.mockResolvedValue({ ok: false, code: 429, message: "操作过于频繁，请稍后再试", retry_after: 30 });
    const form = setup();
    fireEvent.change(form.phone, { target: { value: "13800000001" } });
    await act(async () => {
      fireEvent.click(form.resend());
    });
    expect(form.resend()).toHaveTextContent("30s 后重发");
  });

  it("starts no countdown on a refusal without retry_after", async () => {
    send.mockResolvedValue({ ok: false, code: 400, message: "手机号格式错误" });
    const form = setup();
    fireEvent.change(form.phone, { target: { value: "13800000001" } });
    await act(async () => {
      fireEvent.click(form.resend());
    });
    expect(form.resend()).toHaveTextContent("获取验证码");
    expect(form.resend()).toBeEnabled();
  });

  it("refuses to submit without the agreement: shakes the row, shows the text, sends nothing", async () => {
    const form = setup();
    fireEvent.change(form.phone, { target: { value: "13800000001" } });
    fireEvent.change(form.code, { target: { value: "123456" } });
    await act(async () => {
      fireEvent.click(form.submit());
    });
    expect(form.on_submit).not.toHaveBeenCalled();
    expect(screen.getByRole("status")).toHaveTextContent(AGREEMENT_REQUIRED_TEXT);
    const row = screen.getByRole("checkbox", { name: "同意协议" }).parentElement!;
    expect(row).toHaveAttribute("data-shake", "true");
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(row).not.toHaveAttribute("data-shake");

    fireEvent.click(screen.getByRole("checkbox", { name: "同意协议" }));
    await act(async () => {
      fireEvent.submit(form.code.closest("form")!);
    });
    expect(form.on_submit).toHaveBeenCalledWith("13800000001", "123456");
    expect(screen.getByRole("status")).toHaveTextContent("");
  });
});
