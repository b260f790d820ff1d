import { describe, expect, it, vi, beforeEach } from "vitest";
import { renderHook } from "@testing-library/react";
import { notice_store } from "@/core/notify";
import { NO_ACCESS_TEXT, guard_redirect, use_page_guard } from "./page_guard";

const has_from = (codes: string[]) => (code: string) => codes.includes(code);

describe("guard_redirect", () => {
  it.each([
    ["/admin/users", [], "/dashboard"],
    ["/admin/users", ["user:read"], null],
    ["/admin/event-dictionary", ["event:read"], null],
    ["/admin/event-dictionary", ["skill:read"], "/dashboard"],
    ["/admin/generation", ["prompt:read"], null],
    ["/attribution/codes", ["dashboard:read"], "/dashboard"],
    ["/attribution/codes", ["attribution:read"], null],
    ["/legal/user_agreement", [], null],
    ["/chat/123", [], null],
    ["/accounts", [], null],
    ["/dashboard", [], ""],
  ])("%s with %j -> %j", (path, codes, expected) => {
    expect(guard_redirect(path, has_from(codes))).toBe(expected);
  });
});

describe("use_page_guard", () => {
  beforeEach(() => notice_store.set_state([]));

  it("refuses with a notice and a redirect, and leaves signed-out visitors alone", () => {
    const replace = vi.fn();
    const { rerender } = renderHook((props: Parameters<typeof use_page_guard>[0]) => use_page_guard(props), {
      initialProps: { path: "/admin/users", is_authenticated: false, permissions: [] as string[], replace },
    });
    expect(replace).not.toHaveBeenCalled();
    expect(notice_store.get_state()).toEqual([]);

    rerender({ path: "/admin/users", is_authenticated: true, permissions: [], replace });
    expect(replace).toHaveBeenCalledWith("/dashboard");
    expect(notice_store.get_state().map((notice) => [notice.variant, notice.message])).toEqual([["error", NO_ACCESS_TEXT]]);
  });

  it.each([
    ["without dashboard:read", [] as string[], ["/content", "/dashboard"]],
    ["with dashboard:read", ["dashboard:read"], ["/content", "/dashboard"]],
  ])("refuses once when a user %s is sent on to the dashboard", (_name, permissions, visited) => {
    type Props = Parameters<typeof use_page_guard>[0];
    const paths = ["/content"];
    const replace = (path: string) => void paths.push(path);
    const { rerender } = renderHook((props: Props) => use_page_guard(props), {
      initialProps: { path: "/content", is_authenticated: true, permissions, replace },
    });
    // The router answers a replace with a render at the new path.
    for (let shown = 1; shown < paths.length && shown < 5; shown++) {
      rerender({ path: paths[shown], is_authenticated: true, permissions, replace });
    }
    expect(paths).toEqual(visited);
    expect(notice_store.get_state().map((notice) => notice.message)).toEqual([NO_ACCESS_TEXT]);
    // A later refusal on the dashboard itself is shown again.
    rerender({ path: "/dashboard", is_authenticated: true, permissions: [...permissions], replace });
    expect(notice_store.get_state()).toHaveLength(permissions.length === 0 ? 2 : 1);
  });

  it("shows the notice once on the dashboard itself without redirecting", () => {
    const replace = vi.fn();
    const permissions: string[] = [];
    const { rerender } = renderHook((props: Parameters<typeof use_page_guard>[0]) => use_page_guard(props), {
      initialProps: { path: "/dashboard", is_authenticated: true, permissions, replace },
    });
    rerender({ path: "/dashboard", is_authenticated: true, permissions, replace });
    expect(replace).not.toHaveBeenCalled();
    expect(notice_store.get_state()).toHaveLength(1);
  });
});
