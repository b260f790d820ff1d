import type { BadgeVariant } from "@/core/ui/badge";
import type { PresetBody } from "./industry_api";
import type { AdapterCategory, EventDefinition, IndustryPack, RequiredAdapter } from "./types";

export const CATEGORY_LABELS: Record<AdapterCategory, string> = {
  content_platform: "内容平台",
  catch_channel: "承接通道",
};

export const category_label = (category: string) => CATEGORY_LABELS[category as AdapterCategory] ?? category;

/** "a / b / c", or "—" for an empty list. */
export const list_text = (items: readonly string[]) => (items.length === 0 ? "—" : items.join(" / "));

export function adapter_badge(adapter: RequiredAdapter): { text: string; variant: BadgeVariant } {
  const usable = adapter.registered && adapter.missing_capabilities.length === 0;
  const text = `${category_label(adapter.category)}·${adapter.key}`;
  return usable ? { text, variant: "success" } : { text: `${text}（缺失）`, variant: "warning" };
}

/** What a pack's controls allow, given the account's right and whether a change of it runs. */
export function pack_controls(pack: IndustryPack, can_write: boolean, busy: boolean) {
  const has_previous = pack.previous_version !== null;
  const rollout_usable = can_write && pack.status === "enabled" && has_previous && !busy;
  return {
    // Switching off is always possible; switching on only once every adapter is there.
    switch_disabled: !can_write || busy || (pack.status === "disabled" && !pack.is_ready),
    rollout_usable,
    can_save_rollout: (value: number) => rollout_usable && value !== pack.rollout_percent,
    can_roll_back: can_write && has_previous && !busy,
    can_edit: can_write && !busy,
  };
}

// ---- preset form ----

export type PresetForm = {
  name: string;
  description: string;
  content_forms: string;
  catch_channels: string;
  attribution_focus: string;
  compliance_focus: string;
  core_metrics: string;
  window: string;
};

export type PresetField = keyof PresetForm;
export type PresetErrors = Partial<Record<PresetField, string>>;

export function preset_form_of(pack: IndustryPack): PresetForm {
  return {
    name: pack.name,
    description: pack.description,
    content_forms: pack.content_forms.join("\n"),
    catch_channels: pack.catch_channels.join("\n"),
    attribution_focus: pack.attribution_focus,
    compliance_focus: pack.compliance_focus.join("\n"),
    core_metrics: pack.core_metrics.join("\n"),
    window: String(pack.attribution_window_days),
  };
}

/** One item per line: each trimmed, blank lines and repeats dropped, first occurrence kept in order. */
export function clean_lines(text: string): string[] {
  const out: string[] = [];
  for (const line of text.split(/\r?\n|\r/)) {
    const item = line.trim();
    if (item !== "" && !out.includes(item)) out.push(item);
  }
  return out;
}

/** A window of whole days from 1 to 365, digits only once trimmed; null otherwise. */
export function parse_window(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const days = Number(trimmed);
  return days >= 1 && days <= 365 ? days : null;
}

export type PresetCheck = { ok: true; body: PresetBody } | { ok: false; errors: PresetErrors };

export function check_preset(form: PresetForm, pack: IndustryPack): PresetCheck {
  const errors: PresetErrors = {};
  const name = form.name.trim();
  const description = form.description.trim();
  const attribution_focus = form.attribution_focus.trim();
  const days = parse_window(form.window);
  if (name === "") errors.name = "名称不能为空";
  if (description === "") errors.description = "描述不能为空";
  if (attribution_focus === "") errors.attribution_focus = "归因重点不能为空";
  if (days === null) errors.window = "统计窗口需为 1–365 的整数天";
  if (Object.keys(errors).length > 0 || days === null) return { ok: false, errors };
  return {
    ok: true,
    body: {
      name,
      description,
      content_forms: clean_lines(form.content_forms),
      catch_channels: clean_lines(form.catch_channels),
      attribution_focus,
      compliance_focus: clean_lines(form.compliance_focus),
      core_metrics: clean_lines(form.core_metrics),
      attribution_window_days: days,
      // Adapters come from the platform registry; the preset carries them through untouched.
      required_adapters: pack.required_adapters.map((a) => ({ category: a.category, key: a.key })),
    },
  };
}

// ---- event dictionary ----

export function split_events(events: readonly EventDefinition[]) {
  return {
    base: events.filter((e) => e.category === "base"),
    industry: events.filter((e) => e.category === "industry"),
  };
}

export const versions_text = (versions: readonly number[]) =>
  versions.length === 0 ? "—" : versions.map((v) => `v${v}`).join(" / ");
