import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn() };
});

import { ApiError, api_request } from "@/core/api";
import { make_task } from "./test_tasks";
import { wait_for_task } from "./wait_for_task";

const request = vi.mocked(api_request);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  request.mockReset();
});
afterEach(() => vi.useRealTimers());

/** Starts the wait and records how it ends, so the test can move the clock meanwhile. */
function start(id: string) {
  const outcome: { task?: unknown; error?: unknown } = {};
  const done = wait_for_task(id).then(
    (task) => (outcome.task = task),
    (error: unknown) => (outcome.error = error),
  );
  return { outcome, done };
}

describe("wait_for_task", () => {
  it.each(["waiting_human", "succeeded", "failed", "canceled", "expired"])("returns a %s task at its first read", async (status) => {
    request.mockResolvedValue(make_task({ status }));
    const task = await wait_for_task("t-1");
    expect(task.status).toBe(status);
    expect(request).toHaveBeenCalledTimes(1);
    expect(request).toHaveBeenCalledWith("/tasks/t-1", { signal: undefined });
  });

  it("reads every 1000 ms while queued, dispatched or running", async () => {
    const answers = ["queued", "dispatched", "running", "succeeded"].map((status) => make_task({ status }));
    answers.forEach((task) => request.mockResolvedValueOnce(task));
    const { outcome } = start("t-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(request).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(request).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(request).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(request).toHaveBeenCalledTimes(4);
    expect(outcome.task).toBe(answers[3]);
  });

  it("fails with the time-out text after 180 reads of a task that stays running", async () => {
    request.mockResolvedValue(make_task({ status: "running" }));
    const { outcome } = start("t-1");
    await vi.advanceTimersByTimeAsync(178_000);
    expect(request).toHaveBeenCalledTimes(179);
    expect(outcome.error).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(request).toHaveBeenCalledTimes(180);
    expect((outcome.error as Error).message).toBe("任务执行超时，请到任务中心查看进度");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(request).toHaveBeenCalledTimes(180);
  });

  it("a failing read ends the wait with that read's error", async () => {
    const failure = new ApiError(404, "任务不存在", 404);
    request.mockResolvedValueOnce(make_task({ status: "queued" })).mockRejectedValueOnce(failure);
    const { outcome, done } = start("t-1");
    await vi.advanceTimersByTimeAsync(1_000);
    await done;
    expect(outcome.error).toBe(failure);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(request).toHaveBeenCalledTimes(2);
  });
});
