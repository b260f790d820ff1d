import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn() };
});

import { ApiError, api_request, set_session_gate } from "@/core/api";
import { EMPTY_SNAPSHOT, load_content_snapshot, use_content_snapshot, type ContentSnapshot } from "./use_content_snapshot";

const request = vi.mocked(api_request);

const ANSWERS: Record<string, unknown> = {
  "/content/overview": { topics: 3, contents: 2, pending_review: 1, published_records: 0 },
  "/content/topics": [{ id: "tp_1" }],
  "/content/items": [{ id: "ct_1" }],
  "/content/publish-records": [{ id: "pr_1" }],
  "/content/options": { platforms: [], industry_packs: [] },
};

beforeEach(() => {
  request.mockReset();
  set_session_gate({ get: () => "user_1", subscribe: () => () => {} });
});

afterEach(() => set_session_gate(null));

describe("loading the snapshot", () => {
  it("holds all five lists when every read succeeds", async () => {
    request.mockImplementation(async (path) => ANSWERS[path]);
    const snapshot = await load_content_snapshot();
    expect(request.mock.calls.map(([path]) => path).sort()).toEqual(Object.keys(ANSWERS).sort());
    expect(snapshot).toEqual({
      overview: ANSWERS["/content/overview"],
      topics: ANSWERS["/content/topics"],
      items: ANSWERS["/content/items"],
      records: ANSWERS["/content/publish-records"],
      options: ANSWERS["/content/options"],
      error_message: null,
    });
  });

  it.each([
    ["the service's message", new ApiError(500, "服务异常，请稍后重试"), "服务异常，请稍后重试"],
    ["the page's own text when the failure says nothing", new Error(""), "内容数据加载失败"],
  ])("one failed list empties everything and keeps %s", async (_name, failure, message) => {
    request.mockImplementation(async (path) => {
      if (path === "/content/publish-records") throw failure;
      return ANSWERS[path];
    });
    expect(await load_content_snapshot()).toEqual({ ...EMPTY_SNAPSHOT, error_message: message });
  });
});

describe("the snapshot hook", () => {
  const snapshot_with = (id: string): ContentSnapshot => ({ ...EMPTY_SNAPSHOT, items: [{ id } as never] });

  it("drops an older load that answers after a newer one", async () => {
    const answers: Array<(s: ContentSnapshot) => void> = [];
    const load = vi.fn(() => new Promise<ContentSnapshot>((resolve) => answers.push(resolve)));
    const { result } = renderHook(() => use_content_snapshot(load));
    expect(result.current.loading).toBe(true);
    let second!: Promise<void>;
    act(() => {
      second = result.current.reload();
    });
    expect(answers).toHaveLength(2);
    await act(async () => {
      answers[1]!(snapshot_with("new"));
      await second;
    });
    await act(async () => answers[0]!(snapshot_with("old")));
    expect(result.current.loading).toBe(false);
    expect(result.current.snapshot.items.map((item) => item.id)).toEqual(["new"]);
  });

  it("asks for nothing while nobody is signed in", async () => {
    set_session_gate({ get: () => null, subscribe: () => () => {} });
    const load = vi.fn(async () => snapshot_with("x"));
    const { result } = renderHook(() => use_content_snapshot(load));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(load).not.toHaveBeenCalled();
    expect(result.current.snapshot).toEqual(EMPTY_SNAPSHOT);
  });
});
