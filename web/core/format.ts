// Display formatting. Dates always show in Asia/Shanghai whatever the machine's
// zone; numbers in the zh-CN style; anything missing or unparsable shows as "—".

export const MISSING = "—";
const TIME_ZONE = "Asia/Shanghai";

type Maybe<T> = T | null | undefined;

function as_date(value: Maybe<string>): Date | null {
  if (typeof value !== "string" || value.trim() === "") return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function as_number(value: Maybe<number | string>): number | null {
  if (typeof value === "number") return Number.isNaN(value) ? null : value;
  if (typeof value !== "string" || value.trim() === "") return null;
  const n = Number(value);
  return Number.isNaN(n) ? null : n;
}

const date_parts_format = new Intl.DateTimeFormat("en-US", {
  timeZone: TIME_ZONE,
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});

// Built from parts so the output does not depend on the locale data's punctuation.
function shanghai_parts(date: Date): { year: string; month: string; day: string; hour: string; minute: string } {
  const parts: Record<string, string> = {};
  for (const part of date_parts_format.formatToParts(date)) parts[part.type] = part.value;
  return {
    year: parts.year,
    month: parts.month,
    day: parts.day,
    hour: parts.hour === "24" ? "00" : parts.hour,
    minute: parts.minute,
  };
}

export function format_datetime(value: Maybe<string>): string {
  const date = as_date(value);
  if (!date) return MISSING;
  const p = shanghai_parts(date);
  return `${p.year}/${p.month}/${p.day} ${p.hour}:${p.minute}`;
}

export function format_date(value: Maybe<string>): string {
  const date = as_date(value);
  if (!date) return MISSING;
  const p = shanghai_parts(date);
  return `${p.year}/${p.month}/${p.day}`;
}

export function format_time(value: Maybe<string>): string {
  const date = as_date(value);
  if (!date) return MISSING;
  const p = shanghai_parts(date);
  return `${p.hour}:${p.minute}`;
}

export function format_date_dashed(value: Maybe<string>): string {
  return format_date(value).replaceAll("/", "-");
}

/** This month in Shanghai, for example 2026-03. */
export function current_month(now: Date = new Date()): string {
  return format_date_dashed(now.toISOString()).slice(0, 7);
}

export function format_range_label(days: Maybe<number>): string {
  if (typeof days !== "number" || Number.isNaN(days)) return MISSING;
  return days === 1 ? "今日" : `近 ${days} 天`;
}

const integer_format = new Intl.NumberFormat("zh-CN");

export function format_number(value: Maybe<number | string>): string {
  const n = as_number(value);
  return n === null ? MISSING : integer_format.format(n);
}

const decimal_formats = new Map<number, Intl.NumberFormat>();

export function format_decimal(value: Maybe<number | string>, digits = 2): string {
  const n = as_number(value);
  if (n === null) return MISSING;
  let format = decimal_formats.get(digits);
  if (!format) {
    format = new Intl.NumberFormat("zh-CN", { minimumFractionDigits: digits, maximumFractionDigits: digits });
    decimal_formats.set(digits, format);
  }
  return format.format(n);
}

export function format_money(value: Maybe<number | string>): string {
  const text = format_decimal(value, 2);
  return text === MISSING ? MISSING : `¥${text}`;
}

export function format_percent(value: Maybe<number | string>, digits = 2): string {
  const n = as_number(value);
  return n === null ? MISSING : `${n.toFixed(digits)}%`;
}

export function format_ratio_percent(ratio: Maybe<number | string>, digits = 2): string {
  const n = as_number(ratio);
  return n === null ? MISSING : format_percent(n * 100, digits);
}

const AMOUNT = /^(-?)(\d+)(?:\.(\d+))?$/;
const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);

/**
 * A typed yuan amount as an integer number of millionths. Digits past the sixth
 * decimal are dropped, not rounded; anything that is not a plain decimal, or that
 * would not be an exact integer, gives undefined.
 */
export function parse_micro_amount(text: Maybe<string>): number | undefined {
  if (typeof text !== "string") return undefined;
  const match = AMOUNT.exec(text.trim());
  if (!match) return undefined;
  const [, sign, whole, fraction = ""] = match;
  const micros = BigInt(whole) * 1_000_000n + BigInt(fraction.padEnd(6, "0").slice(0, 6));
  if (micros > MAX_SAFE) return undefined;
  const value = Number(micros);
  // No negative zero: "-0.0000001" is simply nothing owed.
  return sign === "-" && value !== 0 ? -value : value;
}

/**
 * Millionths of a yuan back as decimal text ("12.50", or up to six decimals when the
 * amount is finer than a fen), so sums made in integers reach `format_money` unrounded.
 */
export function micro_amount_text(micros: number): string {
  const magnitude = BigInt(Math.abs(Math.trunc(micros)));
  let fraction = (magnitude % 1_000_000n).toString().padStart(6, "0");
  while (fraction.length > 2 && fraction.endsWith("0")) fraction = fraction.slice(0, -1);
  return `${micros < 0 ? "-" : ""}${magnitude / 1_000_000n}.${fraction}`;
}

/** Decimal amounts summed exactly; an unreadable or missing amount counts as 0. */
export function sum_amounts(values: readonly Maybe<string | number>[]): string {
  let micros = 0;
  for (const value of values) micros += parse_micro_amount(typeof value === "number" ? String(value) : value) ?? 0;
  return micro_amount_text(micros);
}

export function is_positive_amount(text: Maybe<string>): boolean {
  const micros = parse_micro_amount(text);
  return micros !== undefined && micros > 0;
}

/** The ISO timestamp of a date typed into an input (read in the local zone). */
export function to_iso(text: Maybe<string>): string | undefined {
  const date = as_date(text);
  return date ? date.toISOString() : undefined;
}
