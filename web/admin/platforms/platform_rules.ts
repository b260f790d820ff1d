import { first_duplicate_key, rows_to_send, type FieldRow } from "../field_list_editor_rules";
import type { CredentialRecord, CredentialStatus, PlatformCategory, PlatformRecord, PresetField } from "./types";

export const CATEGORY_OPTIONS: { value: PlatformCategory; label: string }[] = [
  { value: "content_platform", label: "内容平台" },
  { value: "catch_channel", label: "承接通道" },
  { value: "third_party", label: "第三方" },
];

export function category_label(category: string): string {
  return CATEGORY_OPTIONS.find((c) => c.value === category)?.label ?? category;
}

export const STATUS_OPTIONS: { value: CredentialStatus; label: string }[] = [
  { value: "active", label: "启用" },
  { value: "disabled", label: "已吊销" },
];

// ---- platform dialog ----

export type PlatformForm = { name: string; code: string; category: PlatformCategory; sort_order: string };

export const new_platform_form = (): PlatformForm => ({ name: "", code: "", category: "content_platform", sort_order: "0" });

export const platform_form_of = (p: PlatformRecord): PlatformForm => ({
  name: p.name,
  code: p.code,
  category: p.category,
  sort_order: String(p.sort_order),
});

export const can_save_platform = (form: PlatformForm) => form.name.trim() !== "" && form.code.trim() !== "";

export type PlatformBody = { code: string; name: string; category: PlatformCategory; sort_order: number };

export const ORDER_MESSAGE = "展示顺序需为大于等于 0 的整数";

/** The body to send, or the message that stops the save. */
export function platform_body(form: PlatformForm): { ok: true; body: PlatformBody } | { ok: false; message: string } {
  const text = form.sort_order.trim();
  // Digits only: "1.5", "-1", "1e3" and "" are not an order a person typed as a whole number.
  if (!/^\d+$/.test(text) || !Number.isSafeInteger(Number(text))) return { ok: false, message: ORDER_MESSAGE };
  return {
    ok: true,
    body: { code: form.code.trim(), name: form.name.trim(), category: form.category, sort_order: Number(text) },
  };
}

// ---- credential dialog ----

export type CredentialForm = { name: string; platform_code: string; status: CredentialStatus; fields: FieldRow[] };

export const new_credential_form = (): CredentialForm => ({ name: "", platform_code: "", status: "active", fields: [] });

/** The rows a platform's presets start with: empty, with their secret flags. */
export const preset_rows = (presets: readonly PresetField[]): FieldRow[] =>
  presets.map((p) => ({ key: p.key, value: "", secret: p.secret }));

/** Choosing a platform replaces every row typed so far by its presets. */
export function with_platform(form: CredentialForm, code: string, platforms: readonly PlatformRecord[]): CredentialForm {
  const platform = platforms.find((p) => p.code === code);
  return { ...form, platform_code: code, fields: preset_rows(platform?.credential_fields ?? []) };
}

/**
 * The edit form of a stored credential: its rows (secret values empty, others as
 * stored), then every preset of its platform the stored rows lack, empty.
 */
export function credential_form_of(c: CredentialRecord, platforms: readonly PlatformRecord[]): CredentialForm {
  const stored: FieldRow[] = c.fields.map((f) => ({ key: f.key, value: f.secret ? "" : (f.value ?? ""), secret: f.secret }));
  const presets = platforms.find((p) => p.code === c.platform_code)?.credential_fields ?? [];
  const missing = preset_rows(presets.filter((p) => !c.fields.some((f) => f.key === p.key)));
  return { name: c.name, platform_code: c.platform_code, status: c.status, fields: [...stored, ...missing] };
}

export const can_save_credential = (form: CredentialForm) => form.name.trim() !== "" && form.platform_code !== "";

export type CredentialBody =
  | { platform_code: string; name: string; fields: FieldRow[] }
  | { name: string; fields: FieldRow[]; status: CredentialStatus };

export function credential_body(
  form: CredentialForm,
  is_new: boolean,
): { ok: true; body: CredentialBody } | { ok: false; message: string } {
  const fields = rows_to_send(form.fields);
  if (fields.length === 0) return { ok: false, message: "请至少添加一个字段" };
  const duplicate = first_duplicate_key(fields);
  if (duplicate !== null) return { ok: false, message: `字段重复：${duplicate}` };
  const name = form.name.trim();
  return {
    ok: true,
    body: is_new ? { platform_code: form.platform_code, name, fields } : { name, fields, status: form.status },
  };
}

/** Per preset key, its label and whether it must be filled. */
export function preset_hints(presets: readonly PresetField[]): Record<string, string> {
  return Object.fromEntries(presets.map((p) => [p.key, p.required ? `${p.label}（必填）` : p.label]));
}

export const field_keys_text = (c: CredentialRecord) => (c.fields.length === 0 ? "—" : c.fields.map((f) => f.key).join("、"));
