import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request: vi.fn() };
});

import { ApiError, api_request, set_session_gate } from "@/core/api";
import type { AttributionReport } from "@/leads/attribution/types";
import { session_store } from "@/session/session_store";
import { TodayOverviewCard } from "./today_overview_card";

vi.setConfig({ testTimeout: 30_000 });

const request = vi.mocked(api_request);
const EVERY_READ = ["attribution:read", "approval:read", "task:read"];

const report = (range_days: number, kpi: AttributionReport["kpi"]): AttributionReport => ({
  range_days,
  kpi,
  anomalies: [],
  contents: [],
  channels: [],
  trend: [],
});

type Answers = { report: () => Promise<unknown>; approvals: () => Promise<unknown>; tasks: () => Promise<unknown> };
const never = () => new Promise<never>(() => {});

function answer(over: Partial<Answers> = {}) {
  const answers: Answers = {
    report: () => Promise.resolve(report(30, { impressions: 1234567, clicks: 89, leads: 4, coverage: 0.25 })),
    approvals: () => Promise.resolve({ items: [], total: 12 }),
    tasks: () => Promise.resolve({ items: [], total: 3 }),
    ...over,
  };
  request.mockImplementation((path: string) => {
    if (path === "/attribution/report") return answers.report();
    if (path === "/approvals") return answers.approvals();
    if (path === "/tasks") return answers.tasks();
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
    <MemoryRouter initialEntries={["/chat"]}>
      <Routes>
        <Route path="/chat" element={<TodayOverviewCard />} />
        <Route path="/dashboard" element={<p>看板页</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const figures = () =>
  [...document.querySelectorAll("[data-slot=today-figures] dt")].map((dt) => `${dt.textContent}=${dt.nextElementSibling?.textContent}`);
const footer = () => [screen.getByText(/^待审批/).textContent, screen.getByText(/^任务 /).textContent];

beforeEach(() => {
  request.mockReset();
  answer();
  sign_in(EVERY_READ);
});
afterEach(() => {
  set_session_gate(null);
  session_store.set_state({ status: "idle", profile: null });
});

describe("today overview card", () => {
  it.each([
    [30, { impressions: 1234567, clicks: 89, leads: 4, coverage: 0.25 }, ["近 30 天曝光=1,234,567", "近 30 天点击=89", "近 30 天留资=4", "触点覆盖率=25.0%"]],
    [7, { impressions: 0, clicks: 0, leads: 0, coverage: 0.12345 }, ["近 7 天曝光=0", "近 7 天点击=0", "近 7 天留资=0", "触点覆盖率=12.3%"]],
    [1, { clicks: 2, coverage: null }, ["今日曝光=—", "今日点击=2", "今日留资=—", "触点覆盖率=—"]],
  ])("labels a %i-day report's figures by its window", async (days, kpi, expected) => {
    answer({ report: () => Promise.resolve(report(days, kpi)) });
    show();
    await settle();
    expect(request).toHaveBeenCalledWith("/attribution/report");
    expect(figures()).toEqual(expected);
    expect(footer()).toEqual(["待审批 12 项", "任务 3 项"]);
  });

  it("reads the counts as the first page of the pending approvals and of all tasks", async () => {
    show();
    await settle();
    expect(request).toHaveBeenCalledWith("/approvals", { query: { tab: "pending", page: 1, page_size: 20 } });
    expect(request).toHaveBeenCalledWith("/tasks", { query: { status: undefined, task_type: undefined, page: 1, page_size: 20 } });
  });

  it("says it is reading, with counts of 0, until the answers come", async () => {
    answer({ report: never, approvals: never, tasks: never });
    show();
    await settle();
    expect(screen.getByText("正在读取最近数据...")).toBeInTheDocument();
    expect(footer()).toEqual(["待审批 0 项", "任务 0 项"]);
  });

  it("after failed reads shows the empty text and counts of 0, never an error of its own", async () => {
    answer({
      report: () => Promise.reject(new ApiError(500, "服务异常，请稍后重试", 500)),
      approvals: () => Promise.resolve({ items: [], total: 4 }),
      tasks: () => Promise.reject(new ApiError(503, "网络请求失败，请检查网络后重试")),
    });
    show();
    await settle();
    expect(screen.getByText("暂无内容效果数据：完成内容发布、标识生成与埋点接入后展示真实指标")).toBeInTheDocument();
    expect(footer()).toEqual(["待审批 4 项", "任务 0 项"]);
    expect(screen.queryByText("服务异常，请稍后重试")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("sends only the reads the user has the right to", async () => {
    sign_in(["task:read"]);
    show();
    await settle();
    expect(request.mock.calls.map(([path]) => path)).toEqual(["/tasks"]);
    expect(screen.getByText(/^暂无内容效果数据/)).toBeInTheDocument();
    expect(footer()).toEqual(["待审批 0 项", "任务 3 项"]);
  });

  it("sends nothing for a signed-out visitor", async () => {
    set_session_gate({ get: () => null, subscribe: () => () => {} });
    session_store.set_state({ status: "anonymous", profile: null });
    show();
    await settle();
    expect(request).not.toHaveBeenCalled();
  });

  it("打开看板 goes to the dashboard", async () => {
    show();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "打开看板" }));
    expect(screen.getByText("看板页")).toBeInTheDocument();
  });
});
