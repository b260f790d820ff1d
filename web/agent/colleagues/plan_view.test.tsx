import { describe, expect, it } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/react";
import type { PlanState } from "@/agent/chat/types";
import { plan_status } from "./plan_status";
import { PlanView } from "./plan_view";

const plan = (overrides: Partial<PlanState> = {}): PlanState => ({
  steps: [
    { title: "读取本月各渠道数据", expected_output: "渠道明细表" },
    { title: "对比上月同期", expected_output: "" },
  ],
  failed: false,
  subagents: true,
  ...overrides,
});

describe("plan_status", () => {
  it.each([
    ["a failed plan, even while streaming", { failed: true }, true, null, "规划失败", "warning"],
    ["a failed plan after an error", { failed: true }, false, "error", "规划失败", "warning"],
    ["an open stream, whatever the last finish", { failed: false }, true, "error", "执行中", "warning"],
    ["an interrupted turn", { failed: false }, false, "error", "已中断", "danger"],
    ["an output limit", { failed: false }, false, "max-tokens", "输出超限", "warning"],
    ["a completed turn", { failed: false }, false, "completed", "已完成", "success"],
    ["an aborted turn (no finish reason)", { failed: false }, false, null, "已完成", "success"],
    ["another finish reason", { failed: false }, false, "tool-use", "已完成", "success"],
  ] as const)("%s", (_name, given, streaming, finish, label, variant) => {
    expect(plan_status(given, streaming, finish)).toEqual({ label, variant });
  });
});

describe("PlanView", () => {
  it("numbers the steps and names the expected output only where there is one", () => {
    render(<PlanView plan={plan()} is_streaming finish_reason={null} />);
    const items = within(screen.getByRole("list")).getAllByRole("listitem");
    expect(items.map((item) => item.textContent)).toEqual(["1读取本月各渠道数据预计产物：渠道明细表", "2对比上月同期"]);
    expect(screen.getByText("2 步")).toBeInTheDocument();
    expect(screen.getByText("执行中")).toBeInTheDocument();
    expect(screen.queryByText("未启用多岗位协作")).toBeNull();
  });

  it("shows a failed plan as failed, without a step count, whatever the stream does", () => {
    for (const is_streaming of [true, false]) {
      const { unmount } = render(<PlanView plan={plan({ failed: true, steps: [] })} is_streaming={is_streaming} finish_reason="completed" />);
      expect(screen.getByText("规划失败")).toBeInTheDocument();
      expect(screen.queryByText(/\d+ 步/)).toBeNull();
      expect(screen.getByText("这次没能拆出执行步骤，换一种说法可以重新规划。")).toBeInTheDocument();
      expect(screen.queryByRole("list")).toBeNull();
      unmount();
    }
  });

  it("marks a plan that runs without colleagues", () => {
    render(<PlanView plan={plan({ subagents: false })} is_streaming={false} finish_reason="max-tokens" />);
    expect(screen.getByText("未启用多岗位协作")).toBeInTheDocument();
    expect(screen.getByText("输出超限")).toBeInTheDocument();
  });

  it("starts open and folds from its header", () => {
    render(<PlanView plan={plan()} is_streaming={false} finish_reason="completed" />);
    const header = screen.getByRole("button", { name: /执行计划/ });
    expect(header).toHaveAttribute("aria-expanded", "true");
    expect(header).toHaveTextContent("收起");
    fireEvent.click(header);
    expect(header).toHaveAttribute("aria-expanded", "false");
    expect(header).toHaveTextContent("展开");
    expect(screen.queryByText("读取本月各渠道数据")).toBeNull();
    fireEvent.click(header);
    expect(screen.getByText("读取本月各渠道数据")).toBeInTheDocument();
  });
});
