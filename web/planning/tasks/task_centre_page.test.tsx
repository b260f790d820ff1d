import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_request, api_send, set_session_gate } from "@/core/api";
import { notice_store } from "@/core/notify";
import { make_task } from "./test_tasks";
import type { Task } from "./task_record";
import TaskCentrePage from "./task_centre_page";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

const ROWS: Task[] = [
  make_task({ id: "over", progress: 150, stage: "", status: "dispatched", payload: {} }),
  make_task({ id: "under", progress: -5, status: "queued", scheduled_at: "2026-12-16T01:00:00.000Z" }),
  make_task({ id: "failed", status: "failed", error_message: "知乎授权已过期", payload: { count: 3, tags: ["a", "b"], note: "x y" } }),
];

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

beforeEach(() => {
  request.mockReset();
  send.mockReset();
  notice_store.set_state([]);
  request.mockResolvedValue({ items: ROWS, total: 3 });
  set_session_gate({ get: () => "user:1", subscribe: () => () => {} });
});
afterEach(() => set_session_gate(null));

function row(id: string) {
  return document.querySelector<HTMLElement>(`tr[data-task-id="${id}"]`)!;
}

async function open_detail(id: string) {
  fireEvent.click(within(row(id)).getByRole("button", { name: "查看" }));
  return screen.findByRole("dialog", { name: "任务详情" });
}

describe("task centre", () => {
  it("asks for the first page without filters and prints raw progress, — for an empty stage and the planned time", async () => {
    render(<TaskCentrePage />);
    await settle();
    expect(request).toHaveBeenCalledWith("/tasks", { query: { status: undefined, task_type: undefined, page: 1, page_size: 20 } });
    const cells = (id: string) => within(row(id)).getAllByRole("cell").map((c) => c.textContent);
    expect(cells("over")).toEqual(["over", "平台直发", "内容「冬季护肤」· 知乎", "—", "150%", "已下发", "2026/12/15 12:00", "查看"]);
    expect(cells("under")[4]).toBe("-5%");
    expect(cells("under")[6]).toBe("2026/12/15 12:00计划 2026/12/16 09:00");
  });

  it("the dialog prints raw progress over a clamped bar; a dispatched task cannot be canceled there", async () => {
    render(<TaskCentrePage />);
    await settle();
    const dialog = await open_detail("over");
    expect(within(dialog).getByText("任务 ID：over")).toBeInTheDocument();
    expect(within(dialog).getByText("150%")).toBeInTheDocument();
    expect(within(dialog).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "100");
    expect(within(dialog).getByText("当前阶段：—")).toBeInTheDocument();
    const payload = within(dialog).getByRole("heading", { name: "任务入参" }).parentElement!;
    expect(payload).toHaveTextContent(/^任务入参—$/);
    expect(within(dialog).getAllByRole("button").map((b) => b.textContent)).toEqual(["关闭", ""]);
  });

  it.each([
    ["under", ["取消任务", "关闭"]],
    ["failed", ["重试", "关闭"]],
  ])("%s offers %j", async (id, buttons) => {
    render(<TaskCentrePage />);
    await settle();
    const dialog = await open_detail(id);
    expect(within(dialog).getAllByRole("button").map((b) => b.textContent).filter(Boolean)).toEqual(buttons);
  });

  it("lists every payload entry as text, shows the failure, and after a retry the returned task and a reloaded list", async () => {
    render(<TaskCentrePage />);
    await settle();
    const dialog = await open_detail("failed");
    expect(within(dialog).getByRole("alert")).toHaveTextContent("知乎授权已过期");
    expect(within(dialog).getByText("count").nextSibling).toHaveTextContent("3");
    expect(within(dialog).getByText("tags").nextSibling).toHaveTextContent('["a","b"]');
    expect(within(dialog).getByText("note").nextSibling).toHaveTextContent("x y");

    send.mockResolvedValueOnce({ ok: false, code: 409, message: "任务仍在进行中，无法重试" });
    fireEvent.click(within(dialog).getByRole("button", { name: "重试" }));
    await settle();
    expect(notice_store.get_state().map((n) => n.message)).toEqual(["任务仍在进行中，无法重试"]);
    expect(within(dialog).getByText("已失败")).toBeInTheDocument();
    expect(request).toHaveBeenCalledTimes(1);

    send.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: make_task({ id: "failed", status: "queued", progress: 0 }) });
    fireEvent.click(within(dialog).getByRole("button", { name: "重试" }));
    await settle();
    expect(send).toHaveBeenLastCalledWith("/tasks/failed/retry", { method: "POST" });
    expect(notice_store.get_state().at(-1)).toMatchObject({ variant: "success", message: "任务已重新排队" });
    expect(within(dialog).getByText("排队中")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "取消任务" })).toBeEnabled();
    expect(request).toHaveBeenCalledTimes(2);
  });

  it("an empty list shows the empty state; a failed load its message", async () => {
    request.mockResolvedValueOnce({ items: [], total: 0 });
    const { unmount } = render(<TaskCentrePage />);
    await settle();
    expect(screen.getByText("暂无任务")).toBeInTheDocument();
    expect(screen.getByText("内容生成、归因结算、平台同步等长任务会出现在这里")).toBeInTheDocument();
    expect(screen.queryByRole("navigation")).toBeNull();
    unmount();

    request.mockRejectedValueOnce(new Error("服务异常，请稍后重试"));
    render(<TaskCentrePage />);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("服务异常，请稍后重试");
  });
});
