import { useCallback, useEffect, useRef, useState } from "react";
import { open_external, rejection_text } from "@/core/bridge";
import { notify } from "@/core/notify";
import { fetch_authorizers, request_authorization_address } from "./authorization";
import { authorized_notice, find_new_authorizer, snapshot_of, type AuthorizerSnapshot } from "./rules";
import type { AuthProvider } from "./types";

export const POLL_INTERVAL_MS = 3000;
const OPEN_FAILED = "无法打开系统浏览器，请检查默认浏览器设置";

export type AuthorizationView = {
  is_requesting: boolean;
  error_message: string | null;
  url: string | null;
  seconds_left: number;
  is_expired: boolean;
  refresh: () => void;
};

/**
 * One authorisation dialog's life while it is open: a snapshot of the authoriser
 * list, a fresh address (opened in the system browser for Zhihu and X), the
 * validity countdown, and a silent poll every 3 s for an authoriser that is new
 * against the snapshot. `on_authorized` runs once, when one shows up.
 */
export function use_authorization(provider: AuthProvider, open: boolean, on_authorized: () => void): AuthorizationView {
  const [is_requesting, set_requesting] = useState(false);
  const [error_message, set_error] = useState<string | null>(null);
  const [url, set_url] = useState<string | null>(null);
  const [seconds_left, set_seconds_left] = useState(0);
  const deadline = useRef(0);
  const [snapshot, set_snapshot] = useState<AuthorizerSnapshot | null>(null);
  const [round, set_round] = useState(0);
  const last_opened = useRef<string | null>(null);
  const on_authorized_ref = useRef(on_authorized);
  on_authorized_ref.current = on_authorized;

  // Each opening and each refresh: snapshot first, then the address.
  useEffect(() => {
    if (!open) return;
    let alive = true;
    set_requesting(true);
    set_error(null);
    set_snapshot(null);
    void (async () => {
      const taken = await fetch_authorizers(provider).then(snapshot_of, () => snapshot_of([]));
      if (!alive) return;
      set_snapshot(taken);
      const result = await request_authorization_address(provider);
      if (!alive) return;
      if (!result.ok || !result.data) {
        set_error(result.message);
        set_requesting(false);
        return;
      }
      const address = result.data;
      set_url(address.url);
      const seconds = Math.max(0, Math.floor(address.expires_in));
      deadline.current = Date.now() + seconds * 1000;
      set_seconds_left(seconds);
      set_requesting(false);
      if (provider !== "wechat" && address.url !== last_opened.current) {
        last_opened.current = address.url;
        try {
          await open_external(address.url);
        } catch (error) {
          if (alive) set_error(rejection_text(error) || OPEN_FAILED);
        }
      }
    })();
    return () => {
      alive = false;
    };
  }, [open, provider, round]);

  const counting = open && url !== null && seconds_left > 0;
  useEffect(() => {
    if (!counting) return;
    // Read against the deadline, so a late or throttled tick never stretches the validity.
    const timer = setInterval(
      () => set_seconds_left(Math.max(0, Math.ceil((deadline.current - Date.now()) / 1000))),
      1000,
    );
    return () => clearInterval(timer);
  }, [counting]);

  useEffect(() => {
    if (!open || snapshot === null) return;
    let alive = true;
    const timer = setInterval(() => {
      fetch_authorizers(provider).then(
        (list) => {
          if (!alive) return;
          const found = find_new_authorizer(snapshot, list);
          if (!found) return;
          alive = false;
          clearInterval(timer);
          notify.success(authorized_notice(provider, found));
          on_authorized_ref.current();
        },
        () => {
          // A failed read during the watch is ignored; the next tick tries again.
        },
      );
    }, POLL_INTERVAL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [open, provider, snapshot]);

  // A closed dialog starts from nothing when it opens again.
  useEffect(() => {
    if (open) return;
    set_url(null);
    set_seconds_left(0);
    set_error(null);
    last_opened.current = null;
  }, [open]);

  const refresh = useCallback(() => set_round((n) => n + 1), []);
  return {
    is_requesting,
    error_message,
    url,
    seconds_left,
    is_expired: url !== null && seconds_left === 0,
    refresh,
  };
}
