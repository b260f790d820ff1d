import type { RoleCapability } from "@/agent/colleagues/types";

export const MAX_DISPLAY_NAME_CHARS = 16;

/** Counted as people count characters, so a name of 16 Chinese characters fits. */
function char_count(text: string): number {
  return [...text].length;
}

/**
 * Whether "保存显示名" may be pressed: with the right, when nothing is on its way, and
 * for a trimmed name that is not empty, not too long and not the current one.
 */
export function can_save_display_name(
  draft: string,
  current: string,
  state: { can_write: boolean; busy: boolean },
): boolean {
  if (!state.can_write || state.busy) return false;
  const name = draft.trim();
  return name !== "" && char_count(name) <= MAX_DISPLAY_NAME_CHARS && name !== current;
}

/** "{display_name}（{code}）" for each entry, joined by " · ". */
export function capability_list_text(list: readonly RoleCapability[]): string {
  return list.map((entry) => `${entry.display_name}（${entry.code}）`).join(" · ");
}

export function switch_notice(enabled: boolean): string {
  return enabled ? "已启用，后续可派活" : "已停用，后续不再派活";
}

/** The focus key of a role's persona prompt. */
export function persona_key(role_code: string): string {
  return `persona.${role_code}`;
}
