import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { ApiError, api_request, api_send, type ApiResult } from "@/core/api";
import { notice_store } from "@/core/notify";
import { make_task, TASK_START_MS } from "./test_tasks";
import type { Task } from "./task_record";
import { watch_task } from "./watch_task";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

async function wait_ms(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function reads(): number {
  return request.mock.calls.filter(([path]) => path.startsWith("/tasks/")).length;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(TASK_START_MS + 95_000);
  request.mockReset();
  send.mockReset();
  notice_store.set_state([]);
});
afterEach(() => vi.useRealTimers());

describe("watch_task", () => {
  it("with no id reads nothing", async () => {
    const { result } = renderHook(() => watch_task(null));
    await wait_ms(10_000);
    expect(request).not.toHaveBeenCalled();
    expect(result.current.task).toBeNull();
  });

  it.each(["succeeded", "failed", "canceled", "expired"])("reads every 2000 ms and stops at %s", async (final) => {
    const answers = [make_task({ status: "queued" }), make_task({ status: "waiting_human" }), make_task({ status: final })];
    request.mockImplementation(async () => answers[Math.min(reads() - 1, answers.length - 1)]);
    const { result } = renderHook(() => watch_task("t/1"));
    await wait_ms(0);
    expect(reads()).toBe(1);
    expect(request.mock.calls[0][0]).toBe("/tasks/t%2F1");
    expect(result.current.task?.status).toBe("queued");
    await wait_ms(1_999);
    expect(reads()).toBe(1);
    await wait_ms(1);
    expect(reads()).toBe(2);
    expect(result.current.task?.status).toBe("waiting_human");
    await wait_ms(2_000);
    expect(result.current.task?.status).toBe(final);
    await wait_ms(20_000);
    expect(reads()).toBe(3);
  });

  it("a failed read stops reading and keeps its message; refresh clears it and starts again", async () => {
    request.mockResolvedValueOnce(make_task());
    request.mockRejectedValueOnce(new ApiError(500, "服务异常，请稍后重试", 500));
    const { result } = renderHook(() => watch_task("t-1"));
    await wait_ms(2_000);
    expect(result.current.error_message).toBe("服务异常，请稍后重试");
    expect(result.current.task?.status).toBe("running");
    await wait_ms(10_000);
    expect(reads()).toBe(2);

    // A failure without a message of its own gets the watcher's text.
    request.mockRejectedValueOnce(new Error(""));
    act(() => result.current.refresh());
    expect(result.current.error_message).toBeNull();
    await wait_ms(0);
    expect(reads()).toBe(3);
    expect(result.current.error_message).toBe("任务进度读取失败");

    request.mockResolvedValue(make_task({ progress: 60 }));
    act(() => result.current.refresh());
    await wait_ms(0);
    expect(result.current.task?.progress).toBe(60);
    await wait_ms(2_000);
    expect(reads()).toBe(5);
  });

  it("elapsed counts to now while unfinished and is fixed once finished", async () => {
    request.mockResolvedValueOnce(make_task());
    request.mockResolvedValueOnce(make_task({ status: "succeeded", finished_at: "2026-12-15T04:01:10.900Z" }));
    const { result } = renderHook(() => watch_task("t-1"));
    await wait_ms(0);
    expect(result.current.elapsed_seconds).toBe(95);
    await wait_ms(2_000);
    expect(result.current.elapsed_seconds).toBe(70);
    await wait_ms(60_000);
    expect(result.current.elapsed_seconds).toBe(70);
  });

  it("never counts below 0", async () => {
    request.mockResolvedValue(make_task({ created_at: "2026-12-15T05:00:00.000Z" }));
    const { result } = renderHook(() => watch_task("t-1"));
    await wait_ms(0);
    expect(result.current.elapsed_seconds).toBe(0);
  });

  it("cancel: busy while sending; a refusal is a notice and changes nothing; success stores the task and ends polling", async () => {
    request.mockResolvedValue(make_task({ status: "dispatched" }));
    const { result } = renderHook(() => watch_task("t-1"));
    await wait_ms(0);

    const refused = deferred<ApiResult<Task>>();
    send.mockReturnValueOnce(refused.promise as never);
    let pending!: Promise<void>;
    act(() => {
      pending = result.current.cancel();
    });
    expect(result.current.is_busy).toBe(true);
    expect(send).toHaveBeenCalledWith("/tasks/t-1/cancel", { method: "POST" });
    await act(async () => {
      refused.resolve({ ok: false, code: 409, message: "任务已结束，无法取消" });
      await pending;
    });
    expect(result.current.is_busy).toBe(false);
    expect(notice_store.get_state().map((n) => [n.variant, n.message])).toEqual([["error", "任务已结束，无法取消"]]);
    expect(result.current.task?.status).toBe("dispatched");

    send.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: make_task({ status: "canceled", finished_at: "2026-12-15T04:01:00.000Z" }) });
    await act(() => result.current.cancel());
    expect(result.current.task?.status).toBe("canceled");
    expect(result.current.elapsed_seconds).toBe(60);
    const after = reads();
    await wait_ms(10_000);
    expect(reads()).toBe(after);
  });

  it("retry: success stores the task, clears the error and reads again at once", async () => {
    request.mockResolvedValueOnce(make_task({ status: "failed", error_message: "知乎授权已过期" }));
    const { result } = renderHook(() => watch_task("t-1"));
    await wait_ms(0);
    expect(reads()).toBe(1);

    send.mockResolvedValueOnce({ ok: false, code: 409, message: "任务仍在进行中，无法重试" });
    await act(() => result.current.retry());
    expect(notice_store.get_state().at(-1)?.message).toBe("任务仍在进行中，无法重试");
    expect(result.current.task?.status).toBe("failed");
    expect(reads()).toBe(1);

    request.mockResolvedValue(make_task({ status: "running", progress: 5 }));
    send.mockResolvedValueOnce({ ok: true, code: 0, message: "", data: make_task({ status: "queued", progress: 0 }) });
    await act(() => result.current.retry());
    expect(send).toHaveBeenLastCalledWith("/tasks/t-1/retry", { method: "POST" });
    await wait_ms(0);
    expect(reads()).toBe(2);
    expect(result.current.task?.status).toBe("running");
    await wait_ms(2_000);
    expect(reads()).toBe(3);
  });

  it("a new id drops the old one's late answer and polling; unmounting stops reading", async () => {
    const first = deferred<Task>();
    request.mockReturnValueOnce(first.promise as never);
    request.mockResolvedValue(make_task({ id: "t-2", business_key: "第二个" }));
    const { result, rerender, unmount } = renderHook(({ id }) => watch_task(id), { initialProps: { id: "t-1" } });
    rerender({ id: "t-2" });
    await wait_ms(0);
    await act(async () => first.resolve(make_task({ id: "t-1" })));
    expect(result.current.task?.id).toBe("t-2");
    expect(request.mock.calls.map(([path]) => path)).toEqual(["/tasks/t-1", "/tasks/t-2"]);

    rerender({ id: "" });
    expect(result.current.task).toBeNull();
    await wait_ms(10_000);
    expect(reads()).toBe(2);

    rerender({ id: "t-2" });
    await wait_ms(0);
    expect(reads()).toBe(3);
    unmount();
    await wait_ms(10_000);
    expect(reads()).toBe(3);
  });
});
