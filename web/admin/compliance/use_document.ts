import { useCallback, useEffect, useState } from "react";
import { use_signed_in } from "@/core/use_resource";

export type LoadedDocument<T> = {
  /** The last answer; null before the first one, after a failure, or when the service has none. */
  data: T | null;
  /** Whether the latest load answered (with a document or with none) without failing. */
  loaded: boolean;
  loading: boolean;
  error: string | null;
  reload: () => void;
  /** Shows a document the service returned from a save, as if it had just been loaded. */
  replace: (data: T) => void;
};

function message_of(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

/**
 * One document loaded while signed in; an answer for an older load is dropped. Nothing
 * of it outlives signing out.
 */
export function use_document<T>(load: () => Promise<T | null>, failure_text: string): LoadedDocument<T> {
  const signed_in = use_signed_in();
  const [count, set_count] = useState(0);
  const [state, set_state] = useState<{ count: number; data: T | null; error: string | null } | null>(null);
  useEffect(() => {
    if (!signed_in) return;
    let current = true;
    load().then(
      (data) => current && set_state({ count, data: data ?? null, error: null }),
      (error: unknown) => current && set_state({ count, data: null, error: message_of(error, failure_text) }),
    );
    return () => {
      current = false;
    };
  }, [signed_in, count, load, failure_text]);
  const reload = useCallback(() => set_count((n) => n + 1), []);
  const replace = useCallback((data: T) => set_state({ count, data, error: null }), [count]);
  if (!signed_in) return { data: null, loaded: false, loading: false, error: null, reload, replace };
  const fresh = state !== null && state.count === count ? state : null;
  return {
    data: fresh?.data ?? null,
    loaded: fresh !== null && fresh.error === null,
    loading: fresh === null,
    error: fresh?.error ?? null,
    reload,
    replace,
  };
}
