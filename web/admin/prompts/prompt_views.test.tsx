import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { reset_api_client_for_tests, set_session_gate } from "@/core/api";
import { notice_store } from "@/core/notify";
import { install_fake_shell, remove_fake_shell } from "@/core/test_shell";
import { reset_token_cache_for_tests } from "@/core/token_cache";
import { session_store } from "@/session/session_store";
import { PromptDialog } from "./prompt_dialog";
import { PromptListView } from "./prompt_list_view";
import type { PromptDetail, PromptItem } from "./types";

vi.setConfig({ testTimeout: 30_000 });

// The real client over a stubbed fetch: reads are silent, refusals notice themselves.
const fetch_mock = vi.fn();
const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);
const envelope = (data: unknown, code = 0, message = "", status = 200) =>
  new Response(JSON.stringify({ code, message, data }), { status, headers: { "content-type": "application/json" } });

type Call = { method: string; path: string; body: unknown };
let calls: Call[] = [];
let answer: (call: Call) => Response | Promise<Response>;

function item(key: string, kind: string, over: Partial<PromptItem> = {}): PromptItem {
  return {
    key,
    subject: `${key} 主题`,
    kind,
    available: true,
    overridden: false,
    revision: null,
    editable: kind !== "planner" && kind !== "generation",
    version: "0123456789abcdef".repeat(4),
    source: "仓库基线",
    location: `agent/prompts/${key}.md`,
    updated_at: null,
    updated_by: null,
    gates: [],
    ...over,
  };
}

function detail(over: Partial<PromptDetail> = {}): PromptDetail {
  return {
    ...item("persona.copywriter", "persona", { overridden: true, revision: 2, updated_by: "演示管理员", updated_at: "2026-12-15T04:00:00.000Z" }),
    content: "第二版正文",
    versions: [
      { version: 2, is_current: true, digest: "b".repeat(64), created_by: "演示管理员", created_at: "2026-12-15T04:00:00.000Z" },
      { version: 1, is_current: false, digest: "a".repeat(64), created_by: null, created_at: "2026-12-01T04:00:00.000Z" },
    ],
    ...over,
  };
}

function sign_in(permissions: string[]) {
  session_store.set_state({ status: "authenticated", profile: { phone: "13800000001", nickname: "演示管理员", avatar_url: null, roles: [], permissions } });
  set_session_gate({ get: () => "user:1", subscribe: () => () => {} });
}

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

beforeEach(() => {
  calls = [];
  answer = () => envelope(null, 404, "unexpected", 404);
  reset_api_client_for_tests();
  reset_token_cache_for_tests();
  install_fake_shell({ load_token: () => "token-1" });
  fetch_mock.mockImplementation(async (url: string, init?: RequestInit) => {
    const call = {
      method: init?.method ?? "GET",
      path: new URL(url).pathname.replace(/^.*\/api\/v1/, ""),
      body: typeof init?.body === "string" ? JSON.parse(init.body) : undefined,
    };
    calls.push(call);
    return answer(call);
  });
  vi.stubGlobal("fetch", fetch_mock);
  notice_store.set_state([]);
  sign_in(["prompt:read", "prompt:write"]);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  fetch_mock.mockReset();
  remove_fake_shell();
  set_session_gate(null);
  session_store.set_state({ status: "idle", profile: null });
});

describe("PromptDialog", () => {
  it("a refused save keeps what was typed and says why; a later save shows the service's text", async () => {
    let put_answer: Response = envelope(null, 400, "提示词正文不能超过 20000 个字符", 400);
    answer = (call) => (call.method === "PUT" ? put_answer : envelope(detail()));
    const changed = vi.fn();
    render(<PromptDialog prompt_key="persona.copywriter" onOpenChange={() => {}} onChanged={changed} />);
    const box = await screen.findByRole("textbox", { name: "生效正文" });
    await settle();
    expect(box).toHaveValue("第二版正文");
    expect(screen.getByText("库内第 2 版（演示管理员 · 2026/12/15 12:00）")).toBeInTheDocument();

    fireEvent.change(box, { target: { value: "  新写的正文  " } });
    fireEvent.click(screen.getByRole("button", { name: "保存新版本" }));
    await settle();
    expect(calls.filter((c) => c.method === "PUT")).toEqual([{ method: "PUT", path: "/prompts/persona.copywriter", body: { content: "新写的正文" } }]);
    expect(notices()).toEqual(["error:提示词正文不能超过 20000 个字符"]);
    expect(box).toHaveValue("  新写的正文  ");
    expect(changed).not.toHaveBeenCalled();

    // The service's answer (its own trimmed text, a new revision) replaces the field.
    put_answer = envelope(detail({ revision: 3, content: "服务端保存的正文", versions: [] }));
    fireEvent.click(screen.getByRole("button", { name: "保存新版本" }));
    await settle();
    expect(notices()).toContain("success:已保存为第 3 版，下一轮会话生效");
    expect(box).toHaveValue("服务端保存的正文");
    expect(changed).toHaveBeenCalledTimes(1);
    expect(screen.getByText("暂无库内版本，当前正文来自仓库基线。")).toBeInTheDocument();
  });

  it("cannot be closed while a rollback runs, and reports both version numbers after", async () => {
    let finish!: (r: Response) => void;
    answer = (call) =>
      call.method === "POST" ? new Promise<Response>((resolve) => (finish = resolve)) : envelope(detail());
    const open_change = vi.fn();
    render(<PromptDialog prompt_key="persona.copywriter" onOpenChange={open_change} />);
    const dialog = await screen.findByRole("dialog");
    await screen.findByRole("textbox", { name: "生效正文" });
    // Only the version not in effect can be rolled back to.
    expect(within(dialog).getAllByRole("button", { name: "回滚到此版" })).toHaveLength(1);
    fireEvent.click(within(dialog).getByRole("button", { name: "回滚到此版" }));
    await settle();
    expect(calls.at(-1)).toEqual({ method: "POST", path: "/prompts/persona.copywriter/rollback", body: { version: 1 } });
    for (const name of ["关闭", "保存新版本", "回滚到此版"]) {
      for (const button of within(dialog).getAllByRole("button", { name })) {
        if (button.closest("[data-slot=dialog-footer]") || name === "回滚到此版") expect(button).toBeDisabled();
      }
    }
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.click(within(dialog).getAllByRole("button", { name: "关闭" })[1]);
    expect(open_change).not.toHaveBeenCalled();

    await act(async () => finish(envelope(detail({ revision: 3, content: "第一版正文" }))));
    await settle();
    expect(notices()).toEqual(["success:已回滚到第 1 版（追加为第 3 版）"]);
    expect(screen.getByRole("textbox", { name: "生效正文" })).toHaveValue("第一版正文");
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(open_change).toHaveBeenCalledWith(false);
  });

  it("a read-only prompt shows its text and the note for its kind, with nothing to change", async () => {
    const template = "围绕选题「{{选题}}」写一篇长文。";
    answer = () => envelope({ ...item("generation.wechat_article", "generation", { source: "源码模板" }), content: template, versions: [] });
    render(<PromptDialog prompt_key="generation.wechat_article" onOpenChange={() => {}} />);
    expect(await screen.findByText(template)).toBeInTheDocument();
    expect(screen.getByText(/花括号 \{\{变量\}\} 为运行时变量/)).toBeInTheDocument();
    expect(screen.getByText("只读：正文由源码常量或模板提供，可查看装配口径与来源，不支持在线编辑。")).toBeInTheDocument();
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(screen.queryByRole("button", { name: "保存新版本" })).toBeNull();
  });
});

describe("PromptListView", () => {
  const ITEMS = [
    item("soul.main", "soul"),
    item("persona.main", "persona"),
    item("persona.copywriter", "persona", { overridden: true, revision: 4, updated_by: null, updated_at: "2026-12-15T04:00:00.000Z", gates: ["合规双闸"] }),
    item("planner.intent", "planner", { source: "源码常量" }),
    item("generation.video_script", "generation", { available: false, version: null }),
  ];

  it("the pipeline scope shows its one group, missing sources and read-only marks", async () => {
    answer = () => envelope(ITEMS);
    render(<PromptListView scope="pipeline" />);
    expect(await screen.findByRole("heading", { name: "规划与生成链（2）" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: /主理人/ })).toBeNull();
    const missing = document.getElementById("prompt-generation.video_script")!;
    expect(within(missing).getByText("来源缺失")).toBeInTheDocument();
    expect(within(missing).getByText("只读")).toBeInTheDocument();
    expect(within(missing).getByText("—")).toBeInTheDocument();
    expect(within(missing).getByRole("button")).toHaveTextContent("查看提示词");
    expect(screen.getByRole("status")).toHaveTextContent(/^规划器与生成链提示词由源码常量/);
  });

  it("brings the focused card into view and rings it, again when the key changes", async () => {
    const scrolled: string[] = [];
    const scroll = vi.spyOn(HTMLElement.prototype, "scrollIntoView").mockImplementation(function (this: HTMLElement) {
      scrolled.push(this.id);
    });
    answer = () => envelope(ITEMS);
    const { rerender } = render(<PromptListView scope="colleagues" focus_key="persona.copywriter" />);
    await screen.findByRole("heading", { name: "岗位同事（1）" });
    await settle();
    expect(screen.getByRole("heading", { name: "主理人（2）" })).toBeInTheDocument();
    expect(scrolled).toEqual(["prompt-persona.copywriter"]);
    expect(scroll).toHaveBeenLastCalledWith({ behavior: "smooth", block: "center" });
    const card = document.getElementById("prompt-persona.copywriter")!;
    expect(card).toHaveAttribute("data-focused", "true");
    expect(within(card).getByText("库内第 4 版")).toBeInTheDocument();
    expect(within(card).getByText("最近修改：2026/12/15 12:00（未知）")).toBeInTheDocument();

    rerender(<PromptListView scope="colleagues" focus_key="soul.main" />);
    await settle();
    expect(scrolled).toEqual(["prompt-persona.copywriter", "prompt-soul.main"]);
    expect(card).not.toHaveAttribute("data-focused");
    expect(document.querySelectorAll("[data-focused]")).toHaveLength(1);
  });

  it("reads silently: a failure is an alert in the view, not a notice", async () => {
    answer = () => envelope(null, 500, "数据库忙", 500);
    render(<PromptListView scope="colleagues" />);
    expect(await screen.findByRole("alert")).toHaveTextContent("提示词视图加载失败：数据库忙");
    expect(notices()).toEqual([]);
    expect(screen.queryByText("提示词视图不可用")).toBeNull();
  });
});
