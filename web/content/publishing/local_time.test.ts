import { afterEach, describe, expect, it } from "vitest";
import {
  display_local_value,
  is_past_day,
  local_value_to_iso,
  parse_local_value,
  picker_start,
  step_year_month,
  sunday_first_days,
} from "./local_time";

const original_tz = process.env.TZ;
afterEach(() => {
  process.env.TZ = original_tz;
});

describe("the picker's local value", () => {
  it.each([
    ["2026-12-16T09:05", "2026-12-16 09:05"],
    ["2028-02-29T23:59", "2028-02-29 23:59"],
    ["", ""],
    ["2026-12-16 09:05", ""],
    ["2026-13-01T00:00", ""],
    ["2027-02-29T10:00", ""],
    ["2026-04-31T10:00", ""],
    ["2026-12-16T24:00", ""],
    ["2026-12-16T10:60", ""],
    ["2026-12-16T9:05", ""],
  ])("%j shows as %j", (value, shown) => {
    expect(display_local_value(value)).toBe(shown);
    expect(parse_local_value(value) === null).toBe(shown === "");
  });

  // Node re-reads TZ when it changes, so each zone is the computer's own for its case.
  it.each([
    ["Asia/Shanghai", "2026-12-16T09:30", "2026-12-16T01:30:00.000Z"],
    ["Asia/Tokyo", "2026-12-16T09:30", "2026-12-16T00:30:00.000Z"],
    ["UTC", "2026-12-31T23:59", "2026-12-31T23:59:00.000Z"],
    ["America/New_York", "2026-01-15T08:00", "2026-01-15T13:00:00.000Z"],
    ["America/New_York", "2026-07-15T08:00", "2026-07-15T12:00:00.000Z"],
    ["Asia/Kolkata", "2026-03-01T00:00", "2026-02-28T18:30:00.000Z"],
  ])("in %s, %s is the instant %s", (zone, value, iso) => {
    process.env.TZ = zone;
    expect(local_value_to_iso(value)).toBe(iso);
  });

  it.each(["", "  ", "明天上午", "2026-02-30T10:00"])("%j sends no time", (value) => {
    process.env.TZ = "Asia/Shanghai";
    expect(local_value_to_iso(value)).toBeUndefined();
  });
});

describe("the pop-up", () => {
  it("starts from the value, or an hour from now across midnight and month ends", () => {
    process.env.TZ = "Asia/Shanghai";
    expect(picker_start("2027-03-04T05:06", new Date())).toEqual({ year: 2027, month: 3, day: 4, hour: 5, minute: 6 });
    const late = new Date(2026, 11, 31, 23, 40);
    expect(picker_start("", late)).toEqual({ year: 2027, month: 1, day: 1, hour: 0, minute: 40 });
  });

  it.each([
    [2026, 3, 0, 31],
    [2026, 12, 2, 31],
    [2027, 1, 5, 31],
    [2028, 2, 2, 29],
    [2026, 8, 6, 31],
  ])("%i-%i puts %i blanks before %i days, Sunday first", (year, month, blanks, days) => {
    const grid = sunday_first_days(year, month);
    expect(grid.slice(0, blanks).every((d) => d === null)).toBe(true);
    expect(grid[blanks]).toBe(1);
    expect(grid.at(-1)).toBe(days);
    expect(grid).toHaveLength(blanks + days);
  });

  it.each([
    [2026, 12, 15, true],
    [2026, 11, 30, true],
    [2025, 12, 31, true],
    [2026, 12, 16, false],
    [2026, 12, 17, false],
    [2027, 1, 1, false],
  ])("with today 2026-12-16, %i-%i-%i is past: %s", (year, month, day, past) => {
    expect(is_past_day(year, month, day, new Date(2026, 11, 16, 23, 59))).toBe(past);
  });

  it.each([
    [2026, 12, 1, 2027, 1],
    [2027, 1, -1, 2026, 12],
    [2026, 6, 13, 2027, 7],
    [2026, 6, -18, 2024, 12],
  ])("%i-%i stepped by %i is %i-%i", (year, month, delta, to_year, to_month) => {
    expect(step_year_month(year, month, delta)).toEqual({ year: to_year, month: to_month });
  });
});
