import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { ApiError, type ApiResult } from "@/core/api";
import { notice_store } from "@/core/notify";
import type { PlatformAccount, PlatformOption } from "./types";

const api = vi.hoisted(() => ({ api_request: vi.fn(), api_send: vi.fn() }));
vi.mock("@/core/api", async (original) => ({ ...(await original<typeof import("@/core/api")>()), ...api }));

const {
  check_platform_account_health, load_platform_accounts, platform_account_store, reload_platform_accounts,
  reset_platform_accounts,
} = await import("./platform_account_store");
const { request_authorization_address, sync_notice, sync_wechat_authorizers } = await import("./authorization");
const rules = await import("./rules");
const { use_authorization } = await import("./use_authorization");
const { secure_avatar_url } = await import("./account_avatar");
const { health_text } = await import("./account_list");

function account(over: Partial<PlatformAccount>): PlatformAccount {
  return {
    id: "a1", platform_code: "gzh", platform_name: "微信公众号", account_name: "橙帆科技服务号", status: "active",
    health: "healthy", health_reason: null, last_checked_at: null, avatar_url: null, external_id: "ext1", ...over,
  };
}
const option = (code: string, name: string, category = "content_platform"): PlatformOption => ({ code, name, category });

type Deferred<T> = { promise: Promise<T>; resolve: (v: T) => void; reject: (e: unknown) => void };
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const ok = <T,>(data: T): ApiResult<T> => ({ ok: true, code: 0, message: "", data });
const fail = (code: number, message = "失败"): ApiResult<never> => ({ ok: false, code, message });

beforeEach(() => {
  api.api_request.mockReset();
  api.api_send.mockReset();
  reset_platform_accounts();
});
afterEach(() => vi.useRealTimers());

describe("platform_account_store", () => {
  const accounts = [account({})];
  const options = [option("gzh", "微信公众号")];

  function answer_lists(list = accounts, opts = options) {
    api.api_request.mockImplementation(async (path: string) => (path === "/accounts" ? list : opts));
  }

  it("loads both lists once; a second load joins the one in flight and a ready store loads nothing", async () => {
    const gate = deferred<PlatformAccount[]>();
    api.api_request.mockImplementation((path: string) => (path === "/accounts" ? gate.promise : Promise.resolve(options)));
    const first = load_platform_accounts();
    const second = load_platform_accounts();
    expect(second).toBe(first);
    expect(platform_account_store.get_state().status).toBe("loading");
    gate.resolve(accounts);
    await first;
    expect(platform_account_store.get_state()).toEqual({ status: "ready", accounts, platform_options: options, error_message: null });
    expect(api.api_request).toHaveBeenCalledTimes(2);
    await load_platform_accounts();
    expect(api.api_request).toHaveBeenCalledTimes(2);
  });

  it("keeps the previous arrays when a load fails, with the failure's text or the default", async () => {
    answer_lists();
    await load_platform_accounts();
    platform_account_store.set_state((s) => ({ ...s, status: "error" }));
    api.api_request.mockRejectedValue(new ApiError(500, "服务异常，请稍后重试"));
    await load_platform_accounts();
    expect(platform_account_store.get_state()).toMatchObject({
      status: "error", accounts, platform_options: options, error_message: "服务异常，请稍后重试",
    });
    api.api_request.mockRejectedValue({});
    await load_platform_accounts();
    expect(platform_account_store.get_state().error_message).toBe("账号列表加载失败");
  });

  it("reload starts over unless a load is running; reset drops a load still on its way", async () => {
    answer_lists();
    await load_platform_accounts();
    const later = [account({ id: "a2", account_name: "新账号" })];
    answer_lists(later);
    const reloading = reload_platform_accounts();
    expect(platform_account_store.get_state()).toMatchObject({ status: "loading", accounts: [] });
    expect(reload_platform_accounts()).toBe(reloading);
    await reloading;
    expect(platform_account_store.get_state().accounts).toEqual(later);

    const gate = deferred<PlatformAccount[]>();
    api.api_request.mockImplementation((path: string) => (path === "/accounts" ? gate.promise : Promise.resolve(options)));
    const stale = reload_platform_accounts();
    reset_platform_accounts();
    gate.resolve(accounts);
    await stale;
    expect(platform_account_store.get_state()).toEqual({ status: "idle", accounts: [], platform_options: [], error_message: null });
  });

  it("a health check replaces only the accounts, and raises the failure's message", async () => {
    answer_lists();
    await load_platform_accounts();
    const checked = [account({ health: "warning", health_reason: "授权将于 3 天后过期" })];
    api.api_send.mockResolvedValueOnce(ok(checked));
    await check_platform_account_health();
    expect(api.api_send).toHaveBeenCalledWith("/accounts/health", { method: "POST" });
    expect(platform_account_store.get_state()).toMatchObject({ status: "ready", accounts: checked, platform_options: options });
    api.api_send.mockResolvedValueOnce(fail(500, "检查服务不可用"));
    await expect(check_platform_account_health()).rejects.toThrow("检查服务不可用");
    expect(platform_account_store.get_state().accounts).toEqual(checked);
  });
});

describe("sidebar rows", () => {
  it.each([
    ["http://wx.qlogo.cn/a.png", "https://wx.qlogo.cn/a.png"],
    ["HTTP://x.example/a.png", "https://x.example/a.png"],
    ["https://pic1.zhimg.com/a.jpg", "https://pic1.zhimg.com/a.jpg"],
    ["//cdn.example/http://a.png", "//cdn.example/http://a.png"],
    ["", null],
    [null, null],
  ])("avatar %s loads from %s", (url, expected) => {
    expect(secure_avatar_url(url)).toBe(expected);
  });

  it.each([
    [{ health: "healthy", health_reason: "ignored" }, "正常"],
    [{ health: "warning", health_reason: "授权将于 3 天后过期" }, "授权将于 3 天后过期"],
    [{ health: "error", health_reason: null }, "异常"],
    [{ health: "unknown", health_reason: null }, "未知"],
  ] as const)("%o tells %s", (over, text) => {
    expect(health_text(account(over))).toBe(text);
  });
});

describe("add dialog buttons", () => {
  const options = [
    option("gzh", "微信公众号"), option("wx_miniprogram", "微信小程序"), option("zhihu", "知乎"),
    option("x_twitter", "X"), option("wechat_company", "企业微信"), option("wechat_channels", "微信视频号"),
    option("xiaohongshu", "小红书"), option("feishu_bot", "飞书机器人", "third_party"),
  ];
  const accounts = [
    account({ platform_code: "gzh" }),
    account({ id: "z", platform_code: "zhihu" }),
    account({ id: "v", platform_code: "wechat_channels" }),
    account({ id: "x", platform_code: "x_twitter", status: "disabled" }),
  ];

  it("offers content platforms other than mini programs, in order", () => {
    expect(rules.offered_platforms(options).map((o) => o.code)).toEqual([
      "gzh", "zhihu", "x_twitter", "wechat_company", "wechat_channels", "xiaohongshu",
    ]);
  });

  it.each([
    ["gzh", false, false, "微信公众号（可继续添加其他公众号）", "wechat", "wechat"],
    ["zhihu", false, true, "知乎已授权", "zhihu", "zhihu"],
    ["zhihu", true, true, "知乎已授权", "zhihu", "zhihu"],
    ["x_twitter", false, false, "X", "x", "x"],
    ["x_twitter", true, true, "X", "x", "x"],
    ["wechat_channels", false, false, "微信视频号（可继续添加其他公众号）", "wechat", "wechat"],
    ["wechat_company", false, false, "企业微信", "wecom", "generic"],
    ["xiaohongshu", false, false, "小红书", { letter: "小" }, "generic"],
    ["feishu_bot", false, false, "飞书机器人", "none", "generic"],
  ] as const)("%s (adding: %s) → disabled %s, tooltip %s", (code, adding, disabled, tooltip, glyph, action) => {
    const o = options.find((x) => x.code === code)!;
    expect(rules.platform_button_state(o, accounts, adding)).toEqual({ disabled, tooltip });
    expect(rules.platform_glyph(o)).toEqual(glyph);
    expect(rules.platform_action(o)).toBe(action);
  });
});

describe("unbinding", () => {
  const lead = "将在本平台解除「号」的绑定并停止展示；";
  it.each([
    [{ platform_code: "gzh", external_id: "e/1" }, "POST", "/wechat/authorizers/e%2F1/unbind", "已解除绑定", "微信侧授权不会取消"],
    [{ platform_code: "wx_miniprogram", external_id: "e2" }, "POST", "/wechat/authorizers/e2/unbind", "已解除绑定", "微信侧授权不会取消"],
    [{ platform_code: "zhihu", external_id: "z1" }, "POST", "/zhihu/authorizers/z1/unbind", "已解除绑定", "本操作不调用知乎接口。"],
    [{ platform_code: "x_twitter", external_id: "x1" }, "POST", "/x/authorizers/x1/unbind", "已解除绑定", "本操作不调用 X 接口。"],
    [{ platform_code: "zhihu", external_id: null }, "DELETE", "/accounts/id%201", "账号已删除", "本操作不调用知乎接口。"],
    [{ platform_code: "xiaohongshu", external_id: null }, "DELETE", "/accounts/id%201", "账号已删除", "微信侧授权不会取消"],
    [{ platform_code: "douyin", external_id: "d1" }, "DELETE", "/accounts/id%201", "已解除绑定", "微信侧授权不会取消"],
  ] as const)("%o → %s %s", (over, method, path, success, continuation) => {
    const a = account({ ...over, id: "id 1", account_name: "号" });
    expect(rules.unbind_call(a)).toEqual({ method, path });
    expect(rules.unbind_success_text(a)).toBe(success);
    const text = rules.unbind_description(a);
    expect(text.startsWith(lead)).toBe(true);
    expect(text).toContain(continuation);
  });
});

describe("new authorisation detection", () => {
  const at = "2026-12-15T04:00:00.000Z";
  const snapshot = rules.snapshot_of([
    { id: "known", status: "active", authorized_at: at, nick_name: "老号" },
    { id: "revoked", status: "unbound", authorized_at: at, nick_name: "回来的号" },
  ]);
  it.each([
    ["nothing changed", [{ id: "known", status: "active", authorized_at: at }], null],
    ["a new authoriser that is not active yet", [{ id: "n", status: "pending", authorized_at: at }], null],
    ["an authoriser absent before", [{ id: "known", status: "active", authorized_at: at }, { id: "n", status: "active", authorized_at: at }], "n"],
    ["one that was not active", [{ id: "revoked", status: "active", authorized_at: at }], "revoked"],
    ["one authorised again", [{ id: "known", status: "active", authorized_at: "2026-12-15T05:00:00.000Z" }], "known"],
  ])("%s", (_, list, expected) => {
    expect(rules.find_new_authorizer(snapshot, list)?.id ?? null).toBe(expected);
  });

  it("names the account in the notice, with an @ for X", () => {
    const found = { id: "1", status: "active", authorized_at: at, nick_name: "知乎·增长实验室", username: "growth" };
    expect(rules.authorized_notice("zhihu", found)).toBe("已授权：知乎·增长实验室");
    expect(rules.authorized_notice("x", found)).toBe("已授权：@growth");
  });

  it.each([[90, 2], [60, 1], [61, 2], [1, 1], [0, 0], [600, 10]])("%i s shows %i minutes", (seconds, minutes) => {
    expect(rules.countdown_minutes(seconds)).toBe(minutes);
  });
});

describe("authorisation addresses", () => {
  const address = { url: "http://127.0.0.1:1/mock-auth/x/t", expires_in: 600 };

  it("retries an X gateway failure twice, after 600 ms and then 1200 ms", async () => {
    vi.useFakeTimers();
    api.api_send.mockResolvedValue(fail(503, "后端网关暂不可用（HTTP 503），请确认服务已启动后重试"));
    const settled = vi.fn();
    const running = request_authorization_address("x").then(settled);
    await vi.advanceTimersByTimeAsync(0);
    expect(api.api_send).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(599);
    expect(api.api_send).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(api.api_send).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1199);
    expect(api.api_send).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    await running;
    expect(api.api_send).toHaveBeenCalledTimes(3);
    expect(settled).toHaveBeenCalledWith(expect.objectContaining({ ok: false, code: 503 }));
    await vi.advanceTimersByTimeAsync(5000);
    expect(api.api_send).toHaveBeenCalledTimes(3);
  });

  it.each([
    ["x", [fail(400, "X 应用凭证未配置")], 1, false],
    ["x", [fail(502), ok(address)], 2, true],
    ["x", [fail(504), fail(503), ok(address)], 3, true],
    ["zhihu", [fail(503), ok(address)], 1, false],
  ] as const)("%s with answers %j asks %i times", async (provider, answers, calls, succeeded) => {
    for (const a of answers) api.api_send.mockResolvedValueOnce(a);
    const result = await request_authorization_address(provider, api.api_send, async () => {});
    expect(api.api_send).toHaveBeenCalledTimes(calls);
    expect(api.api_send).toHaveBeenCalledWith(`/${provider}/authorization-url`, { method: "POST" });
    expect(result.ok).toBe(succeeded);
  });
});

describe("WeChat sync", () => {
  it("follows next_offset across pages, adding up, until it is 0", async () => {
    api.api_send
      .mockResolvedValueOnce(ok({ created: 1, updated: 1, next_offset: 2 }))
      .mockResolvedValueOnce(ok({ created: 1, updated: 0, next_offset: 0 }));
    await expect(sync_wechat_authorizers()).resolves.toEqual({ created: 2, updated: 1, error: null });
    expect(api.api_send.mock.calls.map((c) => c[0])).toEqual([
      "/wechat/authorizers/sync?offset=0",
      "/wechat/authorizers/sync?offset=2",
    ]);
  });

  it("stops at a failed page with its message, keeping what was counted", async () => {
    api.api_send
      .mockResolvedValueOnce(ok({ created: 1, updated: 0, next_offset: 2 }))
      .mockResolvedValueOnce(fail(500, "微信接口调用失败"));
    await expect(sync_wechat_authorizers()).resolves.toEqual({ created: 1, updated: 0, error: "微信接口调用失败" });
    expect(api.api_send).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ created: 2, updated: 1 }, "已从微信同步 2 个已授权账号", "created"],
    [{ created: 0, updated: 3 }, "已刷新 3 个已授权账号", "updated"],
    [{ created: 0, updated: 0 }, "微信侧暂无可同步的已授权账号", "none"],
  ])("%o → %s", (outcome, text, kind) => {
    expect(sync_notice(outcome)).toEqual({ text, kind });
  });
});

describe("use_authorization", () => {
  const at = "2026-12-15T04:00:00.000Z";

  it("snapshots, then polls silently every 3 s until a new authoriser appears, and counts the validity down", async () => {
    vi.useFakeTimers();
    notice_store.set_state([]);
    let list: unknown = [{ id: "old", status: "active", authorized_at: at, nick_name: "旧号" }];
    api.api_request.mockImplementation(async () => {
      if (list instanceof Error) throw list;
      return list;
    });
    api.api_send.mockResolvedValue(ok({ url: "http://127.0.0.1:1/mock-auth/wechat/t", expires_in: 90 }));
    const authorized = vi.fn();
    const { result, rerender } = renderHook(({ open }) => use_authorization("wechat", open, authorized), {
      initialProps: { open: true },
    });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(api.api_request).toHaveBeenCalledWith("/wechat/authorizers", { silent: true });
    expect(result.current.url).toBe("http://127.0.0.1:1/mock-auth/wechat/t");
    expect(rules.countdown_minutes(result.current.seconds_left)).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(31_000));
    expect(rules.countdown_minutes(result.current.seconds_left)).toBe(1);

    // A failed read is ignored; the watch goes on.
    list = new Error("网络请求失败");
    await act(() => vi.advanceTimersByTimeAsync(3000));
    list = [
      { id: "old", status: "active", authorized_at: at, nick_name: "旧号" },
      { id: "new", status: "active", authorized_at: at, nick_name: "橙帆活动订阅号" },
    ];
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(authorized).toHaveBeenCalledTimes(1);
    expect(notice_store.get_state().map((n) => n.message)).toEqual(["已授权：橙帆活动订阅号"]);
    const reads = api.api_request.mock.calls.length;
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(api.api_request.mock.calls.length).toBe(reads);

    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(result.current.is_expired).toBe(true);
    rerender({ open: false });
    expect(result.current.url).toBeNull();
  });
});
