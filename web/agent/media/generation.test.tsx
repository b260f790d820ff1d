import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn(), api_send: vi.fn() };
});

import { api_request, api_send, type ApiResult } from "@/core/api";
import { make_task } from "@/planning/tasks/test_tasks";
import type { Task } from "@/planning/tasks";
import {
  generated_asset_ids,
  generation_progress_value,
  generation_status_text,
  use_generation_task,
  type GenerationOutcome,
} from "./generation";
import { clamp_image_count, clamp_video_duration } from "./media_options";

const request = vi.mocked(api_request);
const send = vi.mocked(api_send);

describe("option clamps", () => {
  it.each([
    [9, 4],
    [0, 1],
    ["3", 3],
    [2.7, 2],
    [-5, 1],
    ["", 1],
    ["abc", 1],
    [Infinity, 4],
  ])("image count %s stores %s", (typed, stored) => {
    expect(clamp_image_count(typed)).toBe(stored);
  });

  it.each([
    [90, 60],
    [0, 1],
    [60, 60],
    ["15", 15],
    [null, 1],
  ])("video duration %s stores %s", (typed, stored) => {
    expect(clamp_video_duration(typed)).toBe(stored);
  });
});

describe("generation status", () => {
  it.each<[Partial<Task>, string, number | null]>([
    [{ status: "queued", stage: "", progress: 0 }, "生成中：排队（0%）", 5],
    [{ status: "dispatched", stage: "", progress: 3 }, "生成中：排队（3%）", 5],
    [{ status: "running", stage: "生成图片", progress: 40 }, "生成中：生成图片（40%）", 40],
    [{ status: "running", stage: "转存素材", progress: 130 }, "生成中：转存素材（100%）", 100],
    [{ status: "waiting_human", stage: "", progress: 50 }, "生成中：排队（50%）", null],
    [{ status: "succeeded", progress: 100 }, "生成完成，正在保存…", null],
    [{ status: "failed", error_message: "上游模型生成超时，请稍后重试" }, "生成失败：上游模型生成超时，请稍后重试", null],
    [{ status: "failed", error_message: null }, "生成失败：未知原因", null],
    [{ status: "failed", error_message: "" }, "生成失败：未知原因", null],
    [{ status: "canceled" }, "生成已取消", null],
    [{ status: "expired" }, "生成已过期", null],
  ])("%o reads %s with bar %s", (over, text, bar) => {
    const task = make_task(over);
    expect(generation_status_text(task)).toBe(text);
    expect(generation_progress_value(task)).toBe(bar);
  });

  it.each<[Task["result"], string[]]>([
    [{ asset_ids: ["a", "b"] }, ["a", "b"]],
    [{ asset_ids: ["a", "", 7, null, "c"] }, ["a", "c"]],
    [{ asset_ids: ["v"], asset_id: "v" }, ["v"]],
    [{ asset_id: "v" }, ["v"]],
    [{ asset_ids: [], asset_id: "v" }, []],
    [{ asset_ids: "a", asset_id: "v" }, ["v"]],
    [{ asset_id: "" }, []],
    [{}, []],
    [null, []],
  ])("result %o gives ids %o", (result, ids) => {
    expect(generated_asset_ids(result)).toEqual(ids);
  });
});

describe("use_generation_task", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    request.mockReset();
    send.mockReset();
  });
  afterEach(() => vi.useRealTimers());

  async function wait_ms(ms: number) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  }

  function answer_reads(...tasks: Task[]) {
    let n = 0;
    request.mockImplementation(async () => tasks[Math.min(n++, tasks.length - 1)]);
  }

  const saved: ApiResult = { ok: true, code: 0, message: "ok", data: {} };

  it("saves every produced asset in parallel once, then reports the ids", async () => {
    answer_reads(
      make_task({ status: "running", stage: "生成图片", progress: 40 }),
      make_task({ status: "succeeded", progress: 100, result: { asset_ids: ["a1", "a2", "a3"] } }),
    );
    const pending: Array<(r: ApiResult) => void> = [];
    send.mockImplementation(() => new Promise((resolve) => pending.push(resolve)));
    const done = vi.fn<(o: GenerationOutcome) => void>();
    const { result, rerender } = renderHook(() => use_generation_task("t-1", done));
    await wait_ms(0);
    expect(result.current.phase).toBe("generating");
    expect(result.current.status_text).toBe("生成中：生成图片（40%）");
    expect(result.current.progress).toBe(40);

    await wait_ms(2000);
    expect(result.current.phase).toBe("saving");
    expect(result.current.status_text).toBe("生成完成，正在保存…");
    // All three saves are in flight before any answers.
    expect(send.mock.calls.map(([path]) => path)).toEqual([
      "/media-assets/a1/save",
      "/media-assets/a2/save",
      "/media-assets/a3/save",
    ]);
    rerender();
    await wait_ms(10_000);
    expect(send).toHaveBeenCalledTimes(3);
    expect(done).not.toHaveBeenCalled();

    await act(async () => pending.forEach((resolve) => resolve(saved)));
    expect(done).toHaveBeenCalledTimes(1);
    expect(done).toHaveBeenCalledWith({ ok: true, asset_ids: ["a1", "a2", "a3"] });
  });

  it("reports the first refused save by the order of the ids", async () => {
    answer_reads(make_task({ status: "succeeded", result: { asset_ids: ["a1", "a2", "a3"] } }));
    send.mockImplementation(async (path) => {
      if (path.includes("a1")) return saved;
      if (path.includes("a2")) return { ok: false, code: 404, message: "素材不存在" };
      return { ok: false, code: 500, message: "服务异常" };
    });
    const done = vi.fn();
    renderHook(() => use_generation_task("t-1", done));
    await wait_ms(0);
    expect(done).toHaveBeenCalledWith({ ok: false, message: "素材不存在" });
  });

  it("a success without assets saves nothing and says so", async () => {
    answer_reads(make_task({ status: "succeeded", result: { asset_ids: [] } }));
    const done = vi.fn();
    renderHook(() => use_generation_task("t-1", done));
    await wait_ms(0);
    expect(send).not.toHaveBeenCalled();
    expect(done).toHaveBeenCalledWith({ ok: false, message: "生成完成但没有返回素材，请重试" });
  });

  it.each([
    ["failed", "生成失败：上游模型生成超时，请稍后重试"],
    ["canceled", "生成已取消"],
    ["expired", "生成已过期"],
  ])("a %s task ends the follow with its line and saves nothing", async (status, line) => {
    answer_reads(make_task({ status: "running" }), make_task({ status, error_message: "上游模型生成超时，请稍后重试" }));
    const done = vi.fn();
    const { result } = renderHook(() => use_generation_task("t-1", done));
    await wait_ms(2000);
    expect(result.current.phase).toBe("ended");
    expect(result.current.status_text).toBe(line);
    expect(result.current.progress).toBeNull();
    await wait_ms(10_000);
    expect(request).toHaveBeenCalledTimes(2);
    expect(send).not.toHaveBeenCalled();
    expect(done).not.toHaveBeenCalled();
  });

  it("a failed read ends the follow with the watcher's error", async () => {
    request.mockRejectedValue(new Error("网络请求失败，请检查网络后重试"));
    const { result } = renderHook(() => use_generation_task("t-1", vi.fn()));
    await wait_ms(0);
    expect(result.current.phase).toBe("ended");
    expect(result.current.watch_error).toBe("网络请求失败，请检查网络后重试");
  });

  it("drops the outcome when the caller has let go of the task while saving", async () => {
    answer_reads(make_task({ status: "succeeded", result: { asset_id: "v1" } }));
    let resolve_save!: (r: ApiResult) => void;
    send.mockImplementation(() => new Promise((resolve) => (resolve_save = resolve)));
    const done = vi.fn();
    const { result, rerender } = renderHook(({ id }) => use_generation_task(id, done), {
      initialProps: { id: "t-1" as string | null },
    });
    await wait_ms(0);
    expect(send).toHaveBeenCalledWith("/media-assets/v1/save", { method: "POST" });
    rerender({ id: null });
    expect(result.current.phase).toBe("idle");
    expect(result.current.status_text).toBeNull();
    await act(async () => resolve_save(saved));
    expect(done).not.toHaveBeenCalled();
  });
});
