import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_request, api_send } from "@/core/api";
import { notice_store } from "@/core/notify";
import { NotificationsDialog } from "./notifications_dialog";
import { NOTIFICATIONS_CHANGED_EVENT, type NotificationRecord } from "./notifications";
import { session_store } from "./session_store";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

const row = (over: Partial<NotificationRecord>): NotificationRecord => ({
  id: "n1", title: "标题", body: "正文", category: "system", read_at: null, link: null, created_at: "2026-12-01T00:00:00Z", ...over,
});

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

function setup(items: NotificationRecord[], unread: number) {
  request.mockImplementation(async (path: string) => {
    if (path === "/notifications/unread-count") return { unread_count: unread };
    if (path.startsWith("/notifications?")) return { items, total: items.length };
    throw new Error(`unexpected ${path}`);
  });
  const on_open_change = vi.fn();
  render(
    <MemoryRouter initialEntries={["/dashboard"]}>
      <NotificationsDialog open on_open_change={on_open_change} />
      <Where />
    </MemoryRouter>,
  );
  return { on_open_change };
}

const list_calls = () => request.mock.calls.filter(([path]) => String(path).startsWith("/notifications?"));

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  notice_store.set_state([]);
  session_store.set_state({ status: "authenticated", profile: { phone: "13800000001", nickname: null, avatar_url: null, roles: [] } });
});

describe("NotificationsDialog", () => {
  it("asks for the list with the query in order and disables mark-all with nothing unread", async () => {
    setup([row({ read_at: "2026-12-02T00:00:00Z" })], 0);
    await screen.findByText("标题");
    expect(list_calls()[0][0]).toBe("/notifications?unread_only=false&page=1&page_size=20");
    expect(screen.getByRole("button", { name: "全部已读" })).toBeDisabled();
  });

  it("opens a read item with a link without any request, navigates and closes", async () => {
    const { on_open_change } = setup([row({ read_at: "2026-12-02T00:00:00Z", link: "/tasks" })], 0);
    fireEvent.click(await screen.findByRole("button", { name: /标题/ }));
    expect(send).not.toHaveBeenCalled();
    expect(screen.getByTestId("where")).toHaveTextContent("/tasks");
    expect(on_open_change).toHaveBeenCalledWith(false);
  });

  it("marks an unread item without a link read, refreshes list and badge readers, and stays open", async () => {
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: null });
    const changed = vi.fn();
    window.addEventListener(NOTIFICATIONS_CHANGED_EVENT, changed);
    const { on_open_change } = setup([row({ id: "a/b" })], 1);
    expect(await screen.findByRole("img", { name: "未读" })).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: /标题/ }));
    });
    expect(send).toHaveBeenCalledWith("/notifications/a%2Fb/read", { method: "POST" });
    await waitFor(() => expect(list_calls()).toHaveLength(2));
    expect(changed).toHaveBeenCalledTimes(1);
    expect(on_open_change).not.toHaveBeenCalled();
    expect(screen.getByTestId("where")).toHaveTextContent("/dashboard");
    window.removeEventListener(NOTIFICATIONS_CHANGED_EVENT, changed);
  });

  it("still follows the link when marking read fails, after showing the message", async () => {
    send.mockResolvedValue({ ok: false, code: 500, message: "服务异常，请稍后重试" });
    const { on_open_change } = setup([row({ link: "/account/bill" })], 1);
    const item = await screen.findByRole("button", { name: /标题/ });
    await act(async () => {
      fireEvent.click(item);
    });
    expect(notice_store.get_state().map((notice) => notice.message)).toEqual(["服务异常，请稍后重试"]);
    expect(screen.getByTestId("where")).toHaveTextContent("/account/bill");
    expect(on_open_change).toHaveBeenCalledWith(false);
  });

  it("shows the unread tab's empty text and keeps the page when switching tabs", async () => {
    setup([], 0);
    expect(await screen.findByText("暂无通知")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: "仅未读" }));
    expect(await screen.findByText("暂无未读通知")).toBeInTheDocument();
    expect(list_calls().at(-1)![0]).toBe("/notifications?unread_only=true&page=1&page_size=20");
  });
});
