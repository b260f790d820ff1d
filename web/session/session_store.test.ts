import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});
vi.mock("@/core/token_cache", () => ({ set_token: vi.fn(async () => {}), forget_token: vi.fn(async () => {}), get_token: vi.fn() }));

import { ApiError, NotAuthenticatedError, api_request, api_send, read_session_gate, read_session_user } from "@/core/api";
import { forget_token } from "@/core/token_cache";
import { notice_store } from "@/core/notify";
import { display_name, identity_line, load_profile, session_store, sign_in, sign_out, type Profile } from "./session_store";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);
const profile: Profile = { phone: "13800000001", nickname: "管理员", avatar_url: null, roles: ["admin", "ops"], permissions: ["dashboard:read"] };

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  vi.mocked(forget_token).mockClear();
  session_store.set_state({ status: "idle", profile: null });
  notice_store.set_state([]);
});

describe("load_profile", () => {
  it("goes loading -> authenticated and opens the data hooks' gate", async () => {
    let seen_while_loading = "";
    request.mockImplementation(async () => {
      seen_while_loading = session_store.get_state().status;
      return profile;
    });
    await expect(load_profile()).resolves.toBe(profile);
    expect(seen_while_loading).toBe("loading");
    expect(session_store.get_state()).toEqual({ status: "authenticated", profile });
    expect(read_session_gate()).toBe(true);
    expect(request).toHaveBeenCalledWith("/auth/profile", { silent: true });
  });

  it.each([
    ["no token", new NotAuthenticatedError()],
    ["401", new ApiError(401, "登录已失效，请重新登录", 401)],
    ["403", new ApiError(403, "没有访问权限", 403)],
  ])("ends anonymous on %s without raising", async (_name, error) => {
    request.mockRejectedValue(error);
    await expect(load_profile()).resolves.toBeNull();
    expect(session_store.get_state()).toEqual({ status: "anonymous", profile: null });
  });

  it.each([
    ["a service error", new ApiError(500, "服务异常，请稍后重试", 500)],
    ["a network failure", new ApiError(503, "网络请求失败，请检查网络后重试")],
  ])("returns to idle and raises on %s", async (_name, error) => {
    request.mockRejectedValue(error);
    await expect(load_profile()).rejects.toBe(error);
    expect(session_store.get_state()).toEqual({ status: "idle", profile: null });
  });

  it("does not ask again while authenticated or loading unless forced", async () => {
    session_store.set_state({ status: "authenticated", profile });
    await expect(load_profile()).resolves.toBe(profile);
    session_store.set_state({ status: "loading", profile: null });
    await expect(load_profile()).resolves.toBeNull();
    expect(request).not.toHaveBeenCalled();

    session_store.set_state({ status: "authenticated", profile });
    const updated = { ...profile, nickname: "新昵称" };
    request.mockResolvedValue(updated);
    await expect(load_profile(true)).resolves.toBe(updated);
    expect(session_store.get_state().profile).toBe(updated);
  });

  it("asks again from anonymous", async () => {
    session_store.set_state({ status: "anonymous", profile: null });
    request.mockResolvedValue(profile);
    await load_profile();
    expect(session_store.get_state().status).toBe("authenticated");
  });
});

describe("sign_in and sign_out", () => {
  it("stores the token and loads the profile after a successful sign-in", async () => {
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: { access_token: "tok" } });
    request.mockResolvedValue(profile);
    await sign_in("13800000001", "123456");
    expect(send).toHaveBeenCalledWith("/auth/sessions", { method: "POST", body: { phone: "13800000001", code: "123456" } });
    const { set_token } = await import("@/core/token_cache");
    expect(set_token).toHaveBeenCalledWith("tok");
    expect(session_store.get_state().status).toBe("authenticated");
  });

  it.each([
    ["a service error", new ApiError(500, "服务异常，请稍后重试", 500), "服务异常，请稍后重试"],
    ["a network failure", new ApiError(503, "网络请求失败，请检查网络后重试"), "网络请求失败，请检查网络后重试"],
    ["an error without a message", new Error(""), "登录态校验失败"],
  ])("after a sign-in whose profile load fails with %s: says so, drops the token, ends anonymous", async (_name, error, shown) => {
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: { access_token: "tok" } });
    request.mockRejectedValue(error);
    await expect(sign_in("13800000001", "123456")).rejects.toBe(error);
    expect(notice_store.get_state().map((notice) => [notice.variant, notice.message])).toEqual([["error", shown]]);
    expect(forget_token).toHaveBeenCalled();
    expect(session_store.get_state()).toEqual({ status: "anonymous", profile: null });
  });

  it("keeps the session and the token when the service refuses to sign out", async () => {
    session_store.set_state({ status: "authenticated", profile });
    send.mockResolvedValue({ ok: false, code: 503, message: "无法连接后端服务（x），请检查网络或服务状态后重试" });
    await expect(sign_out()).rejects.toBeInstanceOf(ApiError);
    expect(session_store.get_state().status).toBe("authenticated");
    expect(forget_token).not.toHaveBeenCalled();
    expect(notice_store.get_state().map((notice) => notice.message)).toEqual(["无法连接后端服务（x），请检查网络或服务状态后重试"]);
  });

  it("forgets the token and ends anonymous after signing out", async () => {
    session_store.set_state({ status: "authenticated", profile });
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: null });
    await sign_out();
    expect(forget_token).toHaveBeenCalled();
    expect(session_store.get_state()).toEqual({ status: "anonymous", profile: null });
  });

  it("ends anonymous, and logs why, when the vault cannot forget the token", async () => {
    session_store.set_state({ status: "authenticated", profile });
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: null });
    vi.mocked(forget_token).mockRejectedValueOnce("凭据存储不可用");
    const console_error = vi.spyOn(console, "error").mockImplementation(() => {});
    await sign_out();
    expect(session_store.get_state()).toEqual({ status: "anonymous", profile: null });
    expect(read_session_gate()).toBe(false);
    expect(console_error).toHaveBeenCalledWith("清除登录令牌失败：凭据存储不可用");
    console_error.mockRestore();
  });
});

describe("the data hooks' gate", () => {
  it.each([
    ["the account id", { ...profile, id: "u1" }, { ...profile, id: "u2" }],
    ["the phone without an id", profile, { ...profile, phone: "13800000002" }],
  ])("names each signed-in user apart by %s, and nobody otherwise", (_name, first, second) => {
    session_store.set_state({ status: "authenticated", profile: first });
    const first_key = read_session_user();
    session_store.set_state({ status: "authenticated", profile: second });
    expect(read_session_user()).not.toBeNull();
    expect(read_session_user()).not.toBe(first_key);
    session_store.set_state({ status: "loading", profile: null });
    expect(read_session_user()).toBeNull();
  });
});

describe("display texts", () => {
  it.each([
    [{ ...profile }, "管理员", "管理员 · admin/ops"],
    [{ ...profile, nickname: null }, "13800000001", "13800000001 · admin/ops"],
    [{ ...profile, nickname: "", phone: "", roles: [] }, "", ""],
    [{ ...profile, roles: [] }, "管理员", "管理员"],
  ])("name and identity line of %j", (value, name, line) => {
    expect(display_name(value)).toBe(name);
    expect(identity_line(value)).toBe(line);
  });
});
