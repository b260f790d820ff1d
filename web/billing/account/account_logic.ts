// The account page's rules that can go wrong quietly: which view a path shows, the
// recharge amount, the custom amount field, the balance alert setting and the order
// status poll.

export type AccountView = "usage" | "recharge" | "bill";

export function view_of_path(pathname: string): AccountView {
  const last = pathname.replace(/\/+$/, "").split("/").pop();
  return last === "recharge" || last === "bill" ? last : "usage";
}

export const RECHARGE_PRESETS = [10, 20, 50, 100, 300] as const;
export const MIN_RECHARGE = 5;
export const MAX_RECHARGE = 50000;
export const MIN_ALERT_THRESHOLD = 1;
export const MAX_ALERT_THRESHOLD = 5000000;
export const ORDER_POLL_MS = 3000;
export const AMOUNT_TOO_SMALL = "充值金额最低为5元";

/** Whole yuan typed as digits only, within the bounds; otherwise nothing. */
function whole_yuan(text: string, min: number, max: number): number | null {
  if (!/^\d+$/.test(text)) return null;
  const value = Number(text);
  if (!Number.isSafeInteger(value) || value < min || value > max) return null;
  return value;
}

/** A recharge amount the service accepts, or null (the page then says "充值金额最低为5元"). */
export function valid_recharge_amount(text: string): number | null {
  return whole_yuan(text, MIN_RECHARGE, MAX_RECHARGE);
}

/** A balance alert threshold the dialog may save, or null. */
export function valid_alert_threshold(text: string): number | null {
  return whole_yuan(text.trim(), MIN_ALERT_THRESHOLD, MAX_ALERT_THRESHOLD);
}

/** What the custom amount field keeps of typed or pasted text: its digits. */
export function digits_only(text: string): string {
  return text.replace(/\D+/g, "");
}

/**
 * Whether a key press may reach the custom amount field: digits, editing and moving
 * keys, and anything with a modifier held (copy, paste, select all); other printable
 * keys are refused.
 */
export function accepts_amount_key(event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return true;
  if (event.key.length !== 1) return true; // Backspace, arrows, Tab, Enter…
  return /\d/.test(event.key);
}

export type BalanceAlert = { enabled: boolean; threshold_yuan: number };

export const DEFAULT_BALANCE_ALERT: BalanceAlert = { enabled: true, threshold_yuan: 15 };
export const BALANCE_ALERT_KEY = "account.balance_alert";

/**
 * A stored alert setting, or the default when it is not one: `enabled` must be a
 * boolean and a threshold present; an older `threshold_cents` reads as yuan.
 */
export function read_balance_alert(stored: unknown): BalanceAlert {
  if (typeof stored !== "object" || stored === null) return DEFAULT_BALANCE_ALERT;
  const value = stored as { enabled?: unknown; threshold_yuan?: unknown; threshold_cents?: unknown };
  if (typeof value.enabled !== "boolean") return DEFAULT_BALANCE_ALERT;
  let yuan: number | null = null;
  if (typeof value.threshold_yuan === "number" && Number.isFinite(value.threshold_yuan)) {
    yuan = Math.round(value.threshold_yuan);
  } else if (typeof value.threshold_cents === "number" && Number.isFinite(value.threshold_cents)) {
    yuan = Math.round(value.threshold_cents / 100);
  }
  if (yuan === null) return DEFAULT_BALANCE_ALERT;
  return { enabled: value.enabled, threshold_yuan: yuan };
}

export type PollStatus = string;

export type OrderPoll = { stop: () => void };

/**
 * Asks for an order's status every `interval_ms` while it is pending. A failed ask is
 * ignored until the next turn; "paid" or any other settled status stops the poll and is
 * told once. Asks never overlap: the next one is planned when the last has answered.
 */
export function start_order_poll(options: {
  query: () => Promise<PollStatus | null>;
  on_settled: (status: PollStatus) => void;
  interval_ms?: number;
  set_timer?: (fn: () => void, ms: number) => unknown;
  clear_timer?: (handle: unknown) => void;
}): OrderPoll {
  const interval = options.interval_ms ?? ORDER_POLL_MS;
  const set_timer = options.set_timer ?? ((fn, ms) => setTimeout(fn, ms));
  const clear_timer = options.clear_timer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  let stopped = false;
  let handle: unknown = null;

  const turn = async () => {
    handle = null;
    let status: PollStatus | null = null;
    try {
      status = await options.query();
    } catch {
      status = null;
    }
    if (stopped) return;
    if (status !== null && status !== "pending") {
      stopped = true;
      options.on_settled(status);
      return;
    }
    handle = set_timer(turn, interval);
  };
  handle = set_timer(turn, interval);
  return {
    stop() {
      stopped = true;
      if (handle !== null) clear_timer(handle);
      handle = null;
    },
  };
}
