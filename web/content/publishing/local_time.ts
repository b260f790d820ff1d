// The date-time picker's value: a wall-clock time in this computer's zone, written
// yyyy-MM-ddTHH:mm, or "" for none. Publishing reads it in the local zone on purpose
// (the user schedules in the time they live in), unlike the page's displays, which
// are always Asia/Shanghai.

export interface LocalParts {
  year: number;
  /** 1–12. */
  month: number;
  day: number;
  hour: number;
  minute: number;
}

const LOCAL_VALUE = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

export function days_in_month(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** The parts of a well-formed value; null for "" and for anything that is not a real date and time. */
export function parse_local_value(value: string): LocalParts | null {
  const match = LOCAL_VALUE.exec(value.trim());
  if (!match) return null;
  const [year, month, day, hour, minute] = match.slice(1).map(Number);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return null;
  if (hour > 23 || minute > 59) return null;
  return { year, month, day, hour, minute };
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function local_value_of(parts: LocalParts): string {
  return `${pad(parts.year, 4)}-${pad(parts.month)}-${pad(parts.day)}T${pad(parts.hour)}:${pad(parts.minute)}`;
}

/** What the closed field shows: yyyy-MM-dd HH:mm, or "" for no value. */
export function display_local_value(value: string): string {
  const parts = parse_local_value(value);
  return parts ? local_value_of(parts).replace("T", " ") : "";
}

export function local_parts_of(date: Date): LocalParts {
  return {
    year: date.getFullYear(),
    month: date.getMonth() + 1,
    day: date.getDate(),
    hour: date.getHours(),
    minute: date.getMinutes(),
  };
}

/**
 * The instant a local value names, as an ISO timestamp; undefined for "" or an
 * unparsable value. A time that a clock change skips comes out as the instant
 * the zone's rules move it to.
 */
export function local_value_to_iso(value: string): string | undefined {
  const p = parse_local_value(value);
  if (!p) return undefined;
  const date = new Date(p.year, p.month - 1, p.day, p.hour, p.minute, 0, 0);
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString();
}

/** Where the pop-up starts: the current value, or an hour from now. */
export function picker_start(value: string, now: Date): LocalParts {
  return parse_local_value(value) ?? local_parts_of(new Date(now.getTime() + 60 * 60 * 1000));
}

/** The pop-up's day grid, Sunday first: blanks (null) before the 1st, then the days. */
export function sunday_first_days(year: number, month: number): Array<number | null> {
  const blanks = new Date(Date.UTC(year, month - 1, 1)).getUTCDay();
  const days = Array.from({ length: days_in_month(year, month) }, (_, i) => i + 1);
  return [...Array<null>(blanks).fill(null), ...days];
}

/** True for a day before today in the local zone (today itself may still be chosen). */
export function is_past_day(year: number, month: number, day: number, now: Date): boolean {
  const today = local_parts_of(now);
  return year * 10000 + month * 100 + day < today.year * 10000 + today.month * 100 + today.day;
}

/** The month after or before, as year and month (1–12). */
export function step_year_month(year: number, month: number, delta: number): { year: number; month: number } {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}
