import { session_store, type SessionState } from "./session_store";

export type Permissions = {
  permissions: string[];
  is_authenticated: boolean;
  has: (code: string) => boolean;
  has_any: (codes: readonly string[]) => boolean;
  has_all: (codes: readonly string[]) => boolean;
};

const NO_PERMISSIONS: string[] = [];

/** Exact code membership: no wildcards, no hierarchy, not even for administrators. */
export function permissions_of(state: SessionState): Permissions {
  const list = state.status === "authenticated" ? (state.profile?.permissions ?? NO_PERMISSIONS) : NO_PERMISSIONS;
  const set = new Set(list);
  return {
    permissions: list,
    is_authenticated: state.status === "authenticated",
    has: (code) => set.has(code),
    has_any: (codes) => codes.some((code) => set.has(code)),
    has_all: (codes) => codes.every((code) => set.has(code)),
  };
}

export function use_permissions(): Permissions {
  return permissions_of(session_store.useStore());
}
