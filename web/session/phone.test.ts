import { describe, expect, it } from "vitest";
import { remaining_seconds } from "./countdown";
import { CODE_LENGTH, PHONE_LENGTH, digits_only, is_valid_code, is_valid_phone } from "./phone";

describe("digit filtering", () => {
  it.each([
    ["138 0000 0001", PHONE_LENGTH, "13800000001"],
    ["138-0000-0001", PHONE_LENGTH, "13800000001"],
    ["138000000019", PHONE_LENGTH, "13800000001"],
    ["+86 138", PHONE_LENGTH, "86138"],
    ["12a3b4", CODE_LENGTH, "1234"],
    ["1234567", CODE_LENGTH, "123456"],
    ["１２３", CODE_LENGTH, ""],
  ])("%j cut to %i -> %j", (input, max, expected) => {
    expect(digits_only(input, max)).toBe(expected);
  });

  it.each([
    ["13800000001", true],
    ["19999999999", true],
    ["12800000001", false],
    ["23800000001", false],
    ["1380000000", false],
  ])("phone %s valid: %s", (phone, valid) => {
    expect(is_valid_phone(phone)).toBe(valid);
  });

  it.each([["123456", true], ["12345", false], ["1234567", false], ["12345a", false]])("code %s valid: %s", (code, valid) => {
    expect(is_valid_code(code)).toBe(valid);
  });
});

describe("remaining_seconds", () => {
  const now = 1_000_000;
  it.each([
    ["no countdown", { phone: "", deadline: 0 }, "13800000001", 0],
    ["full minute", { phone: "13800000001", deadline: now + 60_000 }, "13800000001", 60],
    ["rounds up a partial second", { phone: "13800000001", deadline: now + 59_001 }, "13800000001", 60],
    ["last fraction", { phone: "13800000001", deadline: now + 1 }, "13800000001", 1],
    ["past deadline", { phone: "13800000001", deadline: now - 5_000 }, "13800000001", 0],
    ["other phone typed", { phone: "13800000001", deadline: now + 60_000 }, "13800000002", 0],
    ["deadline 0 for the same phone", { phone: "13800000001", deadline: 0 }, "13800000001", 0],
  ])("%s", (_name, countdown, phone, expected) => {
    expect(remaining_seconds(countdown, phone, now)).toBe(expected);
  });
});
