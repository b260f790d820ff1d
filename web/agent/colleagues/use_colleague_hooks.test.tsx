import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { reset_api_client_for_tests } from "@/core/api";
import { notice_store } from "@/core/notify";
import { reset_token_cache_for_tests } from "@/core/token_cache";
import { install_fake_shell, remove_fake_shell } from "@/core/test_shell";
import type { SubagentRole } from "./types";
import { use_session_colleagues } from "./use_session_colleagues";
import { use_subagent_roles } from "./use_subagent_roles";

// The real client runs against a stubbed fetch, so the silence of reads and the
// notices of refusals are the client's own.
const fetch_mock = vi.fn();
const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);
const envelope = (data: unknown, code = 0, message = "", status = 200) =>
  new Response(JSON.stringify({ code, message, data }), { status, headers: { "content-type": "application/json" } });

type Pending = { path: string; resolve: (response: Response) => void };
let pending: Pending[] = [];

/** Answers are handed out by the test, in whatever order it likes. */
function hold_requests() {
  fetch_mock.mockImplementation(
    (url: string) => new Promise<Response>((resolve) => pending.push({ path: new URL(url).pathname, resolve })),
  );
}

beforeEach(() => {
  pending = [];
  reset_api_client_for_tests();
  reset_token_cache_for_tests();
  install_fake_shell({ load_token: () => "token-1" });
  vi.stubGlobal("fetch", fetch_mock);
  notice_store.set_state([]);
});

afterEach(() => {
  vi.unstubAllGlobals();
  fetch_mock.mockReset();
  remove_fake_shell();
});

describe("use_session_colleagues", () => {
  const ANALYST = { role_code: "data_analyst", display_name: "小数", label: "数据分析师" };
  const WRITER = { role_code: "copywriter", display_name: "小文", label: "文案策划" };

  it("reads each session's colleagues and drops an answer for the session before", async () => {
    hold_requests();
    const { result, rerender } = renderHook(({ id }) => use_session_colleagues(id), { initialProps: { id: "s/1" as string | null } });
    await waitFor(() => expect(pending).toHaveLength(1));
    expect(pending[0].path).toMatch(/\/sessions\/s%2F1\/colleagues$/);
    rerender({ id: "s2" });
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => pending[0].resolve(envelope([ANALYST])));
    expect(result.current).toEqual([]);
    await act(async () => pending[1].resolve(envelope([WRITER])));
    expect(result.current).toEqual([WRITER]);
    rerender({ id: null });
    expect(result.current).toEqual([]);
  });

  it("falls back to no colleagues, without a notice, when the read fails", async () => {
    fetch_mock.mockResolvedValue(envelope(null, 404, "会话不存在", 404));
    const { result } = renderHook(() => use_session_colleagues("s1"));
    await waitFor(() => expect(fetch_mock).toHaveBeenCalled());
    await act(async () => {});
    expect(result.current).toEqual([]);
    expect(notices()).toEqual([]);
  });
});

describe("use_subagent_roles", () => {
  const role = (role_code: string, overrides: Partial<SubagentRole> = {}): SubagentRole => ({
    role_code,
    label: "数据分析师",
    display_name: "小数",
    enabled: true,
    tool_name: "mcp__tallow__dispatch_data_analyst",
    provider: "tallow",
    version: 3,
    updated_at: "2026-12-10T08:00:00Z",
    updated_by: "演示管理员",
    tools: [{ code: "query_metrics", display_name: "查询指标" }],
    skills: [],
    ...overrides,
  });

  it("reads the roles silently, names a failure and empties the list, and reads again on reload", async () => {
    fetch_mock.mockResolvedValueOnce(envelope([role("data_analyst"), role("copywriter")]));
    const { result } = renderHook(() => use_subagent_roles());
    expect(result.current.is_loading).toBe(true);
    await waitFor(() => expect(result.current.is_loading).toBe(false));
    expect(result.current.roles.map((r) => r.role_code)).toEqual(["data_analyst", "copywriter"]);

    fetch_mock.mockResolvedValueOnce(envelope(null, 403, "没有权限查看同事配置", 403));
    act(() => result.current.reload());
    await waitFor(() => expect(result.current.error_message).toBe("没有权限查看同事配置"));
    expect(result.current.roles).toEqual([]);

    fetch_mock.mockRejectedValueOnce(new TypeError(""));
    act(() => result.current.reload());
    await waitFor(() => expect(result.current.is_loading).toBe(false));
    expect(result.current.error_message).toBe("网络请求失败，请检查网络后重试");
    expect(notices()).toEqual([]);
  });

  it("puts the saved role in place of the old one and clears the saving mark", async () => {
    fetch_mock.mockResolvedValueOnce(envelope([role("data_analyst"), role("copywriter", { display_name: "小文" })]));
    const { result } = renderHook(() => use_subagent_roles());
    await waitFor(() => expect(result.current.roles).toHaveLength(2));

    let answer: ((response: Response) => void) | undefined;
    fetch_mock.mockImplementationOnce(() => new Promise<Response>((resolve) => (answer = resolve)));
    let saving!: Promise<SubagentRole>;
    act(() => {
      saving = result.current.update("copywriter", { display_name: "文文" });
    });
    expect(result.current.saving_role).toBe("copywriter");
    await waitFor(() => expect(answer).toBeDefined());
    await act(async () => answer!(envelope(role("copywriter", { display_name: "文文", version: 4 }))));
    await expect(saving).resolves.toMatchObject({ display_name: "文文" });
    const [url, init] = fetch_mock.mock.calls.at(-1)!;
    expect([new URL(url).pathname.endsWith("/subagents/roles/copywriter"), init.method, JSON.parse(init.body)]).toEqual([
      true,
      "PATCH",
      { display_name: "文文" },
    ]);
    expect(result.current.roles.map((r) => `${r.role_code}:${r.display_name}:${r.version}`)).toEqual(["data_analyst:小数:3", "copywriter:文文:4"]);
    expect(result.current.saving_role).toBeNull();
  });

  it("shows a refusal, fails, and leaves the list as it was", async () => {
    const roles = [role("data_analyst")];
    fetch_mock.mockResolvedValueOnce(envelope(roles));
    const { result } = renderHook(() => use_subagent_roles());
    await waitFor(() => expect(result.current.roles).toHaveLength(1));
    fetch_mock.mockResolvedValueOnce(envelope(null, 400, "显示名称不能超过 16 个字符", 400));
    let failure: unknown;
    await act(async () => {
      await result.current.update("data_analyst", { display_name: "超".repeat(17) }).catch((error: unknown) => (failure = error));
    });
    expect(failure).toBeInstanceOf(Error);
    expect(notices()).toEqual(["error:显示名称不能超过 16 个字符"]);
    expect(result.current.roles).toEqual(roles);
    expect(result.current.saving_role).toBeNull();
  });
});
