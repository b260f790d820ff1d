import { digits_only, is_valid_phone, PHONE_LENGTH } from "@/session/phone";
import type { AdminUser, PermissionModule, Role } from "./types";

export const OWNER_ROLE = "owner";
export const MAX_NAME_CHARS = 64;
export const MAX_DESCRIPTION_CHARS = 255;
export const KEYWORD_DELAY_MS = 300;

const ROLE_CODE_PATTERN = /^[a-z][a-z0-9_]*$/;

export const is_owner = (user: AdminUser) => user.roles.includes(OWNER_ROLE);

export const display_name = (user: AdminUser) => user.nickname || user.phone;

/** The typed phone as the field keeps it: digits only, at most 11. */
export const phone_input = (value: string) => digits_only(value, PHONE_LENGTH);

/** The role code as the field keeps it: no spaces at either end, at most 64 characters. */
export const role_code_input = (value: string) => value.trim().slice(0, MAX_NAME_CHARS);

export const is_valid_role_code = (code: string) => code.length <= MAX_NAME_CHARS && ROLE_CODE_PATTERN.test(code);

// ---- users ---------------------------------------------------------------

export type RowAction = { disabled: boolean; tip: string | null };

/**
 * Whether each row button is usable, and the tooltip that says why not when a rule
 * (not a missing permission) stops it.
 */
export function user_row_actions(user: AdminUser, can_write: boolean, status_running: boolean) {
  const owner = is_owner(user);
  const edit: RowAction = { disabled: !can_write || owner, tip: owner ? "所有者账号不可修改角色" : null };
  const status: RowAction = {
    disabled: !can_write || owner || status_running,
    tip: owner ? "所有者账号不可停用" : null,
  };
  const remove: RowAction = {
    disabled: !can_write || owner || user.is_protected,
    tip: owner ? "所有者账号不可删除" : user.is_protected ? "系统管理员不可删除" : null,
  };
  return { edit, status, remove };
}

export type UserDraft = { phone: string; nickname: string; role_id: string };

export const EMPTY_USER_DRAFT: UserDraft = { phone: "", nickname: "", role_id: "" };

/** The form filled for editing: the first listed role the user holds, or none. */
export function draft_of_user(user: AdminUser, roles: readonly Role[]): UserDraft {
  const held = roles.find((role) => user.roles.includes(role.code));
  return { phone: user.phone, nickname: user.nickname ?? "", role_id: held?.id ?? "" };
}

export function can_submit_user(draft: UserDraft, editing: boolean, can_write: boolean, submitting: boolean): boolean {
  if (!can_write || submitting) return false;
  if (draft.nickname.trim() === "" || [...draft.nickname].length > MAX_NAME_CHARS) return false;
  if (!editing && !is_valid_phone(draft.phone)) return false;
  return draft.role_id !== "";
}

// ---- roles ---------------------------------------------------------------

export type RoleDraft = { code: string; name: string; description: string };

export const EMPTY_ROLE_DRAFT: RoleDraft = { code: "", name: "", description: "" };

export function can_submit_role(draft: RoleDraft, editing: boolean, can_write: boolean, submitting: boolean): boolean {
  if (!can_write || submitting) return false;
  if (draft.name.trim() === "" || [...draft.name].length > MAX_NAME_CHARS) return false;
  if ([...draft.description].length > MAX_DESCRIPTION_CHARS) return false;
  return editing || is_valid_role_code(draft.code);
}

/** The create body: the description goes along only when there is one. */
export function role_create_body(draft: RoleDraft): { code: string; name: string; description?: string } {
  const description = draft.description.trim();
  return description === ""
    ? { code: draft.code, name: draft.name.trim() }
    : { code: draft.code, name: draft.name.trim(), description };
}

// ---- the permission working set -------------------------------------------

export function all_codes(catalogue: readonly PermissionModule[]): string[] {
  return catalogue.flatMap((module) => module.permissions.map((p) => p.code));
}

/** Whether the role holds every code of the catalogue (shown as "全部"). */
export function holds_everything(role: Role, catalogue: readonly PermissionModule[]): boolean {
  const held = new Set(role.permissions);
  const codes = all_codes(catalogue);
  return codes.length > 0 && codes.every((code) => held.has(code));
}

export function toggle_code(set: readonly string[], code: string, on: boolean): string[] {
  if (on) return set.includes(code) ? [...set] : [...set, code];
  return set.filter((c) => c !== code);
}

/** "全选" on adds the module's codes without duplicates; off removes them all. */
export function toggle_module(set: readonly string[], module: PermissionModule, on: boolean): string[] {
  const codes = module.permissions.map((p) => p.code);
  if (on) return [...set, ...codes.filter((code) => !set.includes(code))];
  return set.filter((code) => !codes.includes(code));
}

export function module_fully_selected(set: readonly string[], module: PermissionModule): boolean {
  return module.permissions.length > 0 && module.permissions.every((p) => set.includes(p.code));
}

/** Equal as sets: same size and every code present; order does not matter. */
export function same_codes(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a);
  const right = new Set(b);
  return left.size === right.size && [...left].every((code) => right.has(code));
}
