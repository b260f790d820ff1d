import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn(), api_request_raw: vi.fn() };
});

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { api_request, api_request_raw, api_send } from "@/core/api";
import { notice_store } from "@/core/notify";
import { login_dialog_store, session_store } from "@/session/session_store";
import { ChatView } from "./chat_view";
import { SessionHistoryMenu, short_title } from "./history_menu";
import { chat_session_store, reset_sessions, set_pending_prompt } from "./session_store";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);
const raw = vi.mocked(api_request_raw);
const utf8 = new TextEncoder();

function sse(...events: [string, unknown][]): Response {
  const text = events.map(([event, data]) => `event: ${event}\ndata: ${JSON.stringify({ code: 0, message: "", data })}\n\n`).join("");
  return new Response(utf8.encode(text));
}

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

function field() {
  return screen.getByRole("textbox", { name: "输入消息" }) as HTMLTextAreaElement;
}

function type_and_send(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  fireEvent.keyDown(field(), { key: "Enter" });
}

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  raw.mockReset();
  reset_sessions();
  notice_store.set_state([]);
  login_dialog_store.set_state({ is_open: false });
  session_store.set_state({ status: "authenticated", profile: { phone: "13800000001", nickname: null, avatar_url: null, roles: [] } });
});

describe("ChatView", () => {
  it("from the landing view creates a session titled with 128 characters and navigates to it with the pending prompt", async () => {
    const long = `${"😀".repeat(100)}${"增".repeat(100)}`;
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: { id: "n 1", title: "t" } });
    request.mockResolvedValue([]);
    raw.mockResolvedValue(sse(["message", { delta: "收到" }], ["done", null]));
    render(
      <MemoryRouter initialEntries={["/chat"]}>
        <Routes>
          <Route path="/chat" element={<ChatView session_id={null} allow_overview />} />
          <Route path="/chat/:id" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
    type_and_send(`  ${long}  `);
    // Accepted at once: the composer empties before the session exists.
    expect(field().value).toBe("");
    expect(send).toHaveBeenCalledWith("/sessions", { method: "POST", body: { title: Array.from(long).slice(0, 128).join("") } });
    expect(await screen.findByTestId("where")).toHaveTextContent("/chat/n%201");
    expect(chat_session_store.get_state().pending_prompt).toEqual({ session_id: "n 1", content: long, skill_codes: [], reference_asset_ids: [], platform: "" });
  });

  it("a failed creation leaves the landing view with an emptied composer", async () => {
    const created = vi.fn();
    send.mockResolvedValue({ ok: false, code: 500, message: "创建会话失败" });
    render(
      <MemoryRouter>
        <ChatView session_id={null} onSessionCreated={created} allow_overview={false} />
      </MemoryRouter>,
    );
    type_and_send("你好");
    await waitFor(() => expect(notice_store.get_state().map((n) => n.message)).toEqual(["创建会话失败"]));
    await waitFor(() => expect(field()).not.toBeDisabled());
    expect(field().value).toBe("");
    expect(created).not.toHaveBeenCalled();
  });

  it("signed out, sending opens the sign-in dialog and keeps the text", () => {
    session_store.set_state({ status: "anonymous", profile: null });
    render(
      <MemoryRouter>
        <ChatView session_id={null} allow_overview={false} />
      </MemoryRouter>,
    );
    type_and_send("你好");
    expect(login_dialog_store.get_state().is_open).toBe(true);
    expect(field().value).toBe("你好");
    expect(send).not.toHaveBeenCalled();
  });

  it("shows the history with the pending prompt, then sends it once with its platform", async () => {
    set_pending_prompt({ session_id: "s1", content: "第一条问题", skill_codes: [], reference_asset_ids: ["img"], platform: "zhihu" });
    request.mockResolvedValue([]);
    raw.mockResolvedValue(sse(["message", { delta: "这是回答" }], ["done", { finish_reason: "completed" }]));
    render(
      <MemoryRouter>
        <ChatView session_id="s1" allow_overview={false} />
      </MemoryRouter>,
    );
    expect(await screen.findByText("这是回答")).toBeInTheDocument();
    expect(screen.getByText("第一条问题")).toBeInTheDocument();
    expect(request).toHaveBeenCalledWith("/sessions/s1/messages");
    const streams = raw.mock.calls.filter(([path]) => path.endsWith("/messages:stream"));
    expect(streams).toHaveLength(1);
    expect(streams[0][1]?.body).toEqual({ content: "第一条问题", skill_codes: [], reference_asset_ids: ["img"], platform: "zhihu" });
    expect(chat_session_store.get_state().pending_prompt).toBeNull();
    expect(chat_session_store.get_state().active_session_id).toBe("s1");
  });

  it("a failed history shows an empty conversation; sending there appends the question and shows the banner of a cut stream", async () => {
    request.mockRejectedValue(new Error("x"));
    raw.mockResolvedValue(sse(["message", { delta: "半截" }]));
    render(
      <MemoryRouter>
        <ChatView session_id="s2" allow_overview={false} />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.queryByText("向它提一个内容运营问题")).toBeInTheDocument());
    type_and_send("问题二");
    expect(await screen.findByRole("alert")).toHaveTextContent("连接已中断，报告可能不完整");
    expect(screen.getByText("问题二")).toBeInTheDocument();
    expect(raw.mock.calls[0][1]?.body).toEqual({ content: "问题二", skill_codes: [], reference_asset_ids: [], platform: "" });
  });
});

describe("SessionHistoryMenu", () => {
  it.each([
    ["一二三四五六七", "一二三四五六七"],
    ["一二三四五六七八", "一二三四五六七..."],
    ["😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀..."],
  ])("shows %s as %s", (title, shown) => {
    expect(short_title(title)).toBe(shown);
  });

  function menu(open = true) {
    const handlers = { onOpenChange: vi.fn(), onOpenSession: vi.fn(), onDeleted: vi.fn() };
    const view = render(<SessionHistoryMenu open={open} {...handlers} />);
    return { ...handlers, view };
  }

  it("reads 暂无会话 when empty, highlights the active session and opens one", () => {
    const { view, onOpenSession, onOpenChange } = menu();
    expect(screen.getByText("暂无会话")).toBeInTheDocument();
    view.unmount();
    act(() => chat_session_store.set_state({ items: [{ id: "a", title: "渠道分析与复盘报告" }, { id: "b", title: "短" }], status: "ready", active_session_id: "b", pending_prompt: null }));
    const again = menu();
    const entry = screen.getByRole("button", { name: "渠道分析与复盘..." });
    expect(entry).toHaveAttribute("title", "渠道分析与复盘报告");
    expect(screen.getByRole("button", { name: "短" })).toHaveAttribute("aria-current", "true");
    fireEvent.click(entry);
    expect(again.onOpenChange).toHaveBeenCalledWith(false);
    expect(again.onOpenSession).toHaveBeenCalledWith("a");
    expect(onOpenSession).not.toHaveBeenCalled();
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it("deletes only after confirming; a failure keeps the dialog open and the list as it was", async () => {
    act(() => chat_session_store.set_state({ items: [{ id: "a", title: "周报" }], status: "ready", active_session_id: null, pending_prompt: null }));
    const { onDeleted } = menu();
    fireEvent.click(screen.getByRole("button", { name: "删除会话 周报" }));
    const dialog = await screen.findByRole("dialog", { name: "删除会话" });
    expect(dialog).toHaveTextContent("确认删除会话「周报」？该操作不可撤销。");
    expect(send).not.toHaveBeenCalled();

    send.mockResolvedValueOnce({ ok: false, code: 500, message: "删除失败" });
    fireEvent.click(screen.getByRole("button", { name: "确认删除" }));
    await waitFor(() => expect(notice_store.get_state().map((n) => n.message)).toEqual(["删除失败"]));
    expect(screen.getByRole("dialog", { name: "删除会话" })).toBeInTheDocument();
    expect(chat_session_store.get_state().items).toHaveLength(1);
    expect(onDeleted).not.toHaveBeenCalled();

    send.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: null });
    fireEvent.click(screen.getByRole("button", { name: "确认删除" }));
    await waitFor(() => expect(onDeleted).toHaveBeenCalledWith("a"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(chat_session_store.get_state().items).toEqual([]);
  });
});
