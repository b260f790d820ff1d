import { describe, expect, it } from "vitest";
import {
  begin_custom,
  click_day,
  day_from_ymd,
  default_range,
  draft_of,
  month_cells,
  opening_month,
  preset_range,
  range_days_text,
  range_query,
  ymd_of_day,
  type RangePreset,
} from "./date_range";

const at = (iso: string) => new Date(iso);
const day = (iso: string) => day_from_ymd(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)), Number(iso.slice(8, 10)));

describe("preset ranges over UTC days", () => {
  // 2026-12-16 17:30 UTC is already the 17th in Shanghai: the range must still end on the 16th.
  const late = at("2026-12-16T17:30:00.000Z");
  it.each<[Exclude<RangePreset, "custom">, Date, string, string]>([
    ["today", late, "2026-12-16T00:00:00.000Z", "2026-12-16T23:59:59.999Z"],
    ["yesterday", late, "2026-12-15T00:00:00.000Z", "2026-12-15T23:59:59.999Z"],
    ["last7", late, "2026-12-10T00:00:00.000Z", "2026-12-16T23:59:59.999Z"],
    ["last30", late, "2026-11-17T00:00:00.000Z", "2026-12-16T23:59:59.999Z"],
    ["this_month", late, "2026-12-01T00:00:00.000Z", "2026-12-16T23:59:59.999Z"],
    ["last_month", late, "2026-11-01T00:00:00.000Z", "2026-11-30T23:59:59.999Z"],
    // January: last month is December of the year before.
    ["last_month", at("2027-01-05T08:00:00.000Z"), "2026-12-01T00:00:00.000Z", "2026-12-31T23:59:59.999Z"],
    // March in a leap year: February has 29 days.
    ["last_month", at("2028-03-01T00:00:00.000Z"), "2028-02-01T00:00:00.000Z", "2028-02-29T23:59:59.999Z"],
    // The first of a month: yesterday and last7 reach back into the previous month and year.
    ["yesterday", at("2027-01-01T00:00:00.000Z"), "2026-12-31T00:00:00.000Z", "2026-12-31T23:59:59.999Z"],
    ["last7", at("2027-01-01T23:59:59.999Z"), "2026-12-26T00:00:00.000Z", "2027-01-01T23:59:59.999Z"],
    ["this_month", at("2027-01-01T12:00:00.000Z"), "2027-01-01T00:00:00.000Z", "2027-01-01T23:59:59.999Z"],
  ])("%s at %s", (preset, now, start, end) => {
    expect(preset_range(preset, now)).toEqual({ start, end, preset });
  });

  it("defaults to the last 30 days", () => {
    const now = at("2026-03-02T10:00:00.000Z");
    expect(default_range(now)).toEqual(preset_range("last30", now));
    expect(default_range(now).start).toBe("2026-02-01T00:00:00.000Z");
  });
});

describe("range texts", () => {
  it("writes the query tail URL-encoded, or nothing without a range", () => {
    const range = preset_range("yesterday", at("2026-12-16T09:00:00.000Z"));
    expect(range_query(range)).toBe("&start_at=2026-12-15T00%3A00%3A00.000Z&end_at=2026-12-15T23%3A59%3A59.999Z");
    expect(new URLSearchParams(`x=1${range_query(range)}`).get("end_at")).toBe(range.end);
    expect(range_query(null)).toBe("");
  });

  it.each([
    ["last30", "2026-12-16T17:30:00.000Z", "11/17 - 12/16"],
    ["last_month", "2027-01-05T00:00:00.000Z", "12/01 - 12/31"],
    ["today", "2026-02-03T23:59:59.000Z", "02/03 - 02/03"],
  ] as const)("shows %s at %s as UTC days", (preset, now, text) => {
    expect(range_days_text(preset_range(preset, at(now)))).toBe(text);
  });
});

describe("the month grid", () => {
  it.each([
    // December 2026 starts on a Tuesday, February 2026 on a Sunday, August 2027 on a Sunday, May 2027 on a Saturday.
    [2026, 12, 2, 31],
    [2026, 2, 0, 28],
    [2028, 2, 2, 29],
    [2027, 5, 6, 31],
  ])("%i-%i: %i blanks before the 1st and %i days", (year, month, blanks, days) => {
    const cells = month_cells({ year, month });
    expect(cells.slice(0, blanks).every((c) => c === null)).toBe(true);
    const first = cells[blanks];
    expect(first).not.toBeNull();
    expect(ymd_of_day(first as number)).toEqual({ year, month, day: 1 });
    expect(new Date(Date.UTC(year, month - 1, 1)).getUTCDay()).toBe(blanks);
    expect(cells.length - blanks).toBe(days);
    expect(ymd_of_day(cells[cells.length - 1] as number)).toEqual({ year, month, day: days });
  });
});

describe("the months the pop-up opens on", () => {
  it.each([
    // Within one month: that month on the left, the next beside it.
    ["2026-12-03", "2026-12-16", { year: 2026, month: 12 }],
    ["2026-12-16", "2026-12-16", { year: 2026, month: 12 }],
    // Across months: the month before the end's on the left, the end's on the right.
    ["2026-11-17", "2026-12-16", { year: 2026, month: 11 }],
    ["2026-09-01", "2026-12-16", { year: 2026, month: 11 }],
    ["2026-12-20", "2027-01-04", { year: 2026, month: 12 }],
    ["2025-06-01", "2026-01-10", { year: 2025, month: 12 }],
  ])("%s to %s opens on %o", (start, end, left) => {
    expect(opening_month(day(start), day(end))).toEqual(left);
  });
});

describe("picking a custom range", () => {
  const range = preset_range("last7", at("2026-12-16T09:00:00.000Z"));

  it("starts a new range when both ends are set, and completes it with the next day", () => {
    const open = draft_of(range);
    expect(open).toEqual({ start: day("2026-12-10"), end: day("2026-12-16"), preset: "last7" });
    const first = click_day(open, day("2026-12-03"));
    expect(first.done).toBeNull();
    expect(first.draft).toEqual({ start: day("2026-12-03"), end: null, preset: "custom" });
    const second = click_day(first.draft, day("2026-12-08"));
    expect(second.done).toEqual({ start: "2026-12-03T00:00:00.000Z", end: "2026-12-08T23:59:59.999Z", preset: "custom" });
  });

  it.each([
    ["a later day", "2026-12-14", "2026-12-10T00:00:00.000Z", "2026-12-14T23:59:59.999Z"],
    ["an earlier day", "2026-11-28", "2026-11-28T00:00:00.000Z", "2026-12-10T23:59:59.999Z"],
    ["the same day", "2026-12-10", "2026-12-10T00:00:00.000Z", "2026-12-10T23:59:59.999Z"],
  ])("after 自定义, %s completes the range with the kept start", (_, clicked, start, end) => {
    const waiting = begin_custom(draft_of(range));
    expect(waiting).toEqual({ start: day("2026-12-10"), end: null, preset: "custom" });
    expect(click_day(waiting, day(clicked)).done).toEqual({ start, end, preset: "custom" });
  });

  it("reads a range that is not on day bounds by the UTC days it touches", () => {
    const odd = { start: "2026-12-05T15:00:00+08:00", end: "2026-12-04T20:00:00.000Z", preset: "custom" as const };
    // The start is 07:00Z on the 5th, after the end: the two are put in order.
    expect(draft_of(odd)).toEqual({ start: day("2026-12-04"), end: day("2026-12-05"), preset: "custom" });
  });

  it("falls back to the last 30 days for a range that does not parse", () => {
    const now = at("2026-12-16T09:00:00.000Z");
    expect(draft_of({ start: "", end: "yesterday", preset: "custom" }, now)).toEqual({
      start: day("2026-11-17"),
      end: day("2026-12-16"),
      preset: "last30",
    });
  });
});
