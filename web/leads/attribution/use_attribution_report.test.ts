import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { reset_api_client_for_tests, set_session_gate } from "@/core/api";
import { create_store } from "@/core/store";
import { install_fake_shell, remove_fake_shell } from "@/core/test_shell";
import { reset_token_cache_for_tests } from "@/core/token_cache";
import { use_attribution_report } from "./use_attribution_report";

const gate_user = create_store<string | null>("id:a");
const answers: Array<(r: Response) => void> = [];
const urls: string[] = [];
const fetch_mock = vi.fn((url: string) => {
  urls.push(url);
  return new Promise<Response>((resolve) => answers.push(resolve));
});
const envelope = (code: number, message: string, data: unknown, status = 200) =>
  new Response(JSON.stringify({ code, message, data }), { status });

beforeEach(() => {
  answers.length = 0;
  urls.length = 0;
  fetch_mock.mockClear();
  vi.stubGlobal("fetch", fetch_mock);
  install_fake_shell({ load_token: () => "t" });
  reset_token_cache_for_tests();
  reset_api_client_for_tests();
  gate_user.set_state("id:a");
  set_session_gate({ get: gate_user.get_state, subscribe: gate_user.subscribe });
});
afterEach(() => {
  set_session_gate(null);
  vi.unstubAllGlobals();
  remove_fake_shell();
});

const report = (range_days: number) => ({ range_days, kpi: {}, anomalies: [], contents: [], channels: [], trend: [] });

describe("use_attribution_report", () => {
  it("reads the range asked for, omits it without one, and reads again when it changes", async () => {
    const { result, rerender } = renderHook(({ range }) => use_attribution_report(range), {
      initialProps: { range: null as "7d" | "90d" | null },
    });
    expect(result.current.is_loading).toBe(true);
    await waitFor(() => expect(urls).toHaveLength(1));
    expect(new URL(urls[0]).search).toBe("");
    act(() => answers[0](envelope(0, "", report(30))));
    await waitFor(() => expect(result.current.report?.range_days).toBe(30));

    rerender({ range: "7d" });
    expect(result.current.report).toBeNull();
    await waitFor(() => expect(urls).toHaveLength(2));
    expect(new URL(urls[1]).searchParams.get("range")).toBe("7d");
    act(() => answers[1](envelope(0, "", report(7))));
    await waitFor(() => expect(result.current.report?.range_days).toBe(7));
    expect(result.current.error_message).toBeNull();
  });

  it.each([
    ["the service's message", envelope(400, "时间范围须为 1d、7d、30d 或 90d", null, 400), "时间范围须为 1d、7d、30d 或 90d"],
    ["the status's text when the answer is not the envelope", new Response("not json", { status: 500 }), "服务异常，请稍后重试"],
  ])("a failure gives no report and %s", async (_, response, message) => {
    const { result } = renderHook(() => use_attribution_report("90d"));
    await waitFor(() => expect(answers).toHaveLength(1));
    act(() => answers[0](response));
    await waitFor(() => expect(result.current.is_loading).toBe(false));
    expect(result.current.report).toBeNull();
    expect(result.current.error_message).toBe(message);
  });

  it("gives anonymous visitors nothing, not even a loading state", () => {
    gate_user.set_state(null);
    const { result } = renderHook(() => use_attribution_report("7d"));
    expect(result.current).toMatchObject({ report: null, is_loading: false, error_message: null });
    expect(fetch_mock).not.toHaveBeenCalled();
  });
});
