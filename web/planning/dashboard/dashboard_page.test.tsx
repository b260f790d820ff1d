import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn() };
});

import { ApiError, api_request, set_session_gate } from "@/core/api";
import { make_approval } from "@/agent/approvals/test_approvals";
import type { AttributionReport } from "@/leads/attribution/types";
import { make_task } from "@/planning/tasks/test_tasks";
import { session_store } from "@/session/session_store";
import DashboardPage from "./dashboard_page";

vi.setConfig({ testTimeout: 30_000 });

const request = vi.mocked(api_request);
const EVERY_READ = ["dashboard:read", "attribution:read", "approval:read", "task:read"];

function make_report(over: Partial<AttributionReport> = {}): AttributionReport {
  return {
    range_days: 30,
    kpi: { impressions: 12345, clicks: 678, leads: 9, wechat_added: 3, consultations: 2, coverage: 0.4567 },
    anomalies: [],
    contents: [],
    channels: [
      { channel: "zhihu", impressions: 8000, clicks: 400, leads: 6, share: 0.6667 },
      { channel: "private", impressions: 4345, clicks: 278, leads: 3, share: 0.3333 },
    ],
    trend: [],
    ...over,
  };
}

const APPROVALS = [
  make_approval({ id: "a1", action: "content:publish", target_title: "冬季护肤清单", requested_by_name: "运营小林" }),
  make_approval({ id: "a2", action: "catch:message", target_title: null, target_id: "seq-42", requested_by_name: "运营小周" }),
  ...["a3", "a4", "a5", "a6", "a7"].map((id) => make_approval({ id })),
];
const TASKS = ["t1", "t2", "t3", "t4", "t5", "t6"].map((id, i) =>
  make_task({ id, task_type: i === 0 ? "generate" : "export", business_key: `key-${id}`, status: i === 0 ? "failed" : "succeeded" }),
);

type Answers = { report?: () => Promise<unknown>; approvals?: () => Promise<unknown>; tasks?: () => Promise<unknown> };

function answer(answers: Answers = {}) {
  request.mockImplementation((path: string) => {
    if (path.startsWith("/attribution/report")) return (answers.report ?? (() => Promise.resolve(make_report())))();
    if (path === "/approvals") return (answers.approvals ?? (() => Promise.resolve({ items: APPROVALS, total: 7 })))();
    if (path === "/tasks") return (answers.tasks ?? (() => Promise.resolve({ items: TASKS, total: 6 })))();
    return Promise.reject(new Error(`unexpected read ${path}`));
  });
}

function sign_in(permissions: string[]) {
  session_store.set_state({ status: "authenticated", profile: { phone: "13800000002", nickname: null, avatar_url: null, roles: [], permissions } });
  set_session_gate({ get: () => "user:2", subscribe: () => () => {} });
}

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

function show() {
  return render(
    <MemoryRouter>
      <DashboardPage />
    </MemoryRouter>,
  );
}

const card = (slot: string) => document.querySelector<HTMLElement>(`[data-slot=${slot}]`)!;
const paths = () => request.mock.calls.map(([path]) => path);

beforeEach(() => {
  request.mockReset();
  answer();
  sign_in(EVERY_READ);
});
afterEach(() => {
  set_session_gate(null);
  session_store.set_state({ status: "idle", profile: null });
});

describe("dashboard", () => {
  it("reads the report without a range, then shows its window, figures, channels and the first five of each list", async () => {
    show();
    expect(document.querySelector("[data-slot=skeleton-list]")).not.toBeNull();
    await settle();
    expect(paths()).toContain("/attribution/report");
    expect(paths().filter((p) => p.startsWith("/attribution/report"))).toEqual(["/attribution/report"]);
    expect(request).toHaveBeenCalledWith("/approvals", { query: { tab: "pending", page: 1, page_size: 20 } });

    expect(screen.getByRole("combobox", { name: "统计窗口" })).toHaveTextContent("近 30 天");
    expect(screen.getByText("近 30 天 · 内容效果、待办审批与任务执行的统一入口")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "查看内容效果" })).toHaveAttribute("href", "/attribution");

    const values = [...card("dashboard-kpis").querySelectorAll("[data-slot=kpi-value]")].map((v) => v.textContent);
    expect(values).toEqual(["12,345", "678", "9", "45.7%"]);
    expect(screen.getByText(/^统计窗口：近 30 天（UTC 切日）· 触点覆盖率/)).toBeInTheDocument();

    const channels = card("dashboard-channels");
    expect(within(channels).getByText("近 30 天按渠道统计的曝光、点击与留资；无标识事件归入「未归因」")).toBeInTheDocument();
    const rows = [...channels.querySelectorAll("tbody tr")].map((r) => [...r.querySelectorAll("td")].map((c) => c.textContent));
    // A channel the shared labels do not know shows its raw code.
    expect(rows).toEqual([
      ["知乎", "8,000", "400", "6", "66.7%"],
      ["private", "4,345", "278", "3", "33.3%"],
    ]);

    const approvals = card("dashboard-approvals").querySelectorAll("li");
    expect([...approvals].map((li) => li.getAttribute("data-approval-id"))).toEqual(["a1", "a2", "a3", "a4", "a5"]);
    expect(approvals[0]).toHaveTextContent("content:publish冬季护肤清单 · 发起人 运营小林2026/12/15 12:00");
    // No title: the target's id stands in.
    expect(approvals[1]).toHaveTextContent("seq-42 · 发起人 运营小周");

    const tasks = [...card("dashboard-tasks").querySelectorAll("tbody tr")];
    expect(tasks.map((r) => r.getAttribute("data-task-id"))).toEqual(["t1", "t2", "t3", "t4", "t5"]);
    expect([...tasks[0].querySelectorAll("td")].map((c) => c.textContent)).toEqual(["内容生成", "key-t1", "已失败", "2026/12/15 12:00"]);
  });

  it.each([
    ["coverage null", make_report({ kpi: { impressions: 5, clicks: 1, leads: 0, coverage: null } }), ["5", "1", "0", "—"]],
    ["figures missing", make_report({ kpi: { coverage: 0 } }), ["—", "—", "—", "0.0%"]],
  ])("shows — where the report has no value (%s)", async (_, report, expected) => {
    answer({ report: () => Promise.resolve(report) });
    show();
    await settle();
    const values = [...card("dashboard-kpis").querySelectorAll("[data-slot=kpi-value]")].map((v) => v.textContent);
    expect(values).toEqual(expected);
  });

  it("shows a window the select does not offer in the description but leaves the select on its placeholder", async () => {
    answer({ report: () => Promise.resolve(make_report({ range_days: 14 })) });
    show();
    await settle();
    expect(screen.getByText("近 14 天 · 内容效果、待办审批与任务执行的统一入口")).toBeInTheDocument();
    expect(screen.getByRole("combobox", { name: "统计窗口" })).toHaveTextContent("统计窗口");
  });

  it("a failed report gives the error, the empty report and channel cards; the lists stay", async () => {
    answer({ report: () => Promise.reject(new ApiError(500, "服务异常，请稍后重试", 500)) });
    show();
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("服务异常，请稍后重试");
    expect(within(card("dashboard-report-empty")).getByText("暂无内容效果数据")).toBeInTheDocument();
    expect(within(card("dashboard-channels")).getByText("完成标识与埋点接入后展示渠道结构")).toBeInTheDocument();
    expect(screen.getByText("内容效果、待办审批与任务执行的统一入口")).toBeInTheDocument();
    expect(screen.getByRole("combobox", { name: "统计窗口" })).toHaveTextContent("统计窗口");
    expect(card("dashboard-approvals").querySelectorAll("li")).toHaveLength(5);
  });

  it("empty lists and channels show their empty texts; failed lists show their errors", async () => {
    answer({
      report: () => Promise.resolve(make_report({ channels: [] })),
      approvals: () => Promise.resolve({ items: [], total: 0 }),
      tasks: () => Promise.reject(new ApiError(403, "没有访问权限", 403)),
    });
    show();
    await settle();
    expect(within(card("dashboard-channels")).getByText("暂无渠道数据")).toBeInTheDocument();
    expect(within(card("dashboard-approvals")).getByText("暂无待办审批")).toBeInTheDocument();
    expect(within(card("dashboard-tasks")).getByRole("alert")).toHaveTextContent("没有访问权限");
    expect(card("dashboard-tasks").querySelector("table")).toBeNull();
  });

  it("sends only the reads the user has the right to", async () => {
    sign_in(["dashboard:read", "approval:read"]);
    show();
    await settle();
    expect(paths()).toEqual(["/approvals"]);
    expect(within(card("dashboard-report-empty")).getByText("暂无内容效果数据")).toBeInTheDocument();
    expect(within(card("dashboard-tasks")).getByText("暂无任务")).toBeInTheDocument();
    expect(card("dashboard-approvals").querySelectorAll("li")).toHaveLength(5);
  });

  it("signed out: no reads and no window select", async () => {
    set_session_gate({ get: () => null, subscribe: () => () => {} });
    session_store.set_state({ status: "anonymous", profile: null });
    show();
    await settle();
    expect(request).not.toHaveBeenCalled();
    expect(screen.queryByRole("combobox")).toBeNull();
    expect(screen.queryByRole("link", { name: "查看内容效果" })).toBeNull();
  });
});
