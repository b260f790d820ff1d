import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { api_request, read_session_user, subscribe_session_gate, type Paged } from "./api";

/** The signed-in user's key (null when signed out), as told by the session code's gate. */
export function use_session_user(): string | null {
  return useSyncExternalStore(subscribe_session_gate, read_session_user, read_session_user);
}

/** Whether the user is signed in, as told by the session code's gate. */
export function use_signed_in(): boolean {
  return use_session_user() !== null;
}

/**
 * Forgets a kept answer as soon as the signed-in user changes (signing out included),
 * so nothing of the previous user lingers in a view that stays mounted.
 */
function use_answer_of_user<A>(user: string | null): [A | null, (answer: A) => void] {
  const [kept, set_kept] = useState<{ user: string | null; answer: A | null }>({ user, answer: null });
  if (kept.user !== user) set_kept({ user, answer: null });
  const keep = useCallback((answer: A) => set_kept({ user, answer }), [user]);
  return [kept.user === user ? kept.answer : null, keep];
}

function message_of(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message !== "") return error.message;
  return fallback;
}

type Answer<T> = { key: string; data: T | null; error_message: string | null };

export type Resource<T> = {
  data: T | null;
  is_loading: boolean;
  error_message: string | null;
  reload: () => void;
};

/** Loads one path while signed in; answers for an older user, path or reload are dropped. */
export function use_resource<T>(path: string): Resource<T> {
  const user = use_session_user();
  const signed_in = user !== null;
  const [reload_count, set_reload_count] = useState(0);
  const [answer, set_answer] = use_answer_of_user<Answer<T>>(user);
  const key = JSON.stringify([user, reload_count, path]);

  useEffect(() => {
    if (!signed_in) return;
    let current = true;
    api_request<T>(path).then(
      (data) => {
        if (current) set_answer({ key, data, error_message: null });
      },
      (error: unknown) => {
        if (current) set_answer({ key, data: null, error_message: message_of(error, "数据加载失败") });
      },
    );
    return () => {
      current = false;
    };
  }, [signed_in, key, path, set_answer]);

  const reload = useCallback(() => set_reload_count((n) => n + 1), []);

  if (!signed_in) return { data: null, is_loading: false, error_message: null, reload };
  const fresh = answer !== null && answer.key === key;
  return {
    data: fresh ? answer.data : null,
    is_loading: !fresh,
    error_message: fresh ? answer.error_message : null,
    reload,
  };
}

export type PagedList<T> = {
  items: T[];
  total: number;
  page: number;
  page_size: number;
  total_pages: number;
  is_loading: boolean;
  error_message: string | null;
  set_page: (page: number) => void;
  set_page_size: (page_size: number) => void;
  reload: () => void;
};

type PageAnswer<T> = { key: string; items: T[]; total: number; error_message: string | null };

const NO_ITEMS: never[] = [];

/** A paged list: every change of page, size, filter or reload loads afresh. */
export function use_paged_list<T>(
  fetch_page: (page: number, page_size: number) => Promise<Paged<T>>,
  options: { filter_key?: string; page_size?: number } = {},
): PagedList<T> {
  const user = use_session_user();
  const signed_in = user !== null;
  const filter_key = options.filter_key ?? "";
  const [page, set_page] = useState(1);
  const [page_size, set_page_size] = useState(options.page_size ?? 20);
  const [reload_count, set_reload_count] = useState(0);
  const [answer, set_answer] = use_answer_of_user<PageAnswer<T>>(user);
  // Another person starts on the first page; the same person back after a profile
  // reload (which passes through signed out) keeps theirs.
  const [page_owner, set_page_owner] = useState(user);
  if (user !== null && user !== page_owner) {
    set_page_owner(user);
    if (page_owner !== null) set_page(1);
  }
  // The caller usually passes a fresh closure each render; only the key decides a load.
  const fetch_ref = useRef(fetch_page);
  fetch_ref.current = fetch_page;
  const key = JSON.stringify([user, page, page_size, filter_key, reload_count]);

  useEffect(() => {
    if (!signed_in) return;
    let current = true;
    Promise.resolve()
      .then(() => fetch_ref.current(page, page_size))
      .then(
        (result) => {
          if (!current) return;
          set_answer({
            key,
            items: Array.isArray(result?.items) ? result.items : [],
            total: typeof result?.total === "number" ? result.total : 0,
            error_message: null,
          });
        },
        (error: unknown) => {
          if (current) set_answer({ key, items: [], total: 0, error_message: message_of(error, "列表加载失败") });
        },
      );
    return () => {
      current = false;
    };
  }, [signed_in, key, page, page_size, set_answer]);

  const reload = useCallback(() => set_reload_count((n) => n + 1), []);
  const fresh = signed_in && answer !== null && answer.key === key;
  const total = fresh ? answer.total : 0;
  return {
    items: fresh ? answer.items : NO_ITEMS,
    total,
    page,
    page_size,
    total_pages: total === 0 ? 1 : Math.ceil(total / page_size),
    is_loading: signed_in && !fresh,
    error_message: fresh ? answer.error_message : null,
    set_page,
    set_page_size,
    reload,
  };
}
