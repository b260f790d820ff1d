import { useEffect, useReducer } from "react";
import { COUNTDOWN_REFRESH_MS } from "./phone";
import { sms_countdown_store, type SmsCountdown } from "./session_store";

/**
 * Seconds until the resend button frees up for `phone`. A countdown started for
 * another number does not hold this one back.
 */
export function remaining_seconds(countdown: SmsCountdown, phone: string, now: number): number {
  if (countdown.phone !== phone || countdown.deadline === 0) return 0;
  return Math.max(0, Math.ceil((countdown.deadline - now) / 1000));
}

/** Remaining resend seconds for the typed phone, refreshed while above zero. */
export function use_resend_countdown(phone: string): number {
  const countdown = sms_countdown_store.useStore();
  const [, tick] = useReducer((n: number) => n + 1, 0);
  // Read the clock on every render so a fresh deadline shows its full length at once.
  const remaining = remaining_seconds(countdown, phone, Date.now());
  const running = remaining > 0;

  useEffect(() => {
    if (!running) return;
    const timer = setInterval(tick, COUNTDOWN_REFRESH_MS);
    return () => clearInterval(timer);
  }, [running]);

  return remaining;
}
