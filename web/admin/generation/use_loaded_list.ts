import { useCallback, useEffect, useRef, useState } from "react";
import { api_request, api_send } from "@/core/api";
import { notify } from "@/core/notify";

export type LoadedList<T> = {
  data: T | null;
  is_loading: boolean;
  error_message: string | null;
  reload: () => void;
  /** Replaces the loaded value in place (a switch's answer), without reloading. */
  replace: (update: (current: T) => T) => void;
};

/**
 * A silent read kept in local state, so a switch's answer can replace one record. An
 * answer for an older load (or after the view has gone) is dropped.
 */
export function use_loaded_list<T>(path: string, failure_text: string): LoadedList<T> {
  const [state, set_state] = useState<{ data: T | null; is_loading: boolean; error_message: string | null }>({
    data: null,
    is_loading: true,
    error_message: null,
  });
  const [round, set_round] = useState(0);
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    set_state((s) => ({ ...s, is_loading: true, error_message: null }));
    api_request<T>(path, { silent: true }).then(
      (data) => {
        if (latest.current === ticket) set_state({ data, is_loading: false, error_message: null });
      },
      (error: unknown) => {
        if (latest.current !== ticket) return;
        const reason = error instanceof Error && error.message !== "" ? `：${error.message}` : "";
        set_state({ data: null, is_loading: false, error_message: `${failure_text}${reason}` });
      },
    );
    return () => {
      // Unmounting (or a newer load) makes this answer stale.
      if (latest.current === ticket) latest.current++;
    };
  }, [path, failure_text, round]);

  const reload = useCallback(() => set_round((n) => n + 1), []);
  const replace = useCallback(
    (update: (current: T) => T) => set_state((s) => (s.data === null ? s : { ...s, data: update(s.data) })),
    [],
  );
  return { ...state, reload, replace };
}

export type SwitchOptions<Item> = {
  key_of: (item: Item) => string;
  path_of: (item: Item) => string;
  failure_text: string;
  success_text: (updated: Item) => string;
};

/**
 * The on/off switches of a loaded list: one PATCH per item, that item's switch held
 * while it runs, and the service's answer put in place of the old record.
 */
export function use_switches<Item extends { enabled: boolean }, List extends { items: Item[] }>(
  list: LoadedList<List>,
  options: SwitchOptions<Item>,
): { switching: ReadonlySet<string>; toggle: (item: Item, enabled: boolean) => Promise<void> } {
  const [switching, set_switching] = useState<ReadonlySet<string>>(new Set());
  const toggle = async (item: Item, enabled: boolean) => {
    const key = options.key_of(item);
    set_switching((s) => new Set(s).add(key));
    const result = await api_send<Item>(options.path_of(item), { method: "PATCH", body: { enabled } });
    set_switching((s) => {
      const next = new Set(s);
      next.delete(key);
      return next;
    });
    if (!result.ok || !result.data) {
      notify.error(result.message || options.failure_text);
      return;
    }
    const updated = result.data;
    list.replace((current) => ({
      ...current,
      items: current.items.map((i) => (options.key_of(i) === key ? updated : i)),
    }));
    notify.success(options.success_text(updated));
  };
  return { switching, toggle };
}
