import { useCallback, useEffect, useState } from "react";
import { use_signed_in } from "@/core/use_resource";

/**
 * One list with its own reload counter: an answer for an older load is dropped, and a
 * reload keeps showing the last rows until the new ones arrive.
 */
export function use_list<T>(load: () => Promise<T[]>, failure_text: string, enabled: boolean) {
  const signed_in = use_signed_in() && enabled;
  const [count, set_count] = useState(0);
  const [state, set_state] = useState<{ count: number; rows: T[] | null; error: string | null } | null>(null);
  useEffect(() => {
    if (!signed_in) return;
    let current = true;
    load().then(
      (rows) => current && set_state({ count, rows, error: null }),
      (error: unknown) =>
        current &&
        set_state({
          count,
          rows: null,
          error: error instanceof Error && error.message !== "" ? error.message : failure_text,
        }),
    );
    return () => {
      current = false;
    };
  }, [signed_in, count, load, failure_text]);
  const reload = useCallback(() => set_count((n) => n + 1), []);
  const fresh = state !== null && state.count === count ? state : null;
  const [last, set_last] = useState<T[] | null>(null);
  if (fresh?.rows && fresh.rows !== last) set_last(fresh.rows);
  if (!signed_in && last !== null) set_last(null);
  if (!signed_in) return { rows: null, loading: false, error: null, reload };
  return { rows: fresh?.rows ?? last, loading: fresh === null, error: fresh?.error ?? null, reload };
}
