import fc from "fast-check";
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
  micro_amount_text,
  parse_micro_amount,
  sum_amounts,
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

  const MAX = Number.MAX_SAFE_INTEGER;
  /** Millionths written back as decimal text with all six places. */
  const as_text = (micros: number) => {
    const digits = String(Math.abs(micros)).padStart(7, "0");
    return `${micros < 0 ? "-" : ""}${digits.slice(0, -6)}.${digits.slice(-6)}`;
  };

  it("reads back every amount written with six places, with any padding and surrounding spaces", () => {
    fc.assert(
      fc.property(
        fc.integer({ min: -MAX, max: MAX }),
        fc.nat({ max: 3 }),
        fc.stringMatching(/^[ \t\n]{0,3}$/),
        (micros, leading_zeros, space) => {
          const text = as_text(micros).replace(/^(-?)/, `$1${"0".repeat(leading_zeros)}`);
          expect(parse_micro_amount(`${space}${text}${space}`)).toBe(micros === 0 ? 0 : micros);
        },
      ),
    );
  });

  it("drops digits past the sixth place instead of rounding, towards zero for either sign", () => {
    fc.assert(
      fc.property(fc.boolean(), fc.nat({ max: 1e12 }), fc.stringMatching(/^\d{1,8}$/), (negative, size, extra) => {
        const text = `${negative ? "-" : ""}${as_text(size)}${extra}`;
        // "-0.0000009" is nothing owed: plain 0, not -0.
        expect(parse_micro_amount(text)).toBe(negative && size !== 0 ? -size : size);
      }),
    );
  });

  it("gives a safe whole number or nothing for any text, never -0, never a fraction", () => {
    const amountish = fc.stringMatching(/^\s?-?\d{0,17}(\.\d{0,9})?\s?$/);
    fc.assert(
      fc.property(fc.oneof(amountish, fc.stringMatching(/^-0+(\.0*\d?)?$/), fc.string()), (text) => {
        const micros = parse_micro_amount(text);
        if (micros === undefined) return;
        expect(Number.isSafeInteger(micros)).toBe(true);
        expect(Object.is(micros, -0)).toBe(false);
        // A value was read only from digits with an optional sign and point.
        expect(text.trim()).toMatch(/^-?\d+(\.\d+)?$/);
      }),
    );
  });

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

describe("exact amounts back to text", () => {
  it.each([
    [0, "0.00"],
    [1_500_000, "1.50"],
    [10_000, "0.01"],
    [1_234_567, "1.234567"],
    [-12_300_000, "-12.30"],
    [-10_000, "-0.01"],
  ])("%d millionths read %s", (micros, text) => {
    expect(micro_amount_text(micros)).toBe(text);
  });

  it("writes text that parses back to the same millionths", () => {
    fc.assert(
      fc.property(fc.integer({ min: -Number.MAX_SAFE_INTEGER, max: Number.MAX_SAFE_INTEGER }), (micros) => {
        expect(parse_micro_amount(micro_amount_text(micros))).toBe(micros);
      }),
    );
  });

  it("sums amounts that floating point would not add exactly, skipping unreadable ones", () => {
    expect(0.1 + 0.2).not.toBe(0.3);
    expect(sum_amounts(["0.10", "0.20"])).toBe("0.30");
    expect(sum_amounts(["1203.45", 0.05, null, "abc", undefined, "-3.5"])).toBe("1200.00");
    expect(sum_amounts([])).toBe("0.00");
  });
});
