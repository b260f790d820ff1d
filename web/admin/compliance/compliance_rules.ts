import type { ComplianceLists, ComplianceRules, IndustryPackSummary } from "./types";

export const KNOWN_SOURCES: readonly { code: string; name: string }[] = [
  { code: "self", name: "自有素材" },
  { code: "licensed", name: "已授权素材" },
  { code: "generated", name: "AI 生成素材" },
];

export const CONTENT_FORMS: readonly { code: string; label: string }[] = [
  { code: "copy", label: "文案" },
  { code: "image_text", label: "图文" },
  { code: "video", label: "视频" },
];

/** Trims every entry, drops empty ones and repeats, keeps the first occurrence's order. */
export function clean_list(values: readonly string[]): string[] {
  const out: string[] = [];
  for (const raw of values) {
    const value = raw.trim();
    if (value !== "" && !out.includes(value)) out.push(value);
  }
  return out;
}

/** A text area's lines, cleaned. */
export function clean_lines(text: string): string[] {
  return clean_list(text.split(/\r\n|\r|\n/));
}

/** Whether two lists hold the same entries, whatever their order and repeats. */
export function same_set(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a);
  const right = new Set(b);
  if (left.size !== right.size) return false;
  for (const v of left) if (!right.has(v)) return false;
  return true;
}

/** What the compliance page edits: the text areas as typed, the ticked lists. */
export type ComplianceDraft = {
  patterns_text: string;
  sources: string[];
  /** Source codes added on the page, shown as checkboxes even when unticked again. */
  added_sources: string[];
  ai_types: string[];
  terms_text: string;
  manual_types: string[];
  manual_industries: string[];
};

export function draft_of(rules: ComplianceRules): ComplianceDraft {
  return {
    patterns_text: rules.ad_law_patterns.join("\n"),
    sources: [...rules.allowed_media_sources],
    added_sources: [],
    ai_types: [...rules.ai_label_required_types],
    terms_text: rules.ai_label_terms.join("\n"),
    manual_types: [...rules.manual_content_types],
    manual_industries: [...rules.manual_industries],
  };
}

/** The six cleaned lists a save sends. */
export function lists_of(draft: ComplianceDraft): ComplianceLists {
  return {
    ad_law_patterns: clean_lines(draft.patterns_text),
    allowed_media_sources: clean_list(draft.sources),
    ai_label_required_types: clean_list(draft.ai_types),
    ai_label_terms: clean_lines(draft.terms_text),
    manual_content_types: clean_list(draft.manual_types),
    manual_industries: clean_list(draft.manual_industries),
  };
}

const LIST_KEYS = [
  "ad_law_patterns",
  "allowed_media_sources",
  "ai_label_required_types",
  "ai_label_terms",
  "manual_content_types",
  "manual_industries",
] as const satisfies readonly (keyof ComplianceLists)[];

/** Whether the draft differs from the stored rules in at least one list, compared as sets. */
export function differs_from(draft: ComplianceDraft, stored: ComplianceRules): boolean {
  const lists = lists_of(draft);
  return LIST_KEYS.some((key) => !same_set(lists[key], stored[key]));
}

export type SaveState = { enabled: boolean; pattern_count: number };

export function compliance_save_state(input: {
  can_write: boolean;
  saving: boolean;
  draft: ComplianceDraft | null;
  stored: ComplianceRules | null;
}): SaveState {
  const { can_write, saving, draft, stored } = input;
  if (stored === null) return { enabled: false, pattern_count: 0 };
  const shown = draft ?? draft_of(stored);
  const lists = lists_of(shown);
  const enabled =
    can_write &&
    !saving &&
    lists.ad_law_patterns.length > 0 &&
    lists.allowed_media_sources.length > 0 &&
    draft !== null &&
    differs_from(draft, stored);
  return { enabled, pattern_count: lists.ad_law_patterns.length };
}

/** The new-source field's "添加": a new trimmed code is ticked at once; empty or listed ones change nothing. */
export function add_source(draft: ComplianceDraft, raw: string): ComplianceDraft {
  const code = raw.trim();
  if (code === "" || draft.sources.includes(code)) return draft;
  return {
    ...draft,
    sources: [...draft.sources, code],
    added_sources: draft.added_sources.includes(code) ? draft.added_sources : [...draft.added_sources, code],
  };
}

export type SourceOption = { code: string; name: string | null };

/** The three known sources first, then every other stored, ticked or added code. */
export function source_options(stored: readonly string[], draft: ComplianceDraft | null): SourceOption[] {
  const extra = clean_list([...stored, ...(draft?.sources ?? []), ...(draft?.added_sources ?? [])]).filter(
    (code) => !KNOWN_SOURCES.some((s) => s.code === code),
  );
  return [...KNOWN_SOURCES, ...extra.map((code) => ({ code, name: null }))];
}

/** The known content forms, then any other value stored or ticked. */
export function content_form_options(...lists: readonly (readonly string[])[]): { code: string; label: string }[] {
  const extra = clean_list(lists.flat()).filter((code) => !CONTENT_FORMS.some((f) => f.code === code));
  return [...CONTENT_FORMS, ...extra.map((code) => ({ code, label: code }))];
}

/** `unregistered`: the pack list was read and has no such code. */
export type IndustryOption = { code: string; name: string | null; unregistered: boolean };

/**
 * Every pack by name, then every stored or ticked code no pack has. Without the pack
 * list (no right to read it, or it failed) only the codes are known.
 */
export function industry_options(
  packs: readonly IndustryPackSummary[] | null,
  codes: readonly string[],
): IndustryOption[] {
  const listed: IndustryOption[] = (packs ?? []).map((p) => ({ code: p.code, name: p.name, unregistered: false }));
  const rest = clean_list(codes)
    .filter((code) => !listed.some((p) => p.code === code))
    .map((code) => ({ code, name: null, unregistered: packs !== null }));
  return [...listed, ...rest];
}

export function toggled(list: readonly string[], code: string, on: boolean): string[] {
  if (on) return list.includes(code) ? [...list] : [...list, code];
  return list.filter((v) => v !== code);
}
