import { useCallback, useEffect, useRef, useState } from "react";
import type { ApiResult } from "@/core/api";
import { notify } from "@/core/notify";
import { use_session_user } from "@/core/use_resource";
import { fetch_strategy_lists } from "./strategy_api";
import type { StrategyLists } from "./types";

export const EMPTY_LISTS: StrategyLists = { weights: [], ab_tests: [], suggestions: [], content_options: [] };

const LOAD_FAILED_TEXT = "策略数据加载失败";

export type StrategyLoad = { lists: StrategyLists; error_message: string | null };

/** All four lists, or none of them and the reason. */
export async function load_strategy(fetch_lists: () => Promise<StrategyLists> = fetch_strategy_lists): Promise<StrategyLoad> {
  try {
    return { lists: await fetch_lists(), error_message: null };
  } catch (error) {
    const message = error instanceof Error && error.message !== "" ? error.message : LOAD_FAILED_TEXT;
    return { lists: EMPTY_LISTS, error_message: message };
  }
}

export type StrategyState = StrategyLoad & {
  loading: boolean;
  reload: () => Promise<void>;
  /** The key of the action being sent, or null; every action button waits for it. */
  running: string | null;
  /** Sends one change; on success shows `success` and reloads, else shows the service's message. */
  run: <T>(key: string, send: () => Promise<ApiResult<T>>, success: string) => Promise<boolean>;
};

export function use_strategy(load: () => Promise<StrategyLoad> = load_strategy): StrategyState {
  const user = use_session_user();
  const [state, set_state] = useState<{ user: string | null; load: StrategyLoad | null }>({ user, load: null });
  const [running, set_running] = useState<string | null>(null);
  const running_ref = useRef<string | null>(null);
  const latest = useRef(0);
  const mounted = useRef(true);

  const reload = useCallback(async () => {
    if (user === null) return;
    const ticket = ++latest.current;
    const result = await load();
    // Only the newest load may replace the lists, so a slow answer never undoes a later one.
    if (mounted.current && ticket === latest.current) set_state({ user, load: result });
  }, [user, load]);

  useEffect(() => {
    mounted.current = true;
    void reload();
    return () => {
      mounted.current = false;
      latest.current += 1;
    };
  }, [reload]);

  const run = useCallback(
    async <T,>(key: string, send: () => Promise<ApiResult<T>>, success: string): Promise<boolean> => {
      if (running_ref.current !== null) return false;
      running_ref.current = key;
      set_running(key);
      let result: ApiResult<T>;
      try {
        result = await send();
      } finally {
        running_ref.current = null;
        if (mounted.current) set_running(null);
      }
      if (!result.ok) {
        notify.error(result.message);
        return false;
      }
      notify.success(success);
      await reload();
      return true;
    },
    [reload],
  );

  const fresh = state.user === user ? state.load : null;
  return {
    lists: fresh?.lists ?? EMPTY_LISTS,
    error_message: fresh?.error_message ?? null,
    loading: user !== null && fresh === null,
    reload,
    running,
    run,
  };
}
