import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/react";

vi.mock("@/agent/markdown_content", () => ({
  MarkdownContent: ({ content }: { content: string }) => <div data-testid="markdown">{content}</div>,
}));

import type { SessionColleague, SubagentRun } from "@/agent/chat/types";
import { ColleaguePanel } from "./colleague_panel";
import { is_expandable, merge_colleague_rows } from "./colleague_rows";

function run(subagent_id: string, role: string, overrides: Partial<SubagentRun> = {}): SubagentRun {
  return {
    subagent_id,
    role,
    display_name: `${role}-名`,
    role_label: `${role}-岗`,
    phase: "working",
    turns: 1,
    tool_calls: 0,
    label: "",
    report: null,
    error_message: null,
    stop_reason: null,
    ...overrides,
  };
}

const colleague = (role_code: string, display_name: string, label: string): SessionColleague => ({ role_code, display_name, label });

const ANALYST = colleague("data_analyst", "小数", "数据分析师");
const WRITER = colleague("copywriter", "小文", "文案策划");

describe("merge_colleague_rows", () => {
  const summary = (runs: SubagentRun[], colleagues: SessionColleague[]) =>
    merge_colleague_rows(runs, colleagues).map((row) => `${row.key}|${row.display_name}|${row.role_label}|${row.run?.subagent_id ?? "-"}`);

  it.each([
    ["no runs, no colleagues", [], [], []],
    ["no colleagues: one row per run, in order, even for one role", [run("r1", "a"), run("r2", "a"), run("r3", "b")], [], ["r1|a-名|a-岗|r1", "r2|a-名|a-岗|r2", "r3|b-名|b-岗|r3"]],
    ["colleagues without runs stand by", [], [ANALYST, WRITER], ["data_analyst|小数|数据分析师|-", "copywriter|小文|文案策划|-"]],
    [
      "a colleague's row takes the colleague's names and the later run of its role",
      [run("r1", "copywriter"), run("r2", "copywriter", { display_name: "旧名" })],
      [ANALYST, WRITER],
      ["data_analyst|小数|数据分析师|-", "copywriter|小文|文案策划|r2"],
    ],
    [
      "runs of roles that are not colleagues follow, once per role, in first-seen order",
      [run("r1", "visual_designer"), run("r2", "data_analyst"), run("r3", "intern"), run("r4", "visual_designer")],
      [WRITER, ANALYST],
      ["copywriter|小文|文案策划|-", "data_analyst|小数|数据分析师|r2", "r4|visual_designer-名|visual_designer-岗|r4", "r3|intern-名|intern-岗|r3"],
    ],
  ])("%s", (_name, runs, colleagues, expected) => {
    expect(summary(runs, colleagues)).toEqual(expected);
  });
});

describe("is_expandable", () => {
  it.each([
    ["no run", null, false],
    ["working, nothing to read", run("r", "a"), false],
    ["working with a label", run("r", "a", { label: "正在拉取近 30 天数据" }), true],
    ["reported with a report", run("r", "a", { phase: "reported", report: "## 结论" }), true],
    ["reported without a report", run("r", "a", { phase: "reported" }), false],
    ["failed without any text", run("r", "a", { phase: "failed" }), true],
    ["cancelled without a label", run("r", "a", { phase: "cancelled", stop_reason: "回合结束" }), false],
  ])("%s", (_name, given, expected) => {
    expect(is_expandable(given)).toBe(expected);
  });
});

const rows = () => screen.getAllByRole("listitem");
const row_named = (name: string) => rows().find((row) => row.textContent?.includes(name))!;

describe("ColleaguePanel", () => {
  it("draws nothing without runs or colleagues", () => {
    const { container } = render(<ColleaguePanel runs={[]} colleagues={[]} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("shows a colleague without work standing by beside one that is working", () => {
    const analyst = run("r1", "data_analyst", { display_name: "小数", role_label: "数据分析师", tool_calls: 3, turns: 2 });
    render(<ColleaguePanel runs={[analyst]} colleagues={[ANALYST, WRITER]} />);
    expect(screen.getByText("· 2 位")).toBeInTheDocument();
    expect(screen.getByText(/派活给/)).toHaveTextContent("主理人 派活给 小数（数据分析师）");

    const working = row_named("小数（数据分析师）");
    expect(within(working).getByText("进行中")).toBeInTheDocument();
    expect(within(working).getByText("第 2 次派活")).toBeInTheDocument();
    expect(within(working).getByText("工具 3 次")).toBeInTheDocument();
    expect(within(working).getByRole("button")).toBeDisabled();

    const standby = row_named("小文（文案策划）");
    expect(within(standby).getByText("待命")).toBeInTheDocument();
    expect(within(standby).getByText("未派活")).toBeInTheDocument();
    expect(within(standby).queryByText(/次派活|工具/)).toBeNull();
    expect(within(standby).getByRole("button")).toBeDisabled();
  });

  it("lists every run in the hand-over line, the panel without colleagues showing one row each", () => {
    const runs = [run("r1", "a", { display_name: "小数", role_label: "数据分析师" }), run("r2", "a", { display_name: "小数", role_label: "数据分析师", phase: "reported" })];
    render(<ColleaguePanel runs={runs} colleagues={[]} />);
    expect(rows()).toHaveLength(2);
    expect(screen.getByText(/派活给/)).toHaveTextContent("主理人 派活给 小数（数据分析师）、小数（数据分析师）");
    expect(rows().map((row) => within(row).getByText(/进行中|已汇报/).textContent)).toEqual(["进行中", "已汇报"]);
  });

  it.each([
    ["a label", run("r", "a", { label: "正在比对三家竞品的定价" }), ["正在比对三家竞品的定价"]],
    ["a failure with its text", run("r", "a", { phase: "failed", error_message: "竞品网站无法访问" }), ["竞品网站无法访问"]],
    ["a failure without text", run("r", "a", { phase: "failed" }), ["岗位执行失败，未收到汇报"]],
    [
      "a cancelled run with a label and a stop reason",
      run("r", "a", { phase: "cancelled", label: "汇总中", stop_reason: "用户中断" }),
      ["汇总中", "本轮结束时该岗位仍未汇报，已按取消收口（用户中断）"],
    ],
    ["a cancelled run with a label only", run("r", "a", { phase: "cancelled", label: "汇总中" }), ["汇总中", "本轮结束时该岗位仍未汇报，已按取消收口"]],
    ["a report", run("r", "a", { phase: "reported", report: "## 渠道结论\n公众号领先" }), ["## 渠道结论\n公众号领先"]],
  ])("opens a row with %s and folds it again", (_name, given, texts) => {
    render(<ColleaguePanel runs={[given]} colleagues={[]} />);
    const toggle = within(rows()[0]).getByRole("button");
    expect(toggle).toBeEnabled();
    expect(toggle).toHaveTextContent("展开");
    fireEvent.click(toggle);
    expect(toggle).toHaveAttribute("aria-expanded", "true");
    expect(toggle).toHaveTextContent("收起");
    const details = document.getElementById(toggle.getAttribute("aria-controls")!)!;
    expect(Array.from(details.children, (child) => child.textContent)).toEqual(texts);
    fireEvent.click(toggle);
    expect(document.getElementById(details.id)).toBeNull();
  });

  it("keeps each row open by its key while its run moves on", () => {
    const colleagues = [ANALYST, WRITER];
    const working = run("r1", "data_analyst", { label: "拉取数据" });
    const { rerender } = render(<ColleaguePanel runs={[working]} colleagues={colleagues} />);
    fireEvent.click(within(row_named("小数")).getByRole("button"));
    rerender(<ColleaguePanel runs={[{ ...working, phase: "reported", report: "留资率上升 0.4 个百分点" }]} colleagues={colleagues} />);
    expect(within(row_named("小数")).getByTestId("markdown")).toHaveTextContent("留资率上升 0.4 个百分点");
    expect(within(row_named("小文")).getByRole("button")).not.toHaveAttribute("aria-expanded");
  });

  it("signs with the role's first character when the display name is empty", () => {
    render(<ColleaguePanel runs={[run("r", "a", { display_name: "", role_label: "合规审核" })]} colleagues={[]} />);
    expect(within(rows()[0]).getByText("合")).toBeInTheDocument();
    expect(within(rows()[0]).getByText("（合规审核）")).toBeInTheDocument();
  });
});
