import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { ApiError, api_request, api_send } from "@/core/api";
import { notice_store } from "@/core/notify";
import {
  chat_session_store, create_session, delete_session, load_sessions, peek_pending_prompt, reset_sessions, session_title,
  set_active_session, set_pending_prompt, take_pending_prompt, type PendingPrompt,
} from "./session_store";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);
const prompt = (session_id: string): PendingPrompt => ({ session_id, content: "你好", skill_codes: [], reference_asset_ids: [], platform: "" });
const errors = () => notice_store.get_state().map((n) => n.message);

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  reset_sessions();
  notice_store.set_state([]);
});

describe("chat_session_store", () => {
  it("loads once, and again only after a failure", async () => {
    request.mockRejectedValueOnce(new ApiError(500, "服务异常", 500));
    await expect(load_sessions()).rejects.toThrow("服务异常");
    expect(chat_session_store.get_state().status).toBe("error");
    request.mockResolvedValue({ items: [{ id: "a", title: "甲" }], total: 1 });
    await load_sessions();
    await load_sessions();
    expect(request).toHaveBeenCalledTimes(2);
    expect(request).toHaveBeenLastCalledWith("/sessions", { query: { page: 1, page_size: 100 } });
    expect(chat_session_store.get_state()).toMatchObject({ status: "ready", items: [{ id: "a", title: "甲" }] });
  });

  it("after signing out, the previous user's late answer never lands and the next user gets their own list", async () => {
    let answer_first!: (value: unknown) => void;
    request.mockImplementationOnce(() => new Promise((resolve) => (answer_first = resolve)));
    const first = load_sessions();
    set_active_session("a");
    reset_sessions();
    expect(chat_session_store.get_state()).toEqual({ items: [], status: "idle", active_session_id: null, pending_prompt: null });
    request.mockResolvedValueOnce({ items: [{ id: "b", title: "乙的会话" }], total: 1 });
    await load_sessions();
    answer_first({ items: [{ id: "a", title: "甲的会话" }], total: 1 });
    await first;
    expect(chat_session_store.get_state().items).toEqual([{ id: "b", title: "乙的会话" }]);
  });

  it("a new session goes in front and becomes active; a refusal shows its notice and raises", async () => {
    request.mockResolvedValue({ items: [{ id: "a", title: "甲" }], total: 1 });
    await load_sessions();
    send.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: { id: "n", title: "新" } });
    await create_session("新");
    expect(send).toHaveBeenCalledWith("/sessions", { method: "POST", body: { title: "新" } });
    expect(chat_session_store.get_state()).toMatchObject({ items: [{ id: "n" }, { id: "a" }], active_session_id: "n" });
    send.mockResolvedValueOnce({ ok: false, code: 429, message: "会话过多" });
    await expect(create_session("再")).rejects.toThrow("会话过多");
    expect(errors()).toEqual(["会话过多"]);
    expect(chat_session_store.get_state().items).toHaveLength(2);
  });

  it("deleting clears the active session and pending prompt only when they are that session's", async () => {
    chat_session_store.set_state({ items: [{ id: "a/1", title: "甲" }, { id: "b", title: "乙" }], status: "ready", active_session_id: "a/1", pending_prompt: prompt("b") });
    send.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: null });
    await delete_session("a/1");
    expect(send).toHaveBeenCalledWith("/sessions/a%2F1", { method: "DELETE" });
    expect(chat_session_store.get_state()).toMatchObject({ items: [{ id: "b" }], active_session_id: null, pending_prompt: prompt("b") });
    send.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: null });
    await delete_session("b");
    expect(chat_session_store.get_state().pending_prompt).toBeNull();
    send.mockResolvedValueOnce({ ok: false, code: 404, message: "会话不存在" });
    await expect(delete_session("x")).rejects.toThrow("会话不存在");
  });

  it("peeks without clearing and takes only the prompt of that session", () => {
    set_pending_prompt(prompt("s"));
    expect(peek_pending_prompt("other")).toBeNull();
    expect(take_pending_prompt("other")).toBeNull();
    expect(peek_pending_prompt("s")).toEqual(prompt("s"));
    expect(take_pending_prompt("s")).toEqual(prompt("s"));
    expect(peek_pending_prompt("s")).toBeNull();
  });

  it.each([
    ["a 200-character text keeps its first 128", "字".repeat(200), "字".repeat(128)],
    ["an emoji counts as one character and is never split", "😀".repeat(130), "😀".repeat(128)],
    ["surrounding space is trimmed first", "  短标题  ", "短标题"],
  ])("titles: %s", (_name, text, title) => {
    expect(session_title(text)).toBe(title);
  });
});
