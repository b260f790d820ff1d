// The catch page's rules that decide what is sent: public paths, scan limits, landing
// page configs and what a lead save changes. Kept apart from the views so each rule
// can be checked on its own.
import type { CatalogEntry, Lead, LeadStatus } from "./types";

export const SLUG_RULE_TEXT = "公开路径只能用 2–64 位小写字母、数字或连字符";
const SLUG_PATTERN = /^[a-z0-9][a-z0-9-]{1,63}$/;

/** The public path as it will be saved (trimmed, lower case), or null when it breaks the rule. */
export function normalise_slug(text: string): string | null {
  const slug = text.trim().toLowerCase();
  return SLUG_PATTERN.test(slug) ? slug : null;
}

/** A scan limit typed by a person: the leading whole number, 0 for anything else. */
export function parse_limit(text: string): number {
  const value = Number.parseInt(text.trim(), 10);
  return Number.isFinite(value) && value >= 0 ? value : 0;
}

export type Variant = { key: "a" | "b"; name: string; weight: number };

export type LandingForm = {
  template: string;
  fields: string[];
  sms_required: boolean;
  content_id: string;
  ab_enabled: boolean;
  a_name: string;
  a_weight: string;
  b_name: string;
  b_weight: string;
};

const DEFAULT_VARIANT: Variant = { key: "a", name: "A 版", weight: 100 };
const DEFAULT_B: Variant = { key: "b", name: "B 版", weight: 50 };

function is_record(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function strings_of(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === "string") : [];
}

function variants_of(value: unknown): Variant[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((v): Variant[] => {
    if (!is_record(v)) return [];
    const { key, name, weight } = v;
    if ((key !== "a" && key !== "b") || typeof name !== "string" || typeof weight !== "number" || !Number.isFinite(weight)) {
      return [];
    }
    return [{ key, name, weight }];
  });
}

/** A landing page config read into the editor, each key with its default when absent or malformed. */
export function read_landing_config(config: Record<string, unknown>): LandingForm {
  const variants = variants_of(config.variants);
  const list = variants.length > 0 ? variants : [DEFAULT_VARIANT];
  const a = list.find((v) => v.key === "a") ?? list[0];
  const b = list.find((v) => v.key === "b");
  const shown_b = b ?? DEFAULT_B;
  return {
    template: typeof config.template === "string" ? config.template : "simple_form",
    fields: strings_of(config.fields),
    sms_required: typeof config.sms_required === "boolean" ? config.sms_required : true,
    content_id: typeof config.content_id === "string" ? config.content_id : "",
    ab_enabled: b !== undefined,
    a_name: a.name,
    a_weight: String(a.weight),
    b_name: shown_b.name,
    b_weight: String(shown_b.weight),
  };
}

const WEIGHT_PATTERN = /^\d+$/;

function weight_of(text: string): number | null {
  const t = text.trim();
  if (!WEIGHT_PATTERN.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 100 ? n : null;
}

export type Built<T> = { ok: true; value: T } | { ok: false; message: string };

/**
 * The config the editor saves, or the first check that fails. Channel and tags are not
 * edited here, so they are carried over from the current config when it has them.
 */
export function build_landing_config(form: LandingForm, current: Record<string, unknown>): Built<Record<string, unknown>> {
  let variants: Variant[] = [DEFAULT_VARIANT];
  if (form.ab_enabled) {
    const a_name = form.a_name.trim();
    const b_name = form.b_name.trim();
    if (a_name === "" || b_name === "") return { ok: false, message: "开启 A/B 时两个版本都必须填写名称" };
    const a_weight = weight_of(form.a_weight);
    const b_weight = weight_of(form.b_weight);
    if (a_weight === null || b_weight === null) return { ok: false, message: "A/B 权重必须是 1–100 的整数" };
    variants = [
      { key: "a", name: a_name, weight: a_weight },
      { key: "b", name: b_name, weight: b_weight },
    ];
  }
  const config: Record<string, unknown> = {
    template: form.template,
    fields: form.fields,
    sms_required: form.sms_required,
    variants,
  };
  if (typeof current.channel === "string" && current.channel !== "") config.channel = current.channel;
  const tags = strings_of(current.tags);
  if (tags.length > 0) config.tags = tags;
  const content_id = form.content_id.trim();
  if (content_id !== "") config.content_id = content_id;
  return { ok: true, value: config };
}

/** The field keys after ticking or unticking one: ticking appends, unticking removes. */
export function toggle_field(fields: readonly string[], key: string, on: boolean): string[] {
  if (on) return fields.includes(key) ? [...fields] : [...fields, key];
  return fields.filter((f) => f !== key);
}

/** The labels of a landing page's fields, each from the catalog or its key. */
export function field_labels(fields: readonly string[], catalog: readonly CatalogEntry[] | null): string {
  if (fields.length === 0) return "—";
  return fields.map((key) => catalog?.find((f) => f.key === key)?.label ?? key).join("、");
}

export type LeadDraft = { status: LeadStatus; assigned_to: string; unsubscribed: boolean };

export function draft_of(lead: Lead): LeadDraft {
  return { status: lead.status, assigned_to: lead.assigned_to ?? "", unsubscribed: lead.unsubscribed_at !== null };
}

export type LeadPatch = { status?: LeadStatus; assigned_to?: string; unsubscribed?: boolean };

/** Only what the person changed; an empty object means there is nothing to save. */
export function lead_changes(lead: Lead, draft: LeadDraft): LeadPatch {
  const patch: LeadPatch = {};
  if (draft.status !== lead.status) patch.status = draft.status;
  const owner = draft.assigned_to.trim();
  if (owner !== (lead.assigned_to ?? "").trim()) patch.assigned_to = owner;
  if (draft.unsubscribed !== (lead.unsubscribed_at !== null)) patch.unsubscribed = draft.unsubscribed;
  return patch;
}

export type QrForm = {
  name: string;
  slug: string;
  code: string;
  target1: string;
  limit1: string;
  target2: string;
  limit2: string;
  fallback: string;
};

export const EMPTY_QR_FORM: QrForm = {
  name: "",
  slug: "",
  code: "",
  target1: "",
  limit1: "0",
  target2: "",
  limit2: "0",
  fallback: "",
};

export type NewAsset = { type: "landing_page" | "qr_code"; name: string; slug: string; config: Record<string, unknown> };

/** The new live QR code to send, or the first check that fails. */
export function build_qr_asset(form: QrForm): Built<NewAsset> {
  const name = form.name.trim();
  if (name === "") return { ok: false, message: "请填写活码名称" };
  const slug = normalise_slug(form.slug);
  if (slug === null) return { ok: false, message: SLUG_RULE_TEXT };
  const code = form.code.trim();
  if (code === "") return { ok: false, message: "请填写归因短码（扫码才可归因到内容）" };
  const first = form.target1.trim();
  if (first === "") return { ok: false, message: "请填写至少一个目标链接" };
  const targets = [{ url: first, limit: parse_limit(form.limit1) }];
  const second = form.target2.trim();
  if (second !== "") targets.push({ url: second, limit: parse_limit(form.limit2) });
  const config: Record<string, unknown> = { code, targets };
  const fallback = form.fallback.trim();
  if (fallback !== "") config.fallback_url = fallback;
  return { ok: true, value: { type: "qr_code", name, slug, config } };
}

/** The new landing page to send, or the first check that fails. */
export function build_landing_asset(name_text: string, slug_text: string, content_id_text: string): Built<NewAsset> {
  const name = name_text.trim();
  if (name === "") return { ok: false, message: "请填写资产名称" };
  const slug = normalise_slug(slug_text);
  if (slug === null) return { ok: false, message: SLUG_RULE_TEXT };
  const content_id = content_id_text.trim();
  return { ok: true, value: { type: "landing_page", name, slug, config: content_id === "" ? {} : { content_id } } };
}

/** The customer column: the name, else the first 12 characters of the customer identifier. */
export function customer_text(lead: Pick<Lead, "name" | "customer_id">): string {
  if (lead.name !== null && lead.name !== "") return lead.name;
  return Array.from(lead.customer_id).slice(0, 12).join("");
}
