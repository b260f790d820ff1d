import { describe, expect, it } from "vitest";
import type { CalendarEntry, ContentOptions } from "../types";
import {
  entry_platform,
  entry_status,
  entry_title,
  first_of,
  group_by_day,
  leading_blanks,
  month_cells,
  month_heading,
  shanghai_month,
  step_month,
} from "./calendar_grid";

function entry(over: Partial<CalendarEntry>): CalendarEntry {
  return {
    id: "cal-1",
    kind: "publish",
    status: "planned",
    scheduled_at: "2026-12-16T02:00:00.000Z",
    title: "冬季护肤指南",
    platform_code: "gzh",
    event_type: null,
    ...over,
  };
}

describe("the month grid", () => {
  it.each([
    ["2026-06", 0, 30], // begins on a Monday
    ["2026-03", 6, 31], // begins on a Sunday
    ["2026-02", 6, 28],
    ["2026-12", 1, 31], // Tuesday
    ["2027-01", 4, 31], // Friday
    ["2028-02", 1, 29], // leap February, Tuesday
  ])("%s has %i leading blanks and %i days, nothing after", (month, blanks, days) => {
    expect(leading_blanks(month)).toBe(blanks);
    const cells = month_cells(month);
    expect(cells).toHaveLength(blanks + days);
    expect(cells.slice(0, blanks).every((c) => c === null)).toBe(true);
    expect(cells[blanks]).toBe(`${month}-01`);
    expect(cells.at(-1)).toBe(`${month}-${days}`);
  });

  it.each([
    ["2026-12", 1, "2027-01"],
    ["2026-01", -1, "2025-12"],
    ["2026-05", 0, "2026-05"],
    ["2026-11", 14, "2028-01"],
    ["2026-03", -15, "2024-12"],
  ])("%s stepped by %i is %s", (month, delta, next) => {
    expect(step_month(month, delta)).toBe(next);
  });

  it("writes the heading without zero padding", () => {
    expect(month_heading("2026-03", 7)).toBe("2026 年 3 月 · 共 7 条排期");
  });
});

describe("entries by Shanghai date", () => {
  it("groups on the date in Shanghai, not in UTC, and keeps the order received", () => {
    const entries = [
      entry({ id: "a", scheduled_at: "2026-12-15T16:00:00.000Z" }), // 12-16 00:00 in Shanghai
      entry({ id: "b", scheduled_at: "2026-12-15T15:59:00.000Z" }), // still 12-15 23:59
      entry({ id: "c", scheduled_at: "2026-12-16T10:00:00.000Z" }),
      entry({ id: "d", scheduled_at: "2026-12-16T01:00:00.000Z" }),
      entry({ id: "bad", scheduled_at: "不是时间" }),
    ];
    const days = group_by_day(entries);
    expect([...days.keys()]).toEqual(["2026-12-16", "2026-12-15"]);
    expect(days.get("2026-12-16")!.map((e) => e.id)).toEqual(["a", "c", "d"]);
    expect(days.get("2026-12-15")!.map((e) => e.id)).toEqual(["b"]);
  });

  it.each([
    ["2026-12-31T16:30:00.000Z", "2027-01"],
    ["2026-12-31T15:30:00.000Z", "2026-12"],
    ["", null],
  ])("the month of %j is %j", (iso, month) => {
    expect(shanghai_month(iso)).toBe(month);
  });

  it.each([
    [3, 2, 1],
    [2, 2, 0],
    [7, 6, 1],
    [6, 6, 0],
    [0, 6, 0],
  ])("%i entries with room for %i leave %i more", (count, room, more) => {
    const { shown, more: left } = first_of(Array.from({ length: count }, (_, i) => i), room);
    expect(shown).toHaveLength(Math.min(count, room));
    expect(left).toBe(more);
  });
});

describe("entry labels", () => {
  const options: ContentOptions = { platforms: [{ code: "gzh", name: "微信公众号" }], industry_packs: [] };
  it.each<[Partial<CalendarEntry>, string, string, string]>([
    [{ status: "planned" }, "待发布", "warning", "微信公众号"],
    [{ status: "published" }, "已发布", "success", "微信公众号"],
    [{ status: "canceled" }, "已取消", "secondary", "微信公众号"],
    [{ platform_code: "zhihu" }, "待发布", "warning", "zhihu"],
    [{ platform_code: null }, "待发布", "warning", "—"],
    [{ platform_code: "" }, "待发布", "warning", "—"],
    [{ kind: "event", status: "planned", event_type: "直播" }, "节点", "outline", "直播"],
    [{ kind: "event", status: "published", event_type: null }, "节点", "outline", "节点"],
    [{ kind: "event", status: "canceled", event_type: "直播" }, "已取消", "secondary", "直播"],
  ])("%j reads %s (%s) on %s", (over, label, badge, platform) => {
    const e = entry(over);
    expect(entry_status(e)).toEqual({ label, badge });
    expect(entry_platform(e, options)).toBe(platform);
  });

  it("names an untitled entry", () => {
    expect(entry_title(entry({ title: null }))).toBe("未命名内容");
  });
});
