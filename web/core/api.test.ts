import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import fc from "fast-check";
import {
  ApiError,
  NotAuthenticatedError,
  type Query,
  type QueryValue,
  api_base_url,
  api_request,
  api_request_raw,
  api_send,
  build_url,
  encode_path_segment,
  reset_api_client_for_tests,
  set_unauthorized_handler,
  unwrap_result,
} from "./api";
import { origin_of, resolve_api_base_url } from "./api_base";
import { notice_store } from "./notify";
import { get_token, reset_token_cache_for_tests } from "./token_cache";
import { install_fake_shell, remove_fake_shell, type FakeShell } from "./test_shell";

const fetch_mock = vi.fn();
let shell: FakeShell;

function answer(status: number, body: unknown) {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  return new Response(status === 204 ? null : text, { status });
}

/** A shell whose vault holds `token` (null: nothing stored; a thrown value: the read fails). */
function with_vault(token: string | null | { fail: unknown }) {
  shell = install_fake_shell({
    load_token: () => {
      if (token !== null && typeof token === "object") throw token.fail;
      return token;
    },
    clear_token: () => null,
  });
}

const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);

async function failure_of(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected a failure");
}

beforeEach(() => {
  fetch_mock.mockReset();
  vi.stubGlobal("fetch", fetch_mock);
  notice_store.set_state([]);
  reset_token_cache_for_tests();
  reset_api_client_for_tests();
  set_unauthorized_handler(null);
  with_vault("t-1");
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  remove_fake_shell();
});

describe("base address", () => {
  it.each([
    ["runtime override wins", "http://127.0.0.1:41234/api/v1/", "https://build/api/v1", "http://127.0.0.1:41234/api/v1"],
    ["override must be http(s)", "javascript:alert(1)", "https://build/api/v1", "https://build/api/v1"],
    ["override must be a string", 42, undefined, "http://127.0.0.1:8790/api/v1"],
    ["build-time setting next", undefined, "https://svc.example/api/v1//", "https://svc.example/api/v1"],
    ["built-in last", undefined, undefined, "http://127.0.0.1:8790/api/v1"],
  ])("%s", (_name, runtime, build_time, expected) => {
    expect(resolve_api_base_url(runtime, build_time)).toBe(expected);
  });

  it("the origin keeps scheme, host and port only", () => {
    expect(origin_of("http://127.0.0.1:8790/api/v1")).toBe("http://127.0.0.1:8790");
    expect(origin_of("https://svc.example/api/v1")).toBe("https://svc.example");
  });
});

describe("URL building", () => {
  it.each([
    [{ tags: ["a", "b"], page: 1, keyword: undefined, status: null }, "/x?tags=a&tags=b&page=1"],
    [{}, "/x"],
    [{ status: null }, "/x"],
    [{ q: "a b&c=d", on: true, off: false }, "/x?q=a+b%26c%3Dd&on=true&off=false"],
    [{ n: 1e21, f: 0.5, tiny: 1e-7 }, "/x?n=1000000000000000000000&f=0.5&tiny=0.0000001"],
  ])("%j → %s", (query, expected) => {
    expect(build_url("/x", query, "")).toBe(expected);
  });

  const scalar = fc.oneof(
    fc.string({ unit: "grapheme" }),
    fc.double({ noNaN: true, noDefaultInfinity: true }),
    fc.boolean(),
    fc.constantFrom(null, undefined),
  );
  const query_arb: fc.Arbitrary<Query> = fc
    .uniqueArray(fc.tuple(fc.string({ unit: "grapheme" }), fc.oneof(scalar, fc.array(scalar, { maxLength: 4 }))), {
      selector: ([name]) => name,
      maxLength: 6,
    })
    .map((entries) => Object.fromEntries(entries) as Query);

  /** What the service should read back: one pair per present value, in the object's order. */
  function expected_pairs(query: Query): [string, QueryValue][] {
    return Object.entries(query).flatMap(([name, value]) =>
      (Array.isArray(value) ? value : [value]).filter((item) => item !== null && item !== undefined).map((item) => [name, item] as [string, QueryValue]),
    );
  }

  it("round-trips every present value in order, numbers as plain decimals that read back the same", () => {
    fc.assert(
      fc.property(query_arb, (query) => {
        const url = build_url("/x", query, "");
        const expected = expected_pairs(query);
        if (expected.length === 0) {
          expect(url).toBe("/x");
          return;
        }
        expect(url.startsWith("/x?")).toBe(true);
        const read = [...new URLSearchParams(url.slice(3))];
        expect(read.map(([name]) => name)).toEqual(expected.map(([name]) => name));
        read.forEach(([, text], index) => {
          const value = expected[index][1];
          if (typeof value === "number") {
            expect(text).toMatch(/^-?\d+(\.\d+)?$/);
            expect(Number(text)).toBe(value === 0 ? 0 : value);
          } else {
            expect(text).toBe(String(value));
          }
        });
        // Form encoding: a space is "+", never "%20".
        expect(url).not.toContain("%20");
      }),
    );
  });

  it.each([
    [1.5e-25, "0.00000000000000000000000015"],
    [-3.4e-30, "-0.0000000000000000000000000000034"],
    [5e-324, `0.${"0".repeat(323)}5`],
    [1.2345e25, "12345000000000000000000000"],
    [-0, "0"],
  ])("writes %d in plain digits that read back the same", (value, text) => {
    expect(build_url("/x", { n: value }, "")).toBe(`/x?n=${text}`);
  });

  it("escapes a path segment completely", () => {
    expect(encode_path_segment("a/b c?d#e!'()*~._-")).toBe("a%2Fb%20c%3Fd%23e%21%27%28%29%2A~._-");
  });
});

describe("api_request", () => {
  it("sends the bearer token, JSON headers and no-store, caller headers winning", async () => {
    fetch_mock.mockResolvedValue(answer(200, { code: 0, message: "", data: { id: 7 } }));
    await expect(
      api_request("/items", { method: "POST", query: { page: 2 }, body: { a: 1 }, headers: { Accept: "text/plain" } }),
    ).resolves.toEqual({ id: 7 });
    const [url, init] = fetch_mock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(`${api_base_url}/items?page=2`);
    const headers = new Headers(init.headers);
    expect(headers.get("authorization")).toBe("Bearer t-1");
    expect(headers.get("content-type")).toBe("application/json");
    expect(headers.get("accept")).toBe("text/plain");
    expect(init.body).toBe('{"a":1}');
    expect(init.cache).toBe("no-store");
    expect(init.method).toBe("POST");
  });

  it("sends no content type without a body", async () => {
    fetch_mock.mockResolvedValue(answer(200, { code: 0, data: null }));
    await api_request("/items");
    const headers = new Headers((fetch_mock.mock.calls[0][1] as RequestInit).headers);
    expect(headers.has("content-type")).toBe(false);
    expect(headers.get("accept")).toBe("application/json");
  });

  it.each([
    ["HTTP 500 with code 0 succeeds", 500, { code: 0, message: "", data: 5 }, { data: 5 }],
    ["envelope error", 200, { code: 40010, message: "标题不能为空", data: null }, { code: 40010, status: 200, message: "标题不能为空" }],
    ["envelope error without message", 200, { code: 40010, message: "" }, { code: 40010, status: 200, message: "请求失败（HTTP 200）" }],
    ["message of the wrong type", 400, { code: 1, message: 3 }, { code: 1, status: 400, message: "请求失败（HTTP 400）" }],
    ["403 page", 403, "<html>forbidden</html>", { code: 403, status: 403, message: "没有访问权限" }],
    ["429 empty", 429, "", { code: 429, status: 429, message: "操作过于频繁，请稍后再试" }],
    ["502 gateway", 502, "<html>bad gateway</html>", { code: 502, status: 502, message: "服务异常，请稍后重试" }],
    ["JSON array", 404, [1, 2], { code: 404, status: 404, message: "请求失败（HTTP 404）" }],
    ["code as text", 200, { code: "0", data: 1 }, { code: 200, status: 200, message: "请求失败（HTTP 200）" }],
  ])("%s", async (_name, status, body, expected) => {
    fetch_mock.mockResolvedValue(answer(status, body));
    if ("data" in expected) {
      await expect(api_request("/x")).resolves.toBe(expected.data);
      expect(notices()).toEqual([]);
      return;
    }
    const error = await failure_of(api_request("/x"));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: "ApiError", ...expected });
    expect(notices()).toEqual([`error:${expected.message}`]);
  });

  it.each([
    ["network failure", () => fetch_mock.mockRejectedValue(new TypeError("Failed to fetch")), "网络请求失败，请检查网络后重试"],
    ["vault rejects with text", () => with_vault({ fail: "Secret Service 不可用" }), "网络请求失败，请检查网络后重试"],
    ["vault rejects with an error", () => with_vault({ fail: new Error("钥匙串已锁定") }), "钥匙串已锁定"],
  ])("%s becomes ApiError 503 with a notice", async (_name, arrange, message) => {
    arrange();
    const error = await failure_of(api_request("/x"));
    expect(error).toMatchObject({ name: "ApiError", code: 503, message });
    expect((error as ApiError).status).toBeUndefined();
    expect(notices()).toEqual([`error:${message}`]);
  });

  it("a failed vault read is asked again next time", async () => {
    let fail = true;
    shell = install_fake_shell({
      load_token: () => {
        if (fail) throw "locked";
        return "t-2";
      },
    });
    await expect(get_token()).rejects.toBe("locked");
    fail = false;
    await expect(get_token()).resolves.toBe("t-2");
    await expect(get_token()).resolves.toBe("t-2");
    expect(shell.calls("load_token")).toHaveLength(2);
  });

  it("without a token sends nothing and shows nothing, unless the endpoint is public", async () => {
    with_vault(null);
    const error = await failure_of(api_request("/x"));
    expect(error).toBeInstanceOf(NotAuthenticatedError);
    expect(error).toMatchObject({ name: "NotAuthenticatedError", code: 401, status: 401, message: "请先登录后使用该功能" });
    expect(fetch_mock).not.toHaveBeenCalled();
    expect(notices()).toEqual([]);

    fetch_mock.mockResolvedValue(answer(200, { code: 0, data: "doc" }));
    await expect(api_request("/legal/terms", { public_endpoint: true })).resolves.toBe("doc");
    expect(new Headers((fetch_mock.mock.calls[0][1] as RequestInit).headers).has("authorization")).toBe(false);
  });

  it("passes an abort through unchanged and silently", async () => {
    const abort = new DOMException("The operation was aborted.", "AbortError");
    fetch_mock.mockRejectedValue(abort);
    await expect(api_request("/x", { signal: new AbortController().signal })).rejects.toBe(abort);
    expect(notices()).toEqual([]);
  });

  it("silent calls raise without a notice", async () => {
    fetch_mock.mockResolvedValue(answer(200, { code: 9, message: "坏了" }));
    await expect(api_request("/x", { silent: true })).rejects.toMatchObject({ code: 9 });
    expect(notices()).toEqual([]);
  });
});

describe("sign-in expiry", () => {
  it("ten 401s within 3 s clear the token each time but show one notice and open the dialog once", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
    vi.setSystemTime(new Date("2026-12-15T08:00:00Z"));
    const handler = { mark_anonymous: vi.fn(), open_login_dialog: vi.fn() };
    set_unauthorized_handler(handler);
    fetch_mock.mockImplementation(async () => answer(401, { code: 401, message: "" }));

    const failures = await Promise.all(Array.from({ length: 10 }, () => failure_of(api_request("/x"))));
    for (const error of failures) expect(error).toMatchObject({ status: 401, message: "登录已失效，请重新登录" });
    expect(notices()).toEqual(["error:登录已失效，请重新登录"]);
    expect(handler.open_login_dialog).toHaveBeenCalledTimes(1);
    expect(handler.mark_anonymous).toHaveBeenCalledTimes(10);
    expect(shell.calls("clear_token").length).toBeGreaterThanOrEqual(1);
    // The cache is empty at once: the next call is refused before sending.
    await expect(api_request("/x")).rejects.toBeInstanceOf(NotAuthenticatedError);

    // 2999 ms later both throttles still hold; at 3000 ms they let one more through.
    reset_token_cache_for_tests();
    vi.advanceTimersByTime(2999);
    await failure_of(api_request("/x"));
    expect(handler.open_login_dialog).toHaveBeenCalledTimes(1);
    expect(notices().filter((n) => n.includes("登录已失效"))).toHaveLength(1);
    reset_token_cache_for_tests();
    vi.advanceTimersByTime(1);
    await failure_of(api_request("/x"));
    expect(handler.open_login_dialog).toHaveBeenCalledTimes(2);
    expect(notices().filter((n) => n.includes("登录已失效"))).toHaveLength(2);
  });

  it("a silent 401 records no notice time, so the next loud one is shown", async () => {
    fetch_mock.mockImplementation(async () => answer(401, { code: 401, message: "会话过期" }));
    await failure_of(api_request("/x", { silent: true }));
    reset_token_cache_for_tests();
    await failure_of(api_request("/x"));
    expect(notices()).toEqual(["error:会话过期"]);
  });

  it("a 401 on a public call without a token marks the session anonymous and shows the notice but opens no dialog", async () => {
    with_vault(null);
    const handler = { mark_anonymous: vi.fn(), open_login_dialog: vi.fn() };
    set_unauthorized_handler(handler);
    fetch_mock.mockResolvedValue(answer(401, { code: 401, message: "" }));
    await failure_of(api_request("/auth/profile", { public_endpoint: true }));
    expect(handler.mark_anonymous).toHaveBeenCalledTimes(1);
    expect(handler.open_login_dialog).not.toHaveBeenCalled();
    expect(notices()).toEqual(["error:登录已失效，请重新登录"]);
  });
});

describe("api_request_raw", () => {
  it("hands back a 2xx response untouched", async () => {
    const response = answer(200, "<p>report</p>");
    fetch_mock.mockResolvedValue(response);
    await expect(api_request_raw("/report-artifacts/1/html")).resolves.toBe(response);
  });

  it("turns an answered failure into ApiError with a notice, even when silent", async () => {
    fetch_mock.mockResolvedValue(answer(404, { code: 40400, message: "报告不存在" }));
    const error = await failure_of(api_request_raw("/r", { silent: true }));
    expect(error).toMatchObject({ code: 40400, status: 404, message: "报告不存在" });
    expect(notices()).toEqual(["error:报告不存在"]);
  });

  it("raises failures before an answer unchanged and without a notice", async () => {
    const network = new TypeError("Failed to fetch");
    fetch_mock.mockRejectedValue(network);
    await expect(api_request_raw("/r")).rejects.toBe(network);
    with_vault({ fail: "locked" });
    reset_token_cache_for_tests();
    await expect(api_request_raw("/r")).rejects.toBe("locked");
    expect(notices()).toEqual([]);
  });
});

describe("api_send", () => {
  const base = "http://127.0.0.1:8790/api/v1";

  it.each([
    ["success", 200, { code: 0, message: "已保存", data: { id: 1 } }, { ok: true, code: 0, message: "已保存", data: { id: 1 } }],
    ["envelope error with retry_after", 429, { code: 42900, message: "请 43 秒后再试", data: { retry_after: 42.3 } }, { ok: false, code: 42900, message: "请 43 秒后再试", retry_after: 43 }],
    ["retry_after 0 ignored", 200, { code: 1, message: "m", data: { retry_after: 0 } }, { ok: false, code: 1, message: "m" }],
    ["negative retry_after ignored", 200, { code: 1, message: "m", data: { retry_after: -5 } }, { ok: false, code: 1, message: "m" }],
    ["text retry_after ignored", 200, { code: 1, message: "m", data: { retry_after: "5" } }, { ok: false, code: 1, message: "m" }],
    ["gateway page", 502, "<html>502 Bad Gateway</html>", { ok: false, code: 502, message: "后端网关暂不可用（HTTP 502），请确认服务已启动后重试" }],
    ["504 empty", 504, "", { ok: false, code: 504, message: "后端网关暂不可用（HTTP 504），请确认服务已启动后重试" }],
    ["other non-JSON", 404, "not found", { ok: false, code: 404, message: "服务返回了非 JSON 响应（HTTP 404）" }],
  ])("%s", async (_name, status, body, expected) => {
    fetch_mock.mockResolvedValue(answer(status, body));
    await expect(api_send("/x", { method: "POST", body: {} })).resolves.toStrictEqual(expected);
    expect(notices()).toEqual([]);
  });

  it("never applies sign-in expiry handling", async () => {
    const handler = { mark_anonymous: vi.fn(), open_login_dialog: vi.fn() };
    set_unauthorized_handler(handler);
    fetch_mock.mockResolvedValue(answer(401, { code: 401, message: "登录已失效，请重新登录" }));
    const result = await api_send("/x", { method: "DELETE" });
    expect(result).toMatchObject({ ok: false, code: 401 });
    expect(handler.mark_anonymous).not.toHaveBeenCalled();
    expect(shell.calls("clear_token")).toEqual([]);
  });

  it("logs and reports a network failure with the base address", async () => {
    fetch_mock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(api_send("/content/1", { method: "PATCH", body: {} })).resolves.toStrictEqual({
      ok: false,
      code: 503,
      message: `无法连接后端服务（${base}），请检查网络或服务状态后重试`,
    });
    expect(shell.calls("log|write")).toEqual([
      expect.objectContaining({ level: 5, message: `后端请求失败：PATCH ${base}/content/1（Failed to fetch）` }),
    ]);
  });

  it("logs and reports an unreadable token without sending", async () => {
    with_vault({ fail: "钥匙串已锁定" });
    await expect(api_send("/x", { method: "POST" })).resolves.toStrictEqual({
      ok: false,
      code: 503,
      message: "读取登录令牌失败，请重新登录后再试",
    });
    expect(fetch_mock).not.toHaveBeenCalled();
    expect(shell.calls("log|write")[0]).toMatchObject({ message: "读取登录令牌失败：POST /x（钥匙串已锁定）" });
  });

  it("sends without authorization when signed out, and lets the engine type a form", async () => {
    with_vault(null);
    fetch_mock.mockResolvedValue(answer(200, { code: 0, data: null }));
    const form = new FormData();
    form.append("file", new Blob(["x"]), "a.png");
    await api_send("/media-assets?kind=image%20x", { method: "POST", form_data: form, keepalive: true });
    const [url, init] = fetch_mock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(`${base}/media-assets?kind=image%20x`);
    const headers = new Headers(init.headers);
    expect(headers.has("authorization")).toBe(false);
    expect(headers.has("content-type")).toBe(false);
    expect(init.body).toBe(form);
    expect(init.keepalive).toBe(true);
    expect(init.cache).toBe("no-store");
  });

  it("unwrap_result returns data, or shows the message and raises without a status", async () => {
    expect(unwrap_result({ ok: true, code: 0, message: "", data: 3 })).toBe(3);
    fetch_mock.mockResolvedValue(answer(502, "<html/>"));
    const result = await api_send("/x", { method: "POST" });
    let error: unknown;
    try {
      unwrap_result(result);
    } catch (e) {
      error = e;
    }
    expect(error).toMatchObject({ name: "ApiError", code: 502, message: result.message });
    expect((error as ApiError).status).toBeUndefined();
    expect(notices()).toEqual([`error:${result.message}`]);
    expect(() => unwrap_result({ ok: false, code: 42900, message: "慢点", retry_after: 5 })).toThrow(
      expect.objectContaining({ retry_after: 5 }),
    );
  });
});
