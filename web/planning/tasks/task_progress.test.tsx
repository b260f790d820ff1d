import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { ApiError, api_request, api_send } from "@/core/api";
import { make_task, TASK_START_MS } from "./test_tasks";
import { TaskProgressCard, TaskProgressStrip } from "./task_progress";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(TASK_START_MS + 75_000);
  request.mockReset();
  send.mockReset();
});
afterEach(() => vi.useRealTimers());

function fill() {
  return document.querySelector<HTMLElement>("[data-slot=task-progress-fill]")!;
}

describe("TaskProgressCard", () => {
  it.each([
    [150, "100%", "100"],
    [-20, "0%", "0"],
    [42.5, "42.5%", "42.5"],
  ])("progress %d draws %s and prints the clamped number", async (progress, width, printed) => {
    request.mockResolvedValue(make_task({ progress }));
    render(<TaskProgressCard task_id="t-1" />);
    await settle();
    expect(fill().style.width).toBe(width);
    expect(screen.getByRole("progressbar", { name: "平台直发进度" })).toHaveAttribute("aria-valuenow", printed);
    expect(screen.getByText(`${printed}%`)).toBeInTheDocument();
    expect(screen.getByText("已用 1m 15s")).toBeInTheDocument();
  });

  it("shows the stage, or the status label when the stage is empty", async () => {
    request.mockResolvedValueOnce(make_task({ stage: "", status: "waiting_human" }));
    render(<TaskProgressCard task_id="t-1" />);
    await settle();
    expect(screen.getByText("等待人工")).toBeInTheDocument();
    request.mockResolvedValueOnce(make_task({ stage: "提交发布" }));
    await settle(2_000);
    expect(screen.getByText("提交发布")).toBeInTheDocument();
  });

  it.each([
    ["queued", "取消", false],
    ["dispatched", "取消", false],
    ["running", "取消", false],
    ["waiting_human", "取消", false],
    ["succeeded", null, false],
    ["failed", "重试", true],
    ["canceled", "重试", false],
    ["expired", "重试", true],
  ])("%s offers %s (danger bar: %s)", async (status, button, danger) => {
    request.mockResolvedValue(make_task({ status }));
    render(<TaskProgressCard task_id="t-1" />);
    await settle();
    const buttons = screen.queryAllByRole("button").map((b) => b.textContent);
    expect(buttons).toEqual(button ? [button] : []);
    expect(fill().className.includes("bg-danger")).toBe(danger);
  });

  it("a dispatched task is canceled from the card; both buttons wait while busy", async () => {
    request.mockResolvedValue(make_task({ status: "dispatched" }));
    let answer!: (v: unknown) => void;
    send.mockReturnValueOnce(new Promise((r) => (answer = r)) as never);
    render(<TaskProgressCard task_id="t-1" />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    expect(send).toHaveBeenCalledWith("/tasks/t-1/cancel", { method: "POST" });
    expect(screen.getByRole("button", { name: "取消" })).toBeDisabled();
    await act(async () => answer({ ok: true, code: 0, message: "", data: make_task({ status: "canceled" }) }));
    expect(screen.getByText("已用 1m 15s")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "重试" })).toBeEnabled();
  });

  it("before the first task: the reading text, then a failed read's message and 重新读取", async () => {
    request.mockRejectedValueOnce(new ApiError(503, "网络请求失败，请检查网络后重试"));
    render(<TaskProgressCard task_id="t-1" />);
    expect(screen.getByText("正在读取任务进度…")).toBeInTheDocument();
    await settle();
    expect(screen.getByText("网络请求失败，请检查网络后重试")).toHaveClass("text-danger");
    request.mockResolvedValueOnce(make_task({ status: "succeeded", progress: 100 }));
    fireEvent.click(screen.getByRole("button", { name: "重新读取" }));
    await settle();
    expect(screen.getByText("100%")).toBeInTheDocument();
    expect(screen.queryByText("网络请求失败，请检查网络后重试")).toBeNull();
  });

  it("a read failing after the first keeps the task and shows the message below it", async () => {
    request.mockResolvedValueOnce(make_task()).mockRejectedValueOnce(new ApiError(500, "服务异常，请稍后重试", 500));
    render(<TaskProgressCard task_id="t-1" />);
    await settle(2_000);
    expect(screen.getByText("提交发布")).toBeInTheDocument();
    expect(screen.getByText("服务异常，请稍后重试")).toHaveClass("text-danger");
  });
});

describe("TaskProgressStrip", () => {
  it("renders nothing for no tasks and one card per reference otherwise", async () => {
    const { container, rerender } = render(<TaskProgressStrip tasks={[]} />);
    expect(container).toBeEmptyDOMElement();
    request.mockImplementation(async (path: string) => make_task({ id: path.split("/")[2] }));
    rerender(<TaskProgressStrip tasks={[{ task_id: "a" }, { task_id: "b" }]} />);
    await settle();
    expect(container.querySelectorAll("[data-slot=task-progress-card]")).toHaveLength(2);
    expect(request.mock.calls.map(([path]) => path)).toEqual(["/tasks/a", "/tasks/b"]);
  });
});
