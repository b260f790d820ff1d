import { describe, expect, it } from "vitest";
import {
  amount_text,
  check_plan_draft,
  check_price_draft,
  empty_plan_draft,
  empty_price_draft,
  valid_plan_price,
  type PriceDraft,
} from "./pricing_logic";

function draft(over: Partial<PriceDraft>): PriceDraft {
  return { ...empty_price_draft(), model_code: "deepseek-flash", ...over };
}

describe("amount_text", () => {
  it.each([
    ["", "0"],
    ["  ", "0"],
    ["0", "0"],
    ["12", "12"],
    [" 0.123456 ", "0.123456"],
    ["0.1234567", null],
    ["1.", null],
    [".5", null],
    ["-1", null],
    ["1e3", null],
    ["1,000", null],
    ["¥5", null],
  ])("%j -> %j", (text, expected) => {
    expect(amount_text(text)).toBe(expected);
  });
});

describe("check_price_draft", () => {
  it.each([
    ["empty model code", draft({ model_code: "  ", input_price: "1" }), "请填写模型编码（通用定价键用 default）"],
    ["seven decimals", draft({ input_price: "0.1234567", output_price: "1" }), "单价必须是非负金额（单位：元，最多 6 位小数）"],
    // Every field is checked, even one the chosen item does not show.
    ["bad hidden cost", draft({ input_price: "1", cost_unit_price: "abc" }), "单价必须是非负金额（单位：元，最多 6 位小数）"],
    ["dialogue both zero", draft({ input_price: "0", output_price: "" }), "对话 / 文本定价的输入与输出单价不能同时为 0"],
    ["text both zero", draft({ billing_item: "text", input_price: "0.000", output_price: "0" }), "对话 / 文本定价的输入与输出单价不能同时为 0"],
    ["image zero unit with cost", draft({ billing_item: "image", unit_price: "0", cost_unit_price: "0.2" }), "图片 / 视频定价的单价不能为 0"],
    ["video empty unit", draft({ billing_item: "video" }), "图片 / 视频定价的单价不能为 0"],
    // The model code is checked first, then the amounts.
    ["order of checks", draft({ model_code: "", input_price: "x" }), "请填写模型编码（通用定价键用 default）"],
  ])("refuses %s", (_name, input, error) => {
    expect(check_price_draft(input)).toEqual({ ok: false, error });
  });

  it("accepts six decimals and sends an empty cache-hit price as 0", () => {
    const result = check_price_draft(draft({ input_price: "0.123456", output_price: "2", cost_input_price: "0.1" }));
    expect(result).toEqual({
      ok: true,
      body: {
        model_code: "deepseek-flash",
        billing_item: "dialogue",
        input_price: "0.123456",
        output_price: "2",
        cached_input_price: "0",
        unit_price: "0",
        cost_input_price: "0.1",
        cost_output_price: "0",
        cost_cached_input_price: "0",
        cost_unit_price: "0",
      },
    });
  });

  it("accepts input 0 with output 2", () => {
    expect(check_price_draft(draft({ input_price: "0", output_price: "2" })).ok).toBe(true);
  });

  it("sends only the unit prices of an image item, the token prices as 0", () => {
    const result = check_price_draft(
      draft({ model_code: " default ", billing_item: "image", input_price: "3", unit_price: "0.27", cost_unit_price: "0.2" }),
    );
    expect(result).toEqual({
      ok: true,
      body: {
        model_code: "default",
        billing_item: "image",
        input_price: "0",
        output_price: "0",
        cached_input_price: "0",
        unit_price: "0.27",
        cost_input_price: "0",
        cost_output_price: "0",
        cost_cached_input_price: "0",
        cost_unit_price: "0.2",
      },
    });
  });
});

describe("plan checks", () => {
  it.each([
    ["", null],
    ["0", null],
    ["0.00", null],
    ["abc", null],
    ["59.001", "59.001"],
    ["59.00", "59.00"],
    ["-5", null],
  ])("plan price %j -> %j", (text, expected) => {
    expect(valid_plan_price(text)).toBe(expected);
  });

  it.each([
    [{ code: "", name: "月卡", price_amount: "59" }, "请填写套餐编码与名称"],
    [{ code: "m", name: "  ", price_amount: "59" }, "请填写套餐编码与名称"],
    [{ code: "m", name: "月卡", price_amount: "0" }, "套餐价格必须是大于 0 的金额（元）"],
    [{ code: "m", name: "月卡", price_amount: "五十" }, "套餐价格必须是大于 0 的金额（元）"],
  ])("refuses %j", (over, error) => {
    expect(check_plan_draft({ ...empty_plan_draft(), ...over })).toEqual({ ok: false, error });
  });

  it("starts a month plan on sale and sends the trimmed fields", () => {
    expect(empty_plan_draft()).toMatchObject({ cycle: "month", active: true });
    expect(check_plan_draft({ code: " month_pro ", name: " 专业月卡 ", cycle: "week", price_amount: " 99 ", active: false })).toEqual({
      ok: true,
      body: { code: "month_pro", name: "专业月卡", cycle: "week", price_amount: "99", active: false },
    });
  });
});
