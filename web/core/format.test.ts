import { describe, expect, it } from "vitest";
import {
  current_month,
  format_date,
  format_date_dashed,
  format_datetime,
  format_decimal,
  format_money,
  format_number,
  format_percent,
  format_range_label,
  format_ratio_percent,
  format_time,
  is_positive_amount,
  parse_micro_amount,
  to_iso,
} from "./format";

describe("display formatters (Asia/Shanghai, zh-CN)", () => {
  it.each([
    ["format_datetime", () => format_datetime("2026-03-05T01:07:00Z"), "2026/03/05 09:07"],
    ["format_datetime crosses midnight", () => format_datetime("2026-03-04T16:30:00Z"), "2026/03/05 00:30"],
    ["format_datetime year end", () => format_datetime("2026-12-31T16:00:00.000Z"), "2027/01/01 00:00"],
    ["format_date", () => format_date("2026-03-05T01:07:00Z"), "2026/03/05"],
    ["format_time", () => format_time("2026-03-05T01:07:00+00:00"), "09:07"],
    ["format_date_dashed", () => format_date_dashed("2026-03-05T01:07:00Z"), "2026-03-05"],
    ["current_month in Shanghai", () => current_month(new Date("2026-02-28T17:00:00Z")), "2026-03"],
    ["format_range_label 1", () => format_range_label(1), "今日"],
    ["format_range_label 7", () => format_range_label(7), "近 7 天"],
    ["format_number", () => format_number(1234567), "1,234,567"],
    ["format_number text", () => format_number("-9876"), "-9,876"],
    ["format_decimal", () => format_decimal(1234.5), "1,234.50"],
    ["format_decimal digits", () => format_decimal("3.14159", 3), "3.142"],
    ["format_money", () => format_money("1234.5"), "¥1,234.50"],
    ["format_money zero", () => format_money(0), "¥0.00"],
    ["format_percent", () => format_percent(12.345, 1), "12.3%"],
    ["format_ratio_percent", () => format_ratio_percent(0.125), "12.50%"],
  ])("%s", (_name, run, expected) => {
    expect(run()).toBe(expected);
  });

  it.each([
    ["format_datetime empty", () => format_datetime("")],
    ["format_datetime null", () => format_datetime(null)],
    ["format_datetime not a date", () => format_datetime("tomorrow-ish")],
    ["format_date undefined", () => format_date(undefined)],
    ["format_number null", () => format_number(null)],
    ["format_number empty text", () => format_number("")],
    ["format_number text", () => format_number("abc")],
    ["format_money NaN", () => format_money(Number.NaN)],
    ["format_ratio_percent null", () => format_ratio_percent(null)],
  ])("shows a missing value as an em dash: %s", (_name, run) => {
    expect(run()).toBe("—");
  });
});

describe("parse_micro_amount", () => {
  it.each([
    ["1.5", 1_500_000],
    ["1.2345678", 1_234_567],
    ["-0.01", -10_000],
    ["  42 ", 42_000_000],
    ["0", 0],
    ["-0.0000001", 0],
    ["9007199254.740991", 9_007_199_254_740_991],
  ])("%s gives %d millionths", (text, micros) => {
    expect(parse_micro_amount(text)).toBe(micros);
  });

  it.each(["1.", ".5", "1e3", "+1", "", "abc", "1,000", "9007199254.740992", "-9007199254.740992"])(
    "%s gives nothing",
    (text) => {
      expect(parse_micro_amount(text)).toBeUndefined();
    },
  );

  it("is_positive_amount needs a value above zero", () => {
    expect(is_positive_amount("0.000001")).toBe(true);
    expect(is_positive_amount("0.0000001")).toBe(false);
    expect(is_positive_amount("-1")).toBe(false);
    expect(is_positive_amount("x")).toBe(false);
  });
});

describe("to_iso", () => {
  it("turns an input's date text into the ISO timestamp of that moment", () => {
    expect(to_iso("2026-03-05T09:07:00+08:00")).toBe("2026-03-05T01:07:00.000Z");
    expect(to_iso("2026-03-05T09:07")).toBe(new Date(2026, 2, 5, 9, 7).toISOString());
  });
  it.each(["", "   ", "not a date"])("gives nothing for %j", (text) => {
    expect(to_iso(text)).toBeUndefined();
  });
});
