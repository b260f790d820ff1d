import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn() };
});
vi.mock("@/core/notify", () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn(), dismiss: vi.fn() } }));

import { ApiError, api_request, set_session_gate, type ApiResult } from "@/core/api";
import { notify } from "@/core/notify";
import { EMPTY_LISTS, load_strategy, use_strategy, type StrategyLoad } from "./use_strategy";

const request = vi.mocked(api_request);

const ANSWERS: Record<string, unknown> = {
  "/strategy/weights": [{ id: "w1" }],
  "/strategy/ab-tests": [{ id: "ab1" }],
  "/strategy/suggestions": [{ id: "s1" }],
  "/strategy/content-options": [{ content_id: "c1" }],
};

beforeEach(() => {
  request.mockReset();
  vi.mocked(notify.success).mockReset();
  vi.mocked(notify.error).mockReset();
  set_session_gate({ get: () => "user_1", subscribe: () => () => {} });
});

afterEach(() => set_session_gate(null));

describe("loading the lists", () => {
  it("reads all four", async () => {
    request.mockImplementation(async (path) => ANSWERS[path]);
    expect(await load_strategy()).toEqual({
      lists: {
        weights: ANSWERS["/strategy/weights"],
        ab_tests: ANSWERS["/strategy/ab-tests"],
        suggestions: ANSWERS["/strategy/suggestions"],
        content_options: ANSWERS["/strategy/content-options"],
      },
      error_message: null,
    });
  });

  it.each([
    ["the service's message", new ApiError(500, "服务异常，请稍后重试"), "服务异常，请稍后重试"],
    ["the page's own text", new Error(""), "策略数据加载失败"],
  ])("one failure empties all four and keeps %s", async (_name, failure, message) => {
    request.mockImplementation(async (path) => {
      if (path === "/strategy/suggestions") throw failure;
      return ANSWERS[path];
    });
    expect(await load_strategy()).toEqual({ lists: EMPTY_LISTS, error_message: message });
  });
});

describe("the action runner", () => {
  const loaded: StrategyLoad = { lists: EMPTY_LISTS, error_message: null };

  it("holds one key while it sends, then notices and reloads on success", async () => {
    const load = vi.fn(async () => loaded);
    const { result } = renderHook(() => use_strategy(load));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(load).toHaveBeenCalledTimes(1);

    let answer!: (r: ApiResult<unknown>) => void;
    const second = vi.fn();
    let done!: Promise<boolean>;
    act(() => {
      done = result.current.run("adopt:s1", () => new Promise<ApiResult<unknown>>((resolve) => (answer = resolve)), "建议已采纳");
    });
    expect(result.current.running).toBe("adopt:s1");
    // A second action while one runs is not sent.
    await act(async () => {
      expect(await result.current.run("feedback", second, "反哺建议已生成")).toBe(false);
    });
    expect(second).not.toHaveBeenCalled();

    await act(async () => {
      answer({ ok: true, code: 0, message: "", data: {} });
      expect(await done).toBe(true);
    });
    expect(result.current.running).toBeNull();
    expect(notify.success).toHaveBeenCalledWith("建议已采纳");
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("shows the service's message on failure and does not reload", async () => {
    const load = vi.fn(async () => loaded);
    const { result } = renderHook(() => use_strategy(load));
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(async () => {
      const ok = await result.current.run(
        "rollback:s1",
        async () => ({ ok: false, code: 409, message: "只有已采纳的建议可以回退" }),
        "建议已回退",
      );
      expect(ok).toBe(false);
    });
    expect(notify.error).toHaveBeenCalledWith("只有已采纳的建议可以回退");
    expect(notify.success).not.toHaveBeenCalled();
    expect(result.current.running).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
