import { useEffect, useRef, useState, type FormEvent } from "react";
import { Link } from "react-router";
import { Button } from "@/core/ui/button";
import { Input } from "@/core/ui/input";
import { Checkbox } from "@/core/ui/checkbox";
import { ApiError } from "@/core/api";
import { cn } from "@/core/cn";
import { use_resend_countdown } from "./countdown";
import { AGREEMENT_SHAKE_MS, CODE_LENGTH, DEFAULT_RESEND_SECONDS, PHONE_LENGTH, digits_only, is_valid_code, is_valid_phone } from "./phone";
import { close_login_dialog, request_sms_code, start_sms_countdown } from "./session_store";

export const AGREEMENT_REQUIRED_TEXT = "请先阅读并同意《用户协议》和《隐私政策》";

const SHAKE_FRAMES: Keyframe[] = [
  { transform: "translateX(0)", offset: 0 },
  { transform: "translateX(-4px)", offset: 0.2 },
  { transform: "translateX(4px)", offset: 0.4 },
  { transform: "translateX(-3px)", offset: 0.6 },
  { transform: "translateX(3px)", offset: 0.8 },
  { transform: "translateX(0)", offset: 1 },
];

export function PhoneCodeForm(props: { submit_label: string; onSubmit: (phone: string, code: string) => Promise<void> | void }) {
  const [phone, set_phone] = useState("");
  const [code, set_code] = useState("");
  const [agreed, set_agreed] = useState(false);
  const [error_line, set_error_line] = useState("");
  const [is_submitting, set_submitting] = useState(false);
  const [is_requesting, set_requesting] = useState(false);
  const [is_shaking, set_shaking] = useState(false);
  const agreement_ref = useRef<HTMLDivElement>(null);
  const remaining = use_resend_countdown(phone);
  // No maxLength on the fields: the browser would cut a pasted "138 0000 0001"
  // before the digit filter runs and lose digits; the filter caps the length.

  useEffect(() => {
    if (!is_shaking) return;
    // Cleared after the shake so a second refused submit can shake the row again.
    const timer = setTimeout(() => set_shaking(false), AGREEMENT_SHAKE_MS);
    return () => clearTimeout(timer);
  }, [is_shaking]);

  const phone_ok = is_valid_phone(phone);
  const can_request = phone_ok && remaining === 0 && !is_submitting && !is_requesting;
  const can_submit = phone_ok && is_valid_code(code) && !is_submitting;

  async function request_code() {
    if (!can_request) return;
    set_error_line("");
    set_requesting(true);
    try {
      await request_sms_code(phone);
      start_sms_countdown(phone, DEFAULT_RESEND_SECONDS);
    } catch (error) {
      // The refusal's message has been shown already; only a retry-after matters here.
      if (error instanceof ApiError && error.retry_after) start_sms_countdown(phone, error.retry_after);
    } finally {
      set_requesting(false);
    }
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!can_submit) return;
    if (!agreed) {
      set_shaking(true);
      agreement_ref.current?.animate?.(SHAKE_FRAMES, { duration: 400, easing: "ease-in-out" });
      set_error_line(AGREEMENT_REQUIRED_TEXT);
      return;
    }
    set_error_line("");
    set_submitting(true);
    try {
      await props.onSubmit(phone, code);
    } catch {
      // Its notice has been shown by whoever raised it.
    } finally {
      set_submitting(false);
    }
  }

  return (
    <form noValidate onSubmit={submit} className="flex flex-col gap-3">
      <div className="flex h-10 items-center rounded-md border border-line bg-page focus-within:border-brand">
        <span className="border-r border-line px-3 text-sm text-fg-secondary">+86</span>
        <input
          name="phone"
          aria-label="手机号"
          type="tel"
          inputMode="numeric"
          autoComplete="tel"
          placeholder="请输入手机号"
          value={phone}
          onChange={(event) => set_phone(digits_only(event.target.value, PHONE_LENGTH))}
          className="h-full min-w-0 flex-1 bg-transparent px-3 text-sm text-fg outline-none placeholder:text-fg-disabled"
        />
      </div>
      <div className="flex gap-2">
        <Input
          name="code"
          aria-label="验证码"
          inputMode="numeric"
          autoComplete="one-time-code"
          placeholder="请输入验证码"
          value={code}
          onChange={(event) => set_code(digits_only(event.target.value, CODE_LENGTH))}
          className="h-10 flex-1"
        />
        <Button type="button" variant="outline" className="h-10 w-28 shrink-0" disabled={!can_request} onClick={request_code}>
          {remaining > 0 ? `${remaining}s 后重发` : "获取验证码"}
        </Button>
      </div>
      <Button type="submit" className="h-10 w-full" disabled={!can_submit}>
        {is_submitting ? "处理中…" : props.submit_label}
      </Button>
      <div
        ref={agreement_ref}
        data-shake={is_shaking ? "true" : undefined}
        className={cn("flex flex-wrap items-center gap-1 text-xs text-fg-muted")}
      >
        <Checkbox aria-label="同意协议" checked={agreed} onCheckedChange={(value) => set_agreed(value === true)} />
        <span className="ml-1">我已阅读并同意</span>
        <Link to="/legal/user_agreement" className="text-brand-accent hover:underline" onClick={close_login_dialog}>
          《用户协议》
        </Link>
        <span>和</span>
        <Link to="/legal/privacy_policy" className="text-brand-accent hover:underline" onClick={close_login_dialog}>
          《隐私政策》
        </Link>
      </div>
      <p role="status" className="min-h-4 text-xs text-danger">
        {error_line}
      </p>
    </form>
  );
}
