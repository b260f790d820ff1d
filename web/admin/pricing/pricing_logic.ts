import { parse_micro_amount } from "@/core/format";

export type BillingItem = "dialogue" | "text" | "image" | "video";
export const BILLING_ITEMS: readonly BillingItem[] = ["dialogue", "text", "image", "video"];
export const BILLING_ITEM_LABELS: Record<BillingItem, string> = {
  dialogue: "对话与编排",
  text: "文本",
  image: "图片",
  video: "视频",
};

export type PriceFields = {
  input_price: string;
  output_price: string;
  cached_input_price: string;
  unit_price: string;
  cost_input_price: string;
  cost_output_price: string;
  cost_cached_input_price: string;
  cost_unit_price: string;
};

export const PRICE_FIELD_NAMES = [
  "input_price",
  "output_price",
  "cached_input_price",
  "unit_price",
  "cost_input_price",
  "cost_output_price",
  "cost_cached_input_price",
  "cost_unit_price",
] as const satisfies readonly (keyof PriceFields)[];

export type PriceVersion = PriceFields & {
  id: string;
  model_code: string;
  billing_item: string;
  version: number;
  effective_from: string;
  status: string;
};

export type PlanCycle = "week" | "month";
export const CYCLE_LABELS: Record<PlanCycle, string> = { week: "周卡", month: "月卡" };

export type Plan = {
  id: string;
  code: string;
  name: string;
  cycle: string;
  price_amount: string;
  grant_amount: string;
  active: boolean;
};

export function billing_item_label(item: string): string {
  return BILLING_ITEM_LABELS[item as BillingItem] ?? item;
}

export function cycle_label(cycle: string): string {
  return CYCLE_LABELS[cycle as PlanCycle] ?? cycle;
}

export function is_token_item(item: string): boolean {
  return item === "dialogue" || item === "text";
}

const AMOUNT_TEXT = /^\d+(\.\d{1,6})?$/;

/** Digits, optionally a point and one to six digits; an empty field counts as "0". */
export function amount_text(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return "0";
  return AMOUNT_TEXT.test(trimmed) ? trimmed : null;
}

function is_zero(text: string): boolean {
  return parse_micro_amount(text) === 0;
}

export type PriceDraft = PriceFields & { model_code: string; billing_item: BillingItem };

export function empty_price_draft(): PriceDraft {
  return {
    model_code: "",
    billing_item: "dialogue",
    input_price: "",
    output_price: "",
    cached_input_price: "",
    unit_price: "",
    cost_input_price: "",
    cost_output_price: "",
    cost_cached_input_price: "",
    cost_unit_price: "",
  };
}

export type PriceRequest = PriceFields & { model_code: string; billing_item: BillingItem };
export type Checked<T> = { ok: true; body: T } | { ok: false; error: string };

/** The save checks in the order the dialog reports them, then the body it sends. */
export function check_price_draft(draft: PriceDraft): Checked<PriceRequest> {
  const model_code = draft.model_code.trim();
  if (model_code === "") return { ok: false, error: "请填写模型编码（通用定价键用 default）" };
  const amounts = {} as PriceFields;
  for (const name of PRICE_FIELD_NAMES) {
    const text = amount_text(draft[name]);
    if (text === null) return { ok: false, error: "单价必须是非负金额（单位：元，最多 6 位小数）" };
    amounts[name] = text;
  }
  const token = is_token_item(draft.billing_item);
  if (token && is_zero(amounts.input_price) && is_zero(amounts.output_price)) {
    return { ok: false, error: "对话 / 文本定价的输入与输出单价不能同时为 0" };
  }
  if (!token && is_zero(amounts.unit_price)) return { ok: false, error: "图片 / 视频定价的单价不能为 0" };
  // The fields of the other kind of item go out as "0", whatever was typed before the
  // item was changed.
  const body: PriceRequest = token
    ? { ...amounts, unit_price: "0", cost_unit_price: "0", model_code, billing_item: draft.billing_item }
    : {
        ...amounts,
        input_price: "0",
        output_price: "0",
        cached_input_price: "0",
        cost_input_price: "0",
        cost_output_price: "0",
        cost_cached_input_price: "0",
        model_code,
        billing_item: draft.billing_item,
      };
  return { ok: true, body };
}

export type PlanDraft = { code: string; name: string; cycle: PlanCycle; price_amount: string; active: boolean };
export type PlanRequest = PlanDraft;

export function empty_plan_draft(): PlanDraft {
  return { code: "", name: "", cycle: "month", price_amount: "", active: true };
}

export function plan_draft_of(plan: Plan): PlanDraft {
  return {
    code: plan.code,
    name: plan.name,
    cycle: plan.cycle === "week" ? "week" : "month",
    price_amount: plan.price_amount,
    active: plan.active,
  };
}

/** The plan price when it is a valid amount above 0, else null. */
export function valid_plan_price(text: string): string | null {
  const trimmed = text.trim();
  if (!AMOUNT_TEXT.test(trimmed)) return null;
  return is_zero(trimmed) ? null : trimmed;
}

export function check_plan_draft(draft: PlanDraft): Checked<PlanRequest> {
  const code = draft.code.trim();
  const name = draft.name.trim();
  if (code === "" || name === "") return { ok: false, error: "请填写套餐编码与名称" };
  const price = valid_plan_price(draft.price_amount);
  if (price === null) return { ok: false, error: "套餐价格必须是大于 0 的金额（元）" };
  return { ok: true, body: { code, name, cycle: draft.cycle, price_amount: price, active: draft.active } };
}
