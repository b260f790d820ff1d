import type { PlatformSummary, PublishPolicyDocument, PublishPolicyRule } from "./types";

export const ANY = "*";

export const CONTENT_TYPE_CHOICES: readonly { value: string; label: string }[] = [
  { value: ANY, label: "不限" },
  { value: "copy", label: "文案" },
  { value: "image_text", label: "图文" },
  { value: "video", label: "视频" },
];

export const RISK_CHOICES: readonly { value: string; label: string }[] = [
  { value: ANY, label: "不限" },
  { value: "low", label: "低" },
  { value: "medium", label: "中" },
  { value: "high", label: "高" },
];

export function policy_label(policy: string): string {
  if (policy === "approval") return "升级为审批单";
  if (policy === "auto") return "一次确认后直发";
  return policy;
}

/** A row as the page edits it; `key` tells rows apart while they are edited. */
export type DraftRow = PublishPolicyRule & { key: string };

export function rows_of(doc: PublishPolicyDocument): DraftRow[] {
  return doc.rules.map((r, i) => ({ ...r, key: r.id ?? `stored-${i}` }));
}

/** A new scenario: every dimension any, escalating to an approval, enabled. */
export function new_row(key: string): DraftRow {
  return { key, platform_code: ANY, content_type: ANY, channel: ANY, account_risk: ANY, policy: "approval", enabled: true };
}

/** A channel as it is saved: trimmed, and empty means any. */
export function saved_channel(channel: string): string {
  const trimmed = channel.trim();
  return trimmed === "" ? ANY : trimmed;
}

function dimensions(row: PublishPolicyRule): string {
  return JSON.stringify([row.platform_code, row.content_type, saved_channel(row.channel), row.account_risk]);
}

/** The keys of rows that share all four dimensions with another row. */
export function duplicate_keys(rows: readonly DraftRow[]): Set<string> {
  const by_dimensions = new Map<string, string[]>();
  for (const row of rows) {
    const d = dimensions(row);
    by_dimensions.set(d, [...(by_dimensions.get(d) ?? []), row.key]);
  }
  const out = new Set<string>();
  for (const keys of by_dimensions.values()) if (keys.length > 1) keys.forEach((k) => out.add(k));
  return out;
}

/** The rows a save sends: stored rows keep their id, channels are trimmed, empty ones any. */
export function rows_to_save(rows: readonly DraftRow[]): PublishPolicyRule[] {
  return rows.map((row) => {
    const out: PublishPolicyRule = {
      platform_code: row.platform_code,
      content_type: row.content_type,
      channel: saved_channel(row.channel),
      account_risk: row.account_risk,
      policy: row.policy,
      enabled: row.enabled,
    };
    if (row.id !== undefined) out.id = row.id;
    return out;
  });
}

/**
 * The platform selector of a row: any, every registered content platform by name, and
 * the row's own code when it is neither (marked unregistered once the list is known).
 */
export function platform_choices(
  platforms: readonly PlatformSummary[] | null,
  code: string,
): { value: string; label: string }[] {
  const content = (platforms ?? [])
    .filter((p) => p.category === "content_platform")
    .sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0));
  const choices = [{ value: ANY, label: "不限" }, ...content.map((p) => ({ value: p.code, label: p.name }))];
  // Without the list nobody knows whether the code is registered.
  if (!choices.some((c) => c.value === code)) {
    choices.push({ value: code, label: platforms === null ? code : `${code}（未登记）` });
  }
  return choices;
}

export function can_save_policies(input: {
  can_write: boolean;
  saving: boolean;
  loaded: boolean;
  edited: boolean;
  duplicates: number;
}): boolean {
  return input.can_write && !input.saving && input.loaded && input.edited && input.duplicates === 0;
}
