// The content calendar's month: months are yyyy-MM strings, days are dates in
// Asia/Shanghai whatever the computer's zone, and the grid starts on Monday.
import type { BadgeVariant } from "@/core/ui/badge";
import { format_date_dashed, MISSING } from "@/core/format";
import type { CalendarEntry, ContentOptions } from "../types";
import { days_in_month, step_year_month } from "./local_time";

const MONTH = /^(\d{4})-(\d{2})$/;

export function parse_month(month: string): { year: number; month: number } | null {
  const match = MONTH.exec(month);
  if (!match) return null;
  const m = Number(match[2]);
  return m >= 1 && m <= 12 ? { year: Number(match[1]), month: m } : null;
}

export function step_month(month: string, delta: number): string {
  const parsed = parse_month(month);
  if (!parsed) return month;
  const next = step_year_month(parsed.year, parsed.month, delta);
  return `${String(next.year).padStart(4, "0")}-${String(next.month).padStart(2, "0")}`;
}

/** Empty cells before the 1st in a Monday-first week: (weekday of the 1st, Sunday = 0, plus 6) mod 7. */
export function leading_blanks(month: string): number {
  const parsed = parse_month(month);
  if (!parsed) return 0;
  const weekday = new Date(Date.UTC(parsed.year, parsed.month - 1, 1)).getUTCDay();
  return (weekday + 6) % 7;
}

/** The month's cells: blanks (null), then its dates as yyyy-MM-dd; nothing after the last day. */
export function month_cells(month: string): Array<string | null> {
  const parsed = parse_month(month);
  if (!parsed) return [];
  const days = Array.from({ length: days_in_month(parsed.year, parsed.month) }, (_, i) => `${month}-${String(i + 1).padStart(2, "0")}`);
  return [...Array<null>(leading_blanks(month)).fill(null), ...days];
}

/** The Shanghai date (yyyy-MM-dd) of a timestamp; null when it does not parse. */
export function shanghai_day(iso: string): string | null {
  const day = format_date_dashed(iso);
  return day === MISSING ? null : day;
}

/** The Shanghai month (yyyy-MM) of a timestamp; null when it does not parse. */
export function shanghai_month(iso: string): string | null {
  return shanghai_day(iso)?.slice(0, 7) ?? null;
}

/** Entries by their Shanghai date, each day keeping the order the service sent. */
export function group_by_day(entries: readonly CalendarEntry[]): Map<string, CalendarEntry[]> {
  const days = new Map<string, CalendarEntry[]>();
  for (const entry of entries) {
    const day = shanghai_day(entry.scheduled_at);
    if (day === null) continue;
    const list = days.get(day);
    if (list) list.push(entry);
    else days.set(day, [entry]);
  }
  return days;
}

/** What a cell (2) or its tooltip (6) lists, and how many are left for "还有 {n} 条". */
export function first_of<T>(list: readonly T[], shown: number): { shown: T[]; more: number } {
  return { shown: list.slice(0, shown), more: Math.max(0, list.length - shown) };
}

export const CELL_ENTRIES = 2;
export const TOOLTIP_ENTRIES = 6;

export function is_node(entry: Pick<CalendarEntry, "kind">): boolean {
  return entry.kind === "event";
}

export function entry_status(entry: Pick<CalendarEntry, "kind" | "status">): { label: string; badge: BadgeVariant } {
  if (entry.status === "canceled") return { label: "已取消", badge: "secondary" };
  if (is_node(entry)) return { label: "节点", badge: "outline" };
  if (entry.status === "published") return { label: "已发布", badge: "success" };
  if (entry.status === "planned") return { label: "待发布", badge: "warning" };
  return { label: entry.status, badge: "outline" };
}

export function entry_platform(entry: Pick<CalendarEntry, "kind" | "platform_code" | "event_type">, options: ContentOptions | null): string {
  if (is_node(entry)) return entry.event_type || "节点";
  if (!entry.platform_code) return MISSING;
  return options?.platforms.find((p) => p.code === entry.platform_code)?.name ?? entry.platform_code;
}

export function entry_title(entry: Pick<CalendarEntry, "title">): string {
  return entry.title || "未命名内容";
}

export function month_heading(month: string, count: number): string {
  const parsed = parse_month(month);
  return parsed ? `${parsed.year} 年 ${parsed.month} 月 · 共 ${count} 条排期` : "";
}
