import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { reset_api_client_for_tests, set_session_gate, type Paged } from "./api";
import { notice_store } from "./notify";
import { create_store } from "./store";
import { reset_token_cache_for_tests } from "./token_cache";
import { install_fake_shell, remove_fake_shell } from "./test_shell";
import { use_paged_list, use_resource } from "./use_resource";

type Deferred<T> = { promise: Promise<T>; resolve: (v: T) => void; reject: (e: unknown) => void };
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// The gate names who is signed in; null means nobody.
const USER_A = "id:a";
const gate_user = create_store<string | null>(USER_A);
const signed_in = {
  set_state: (on: boolean) => gate_user.set_state(on ? USER_A : null),
};
const pending = new Map<string, Deferred<Response>[]>();
const fetch_mock = vi.fn((url: string) => {
  const d = deferred<Response>();
  const path = new URL(url).pathname.replace("/api/v1", "");
  pending.set(path, [...(pending.get(path) ?? []), d]);
  return d.promise;
});

function reply(path: string, data: unknown, index = 0) {
  const d = pending.get(path)?.[index];
  if (!d) throw new Error(`no request for ${path}`);
  d.resolve(new Response(JSON.stringify({ code: 0, message: "", data })));
}

beforeEach(() => {
  pending.clear();
  fetch_mock.mockClear();
  vi.stubGlobal("fetch", fetch_mock);
  install_fake_shell({ load_token: () => "t" });
  reset_token_cache_for_tests();
  reset_api_client_for_tests();
  notice_store.set_state([]);
  gate_user.set_state(USER_A);
  set_session_gate({ get: gate_user.get_state, subscribe: gate_user.subscribe });
});
afterEach(() => {
  set_session_gate(null);
  vi.unstubAllGlobals();
  remove_fake_shell();
});

describe("use_resource", () => {
  it("shows only the answer for the current path, dropping a late one for an older path", async () => {
    const { result, rerender } = renderHook(({ path }) => use_resource<string>(path), {
      initialProps: { path: "/a" },
    });
    expect(result.current).toMatchObject({ data: null, is_loading: true, error_message: null });
    await waitFor(() => expect(pending.has("/a")).toBe(true));

    rerender({ path: "/b" });
    await waitFor(() => expect(pending.has("/b")).toBe(true));
    await act(async () => reply("/b", "B"));
    expect(result.current).toMatchObject({ data: "B", is_loading: false });
    await act(async () => reply("/a", "A"));
    expect(result.current.data).toBe("B");
  });

  it("reload loads again and an older reload's answer is dropped", async () => {
    const { result } = renderHook(() => use_resource<number>("/n"));
    await waitFor(() => expect(pending.get("/n")).toHaveLength(1));
    act(() => result.current.reload());
    await waitFor(() => expect(pending.get("/n")).toHaveLength(2));
    expect(result.current.is_loading).toBe(true);
    await act(async () => reply("/n", 2, 1));
    await act(async () => reply("/n", 1, 0));
    expect(result.current).toMatchObject({ data: 2, is_loading: false });
  });

  it("reports the failure's message", async () => {
    const { result } = renderHook(() => use_resource("/bad"));
    await waitFor(() => expect(pending.has("/bad")).toBe(true));
    await act(async () =>
      pending.get("/bad")![0].resolve(new Response(JSON.stringify({ code: 4, message: "没有这条记录" }))),
    );
    expect(result.current).toMatchObject({ data: null, is_loading: false, error_message: "没有这条记录" });
  });

  it("sends nothing while signed out", async () => {
    signed_in.set_state(false);
    const { result } = renderHook(() => use_resource("/a"));
    expect(result.current).toMatchObject({ data: null, is_loading: false });
    await new Promise((r) => setTimeout(r, 10));
    expect(fetch_mock).not.toHaveBeenCalled();
    act(() => signed_in.set_state(true));
    await waitFor(() => expect(fetch_mock).toHaveBeenCalledTimes(1));
  });
});

describe("a change of the signed-in user", () => {
  // Either way of passing from one user to another: through signed out (sign-out,
  // then sign-in) or straight (a new sign-in over the old session's profile).
  const switches: [string, string | null][] = [["through signed out", null], ["directly", "id:b"]];

  it.each(switches)("use_resource never shows the previous user's answer (%s)", async (_name, between) => {
    const { result } = renderHook(() => use_resource<string>("/me"));
    await waitFor(() => expect(pending.get("/me")).toHaveLength(1));
    await act(async () => reply("/me", "A 的数据"));
    expect(result.current.data).toBe("A 的数据");

    act(() => gate_user.set_state(between));
    act(() => gate_user.set_state("id:b"));
    expect(result.current).toMatchObject({ data: null, is_loading: true });
    await waitFor(() => expect(pending.get("/me")).toHaveLength(2));
    await act(async () => reply("/me", "B 的数据", 1));
    expect(result.current).toMatchObject({ data: "B 的数据", is_loading: false });
  });

  it("use_resource drops an answer asked for the previous user", async () => {
    const { result } = renderHook(() => use_resource<string>("/me"));
    await waitFor(() => expect(pending.get("/me")).toHaveLength(1));
    act(() => gate_user.set_state("id:b"));
    await waitFor(() => expect(pending.get("/me")).toHaveLength(2));
    await act(async () => reply("/me", "A 的数据", 0));
    expect(result.current).toMatchObject({ data: null, is_loading: true });
  });

  it.each(switches)("use_paged_list starts the next user empty on page 1 (%s)", async (_name, between) => {
    const requests: { page: number; d: Deferred<Paged<string>> }[] = [];
    const { result } = renderHook(() =>
      use_paged_list((page) => {
        const d = deferred<Paged<string>>();
        requests.push({ page, d });
        return d.promise;
      }),
    );
    act(() => result.current.set_page(3));
    await waitFor(() => expect(requests.at(-1)?.page).toBe(3));
    await act(async () => requests.at(-1)!.d.resolve({ items: ["A 的第 3 页"], total: 60 }));
    expect(result.current.items).toEqual(["A 的第 3 页"]);
    const asked = requests.length;

    act(() => gate_user.set_state(between));
    act(() => gate_user.set_state("id:b"));
    expect(result.current).toMatchObject({ items: [], total: 0, is_loading: true, page: 1 });
    await waitFor(() => expect(requests.length).toBeGreaterThan(asked));
    expect(requests.at(-1)!.page).toBe(1);
    await act(async () => requests.at(-1)!.d.resolve({ items: ["B 的第 1 页"], total: 1 }));
    expect(result.current).toMatchObject({ items: ["B 的第 1 页"], is_loading: false });
  });

  it("use_paged_list keeps the page of the same user back after a profile reload", async () => {
    const requests: number[] = [];
    const { result } = renderHook(() => use_paged_list(async (page) => (requests.push(page), { items: [], total: 60 })));
    act(() => result.current.set_page(3));
    await waitFor(() => expect(requests.at(-1)).toBe(3));
    act(() => gate_user.set_state(null));
    act(() => gate_user.set_state(USER_A));
    expect(result.current.page).toBe(3);
  });
});

describe("use_paged_list", () => {
  function paged_hook(filter_key = "") {
    const requests: { page: number; page_size: number; d: Deferred<Paged<string>> }[] = [];
    const fetch_page = (page: number, page_size: number) => {
      const d = deferred<Paged<string>>();
      requests.push({ page, page_size, d });
      return d.promise;
    };
    const hook = renderHook(({ key }) => use_paged_list(fetch_page, { filter_key: key }), {
      initialProps: { key: filter_key },
    });
    return { ...hook, requests };
  }

  it("drops the answer for a page that is no longer current and never shows the previous page", async () => {
    const { result, requests } = paged_hook();
    await waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]).toMatchObject({ page: 1, page_size: 20 });
    await act(async () => requests[0].d.resolve({ items: ["p1"], total: 45 }));
    expect(result.current).toMatchObject({ items: ["p1"], total: 45, total_pages: 3, is_loading: false });

    act(() => result.current.set_page(2));
    expect(result.current).toMatchObject({ items: [], is_loading: true, page: 2 });
    await waitFor(() => expect(requests).toHaveLength(2));
    act(() => result.current.set_page(3));
    await waitFor(() => expect(requests).toHaveLength(3));
    await act(async () => requests[2].d.resolve({ items: ["p3"], total: 45 }));
    await act(async () => requests[1].d.resolve({ items: ["p2"], total: 45 }));
    expect(result.current).toMatchObject({ items: ["p3"], page: 3 });
  });

  it("reloads on a filter change without resetting the page, and on a size change", async () => {
    const { result, requests, rerender } = paged_hook("a");
    await waitFor(() => expect(requests).toHaveLength(1));
    act(() => result.current.set_page(2));
    await waitFor(() => expect(requests).toHaveLength(2));
    rerender({ key: "b" });
    await waitFor(() => expect(requests).toHaveLength(3));
    expect(requests[2]).toMatchObject({ page: 2, page_size: 20 });
    act(() => result.current.set_page_size(50));
    await waitFor(() => expect(requests).toHaveLength(4));
    expect(requests[3]).toMatchObject({ page: 2, page_size: 50 });
  });

  it.each([
    [{ items: [], total: 0 }, 1],
    [{ items: ["x"], total: 20 }, 1],
    [{ items: ["x"], total: 21 }, 2],
  ])("%j gives %d pages", async (answer, pages) => {
    const { result, requests } = paged_hook();
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => requests[0].d.resolve(answer as Paged<string>));
    expect(result.current.total_pages).toBe(pages);
  });

  it("a failed page leaves an empty list and the message, or a fallback", async () => {
    const { result, requests } = paged_hook();
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => requests[0].d.reject("boom"));
    expect(result.current).toMatchObject({ items: [], total: 0, error_message: "列表加载失败", is_loading: false });
    act(() => result.current.reload());
    await waitFor(() => expect(requests).toHaveLength(2));
    await act(async () => requests[1].d.reject(new Error("服务异常，请稍后重试")));
    expect(result.current.error_message).toBe("服务异常，请稍后重试");
  });

  it("signed out: empty, not loading, nothing fetched", async () => {
    signed_in.set_state(false);
    const { result, requests } = paged_hook();
    await new Promise((r) => setTimeout(r, 10));
    expect(requests).toHaveLength(0);
    expect(result.current).toMatchObject({ items: [], total: 0, is_loading: false, total_pages: 1 });
  });
});
