// Date ranges for the billing lists and usage. The service cuts days at UTC midnight,
// so every range here is whole UTC days: the start is the first day's 00:00:00.000Z
// and the end the last day's 23:59:59.999Z. Inside this module a day is its number
// of days since 1970-01-01, which makes "the day before" and "between" plain integer
// arithmetic with no zone or daylight-saving surprises.

export type RangePreset = "today" | "yesterday" | "last7" | "last30" | "this_month" | "last_month" | "custom";

export interface DateRange {
  start: string;
  end: string;
  preset: RangePreset;
}

export const PRESET_LABELS: Record<RangePreset, string> = {
  today: "今天",
  yesterday: "昨天",
  last7: "近 7 天",
  last30: "近 30 天",
  this_month: "本月",
  last_month: "上月",
  custom: "自定义",
};

/** The presets offered in the pop-up's column, in order; "自定义" comes after them. */
export const PRESET_ORDER: readonly Exclude<RangePreset, "custom">[] = [
  "today",
  "yesterday",
  "last7",
  "last30",
  "this_month",
  "last_month",
];

const DAY_MS = 86_400_000;

/** The UTC day a moment falls on. */
export function day_of(date: Date): number {
  return Math.floor(date.getTime() / DAY_MS);
}

/** The UTC day of an ISO timestamp, or null when it does not parse. */
export function day_of_iso(iso: string): number | null {
  const ms = Date.parse(iso);
  return Number.isNaN(ms) ? null : Math.floor(ms / DAY_MS);
}

/** The UTC day of a calendar date; `month` is 1–12 and may run past either end. */
export function day_from_ymd(year: number, month: number, day: number): number {
  return Math.floor(Date.UTC(year, month - 1, day) / DAY_MS);
}

export function ymd_of_day(day: number): { year: number; month: number; day: number } {
  const date = new Date(day * DAY_MS);
  return { year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate() };
}

/** A range over whole UTC days, first and last day included. */
export function range_of_days(first: number, last: number, preset: RangePreset): DateRange {
  const [a, b] = first <= last ? [first, last] : [last, first];
  return {
    start: new Date(a * DAY_MS).toISOString(),
    end: new Date((b + 1) * DAY_MS - 1).toISOString(),
    preset,
  };
}

export function preset_range(preset: Exclude<RangePreset, "custom">, now: Date = new Date()): DateRange {
  const today = day_of(now);
  const { year, month } = ymd_of_day(today);
  switch (preset) {
    case "today":
      return range_of_days(today, today, preset);
    case "yesterday":
      return range_of_days(today - 1, today - 1, preset);
    case "last7":
      return range_of_days(today - 6, today, preset);
    case "last30":
      return range_of_days(today - 29, today, preset);
    case "this_month":
      return range_of_days(day_from_ymd(year, month, 1), today, preset);
    case "last_month":
      // Day 0 of this month is the last day of the previous one; Date.UTC carries
      // month 0 back into December of the year before.
      return range_of_days(day_from_ymd(year, month - 1, 1), day_from_ymd(year, month, 0), preset);
  }
}

export function default_range(now: Date = new Date()): DateRange {
  return preset_range("last30", now);
}

/** The list and usage reads' query tail, appended to a query that already has a "?". */
export function range_query(range: DateRange | null): string {
  if (!range) return "";
  return `&start_at=${encodeURIComponent(range.start)}&end_at=${encodeURIComponent(range.end)}`;
}

const two = (n: number) => String(n).padStart(2, "0");

function day_text(iso: string): string {
  const day = day_of_iso(iso);
  if (day === null) return "—";
  const { month, day: date } = ymd_of_day(day);
  return `${two(month)}/${two(date)}`;
}

/** "MM/DD - MM/DD", the range's first and last UTC day. */
export function range_days_text(range: DateRange): string {
  return `${day_text(range.start)} - ${day_text(range.end)}`;
}

/** A calendar month, month 1–12. */
export interface YearMonth {
  year: number;
  month: number;
}

export function step_month({ year, month }: YearMonth, delta: number): YearMonth {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (((index % 12) + 12) % 12) + 1 };
}

/**
 * The left of the two months the pop-up opens on: the start's month when the range
 * stays inside one month (the next month shows beside it), else the month before
 * the end's, so the end and the run-up to it are in view.
 */
export function opening_month(start_day: number, end_day: number): YearMonth {
  const start = ymd_of_day(start_day);
  const end = ymd_of_day(end_day);
  if (start.year === end.year && start.month === end.month) return { year: start.year, month: start.month };
  return step_month({ year: end.year, month: end.month }, -1);
}

/** A month's grid, Sunday first: blanks (null) before the 1st, then each day's UTC day number. */
export function month_cells({ year, month }: YearMonth): Array<number | null> {
  const first = day_from_ymd(year, month, 1);
  const count = day_from_ymd(year, month + 1, 1) - first;
  // 1970-01-01 was a Thursday (4 counting from Sunday).
  const blanks = (((first + 4) % 7) + 7) % 7;
  return [...Array<null>(blanks).fill(null), ...Array.from({ length: count }, (_, i) => first + i)];
}

/** The pop-up's selection while it is open: the end is null while a custom range waits for its second day. */
export interface RangeDraft {
  start: number;
  end: number | null;
  preset: RangePreset;
}

export function draft_of(range: DateRange, now: Date = new Date()): RangeDraft {
  const start = day_of_iso(range.start);
  const end = day_of_iso(range.end);
  if (start === null || end === null) {
    const fallback = default_range(now);
    return draft_of(fallback, now);
  }
  return { start: Math.min(start, end), end: Math.max(start, end), preset: range.preset };
}

/** "自定义": keep the start, drop the end so the next day clicked completes the range. */
export function begin_custom(draft: RangeDraft): RangeDraft {
  return { start: draft.start, end: null, preset: "custom" };
}

/**
 * A day clicked in the pop-up. With the end still open the day completes the range
 * (whichever of the two is earlier becomes the start) and the range is done; with
 * both ends set the day starts a new range and waits for its end.
 */
export function click_day(draft: RangeDraft, day: number): { draft: RangeDraft; done: DateRange | null } {
  if (draft.end === null) {
    const start = Math.min(draft.start, day);
    const end = Math.max(draft.start, day);
    return { draft: { start, end, preset: "custom" }, done: range_of_days(start, end, "custom") };
  }
  return { draft: { start: day, end: null, preset: "custom" }, done: null };
}

/** The full name of a day, for its button. */
export function day_name(day: number): string {
  const { year, month, day: date } = ymd_of_day(day);
  return `${year}年${month}月${date}日`;
}
