import { useEffect, useRef } from "react";
import { notify } from "@/core/notify";
import { find_current_nav_item, is_item_allowed } from "./nav";

export const NO_ACCESS_TEXT = "没有访问该页面的权限";

/** Where the guard sends the user for `path`, or null to let the page open. */
export function guard_redirect(path: string, has: (code: string) => boolean): string | null {
  const item = find_current_nav_item(path);
  if (!item || is_item_allowed(item, has)) return null;
  // Already on the dashboard: the notice is enough, redirecting again would loop.
  return path === "/dashboard" ? "" : "/dashboard";
}

/**
 * Refuses pages the signed-in user may not open. Runs on every path or
 * permission change, and only while authenticated (a signed-out visitor sees
 * the pages' own sign-in prompts instead).
 */
export function use_page_guard(options: {
  path: string;
  is_authenticated: boolean;
  permissions: readonly string[];
  replace: (path: string) => void;
}): void {
  const { path, is_authenticated, permissions, replace } = options;
  // Where the guard itself last sent the user: arriving there after a refusal
  // must not refuse a second time (the dashboard may be closed to them too).
  const sent_to = useRef<string | null>(null);
  useEffect(() => {
    const arrived = sent_to.current === path;
    if (arrived) sent_to.current = null;
    if (!is_authenticated) return;
    const set = new Set(permissions);
    const target = guard_redirect(path, (code) => set.has(code));
    if (target === null) return;
    if (!arrived) notify.error(NO_ACCESS_TEXT);
    if (target) {
      sent_to.current = target;
      replace(target);
    }
  }, [path, is_authenticated, permissions, replace]);
}
