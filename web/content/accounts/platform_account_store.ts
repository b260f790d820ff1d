import { useEffect } from "react";
import { ApiError, api_request, api_send } from "@/core/api";
import { create_store } from "@/core/store";
import type { PlatformAccount, PlatformOption } from "./types";

export type PlatformAccountStatus = "idle" | "loading" | "ready" | "error";

export type PlatformAccountState = {
  status: PlatformAccountStatus;
  accounts: PlatformAccount[];
  platform_options: PlatformOption[];
  error_message: string | null;
};

const INITIAL: PlatformAccountState = { status: "idle", accounts: [], platform_options: [], error_message: null };

/** The user's platform accounts and the platforms on offer, shared by every view of the page. */
export const platform_account_store = create_store<PlatformAccountState>(INITIAL);

const LOAD_FAILED = "账号列表加载失败";

let in_flight: Promise<void> | null = null;
// Bumped by reset, so a load that started for the previous user never lands.
let generation = 0;

/** Loads both lists once; a load already running is shared rather than repeated. */
export function load_platform_accounts(): Promise<void> {
  if (platform_account_store.get_state().status === "ready") return Promise.resolve();
  if (in_flight) return in_flight;
  const mine = generation;
  platform_account_store.set_state((prev) => ({ ...prev, status: "loading", error_message: null }));
  const run: Promise<void> = (async () => {
    try {
      const [accounts, platform_options] = await Promise.all([
        api_request<PlatformAccount[]>("/accounts"),
        api_request<PlatformOption[]>("/accounts/platforms"),
      ]);
      if (mine !== generation) return;
      platform_account_store.set_state({ status: "ready", accounts, platform_options, error_message: null });
    } catch (error) {
      if (mine !== generation) return;
      const message = error instanceof Error && error.message ? error.message : LOAD_FAILED;
      // The previous lists stay: a failed refresh should not empty the sidebar.
      platform_account_store.set_state((prev) => ({ ...prev, status: "error", error_message: message }));
    }
  })().finally(() => {
    if (in_flight === run) in_flight = null;
  });
  in_flight = run;
  return run;
}

/** Starts over with a fresh load, unless one is already running. */
export function reload_platform_accounts(): Promise<void> {
  if (in_flight) return in_flight;
  platform_account_store.set_state(INITIAL);
  return load_platform_accounts();
}

/** Rechecks every account's health; raises the failure's message. Only `accounts` changes. */
export async function check_platform_account_health(): Promise<void> {
  const result = await api_send<PlatformAccount[]>("/accounts/health", { method: "POST" });
  if (!result.ok) throw new ApiError(result.code, result.message);
  const accounts = result.data ?? [];
  platform_account_store.set_state((prev) => ({ ...prev, accounts }));
}

/** Back to the initial state (signing out). */
export function reset_platform_accounts(): void {
  generation += 1;
  in_flight = null;
  platform_account_store.set_state(INITIAL);
}

export type UsePlatformAccounts = {
  accounts: PlatformAccount[];
  platform_options: PlatformOption[];
  is_loading: boolean;
  error_message: string | null;
  reload: () => Promise<void>;
};

/** Binds a view to the store and starts a load when it mounts. */
export function use_platform_accounts(): UsePlatformAccounts {
  const state = platform_account_store.useStore();
  useEffect(() => {
    void load_platform_accounts();
  }, []);
  return {
    accounts: state.accounts,
    platform_options: state.platform_options,
    is_loading: state.status === "idle" || state.status === "loading",
    error_message: state.status === "error" ? state.error_message : null,
    reload: reload_platform_accounts,
  };
}
