import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { ApprovalRequest } from "@/agent/chat/types";
import { ToolConfirmCard } from "./tool_confirm_card";

const request = (overrides: Partial<ApprovalRequest> = {}): ApprovalRequest => ({
  approval_id: "ap-1",
  scope: "session",
  tool_name: "mcp__tallow__send_direct_message",
  rememberable: true,
  reason: "将以你的 X 账号向 3 位线索发送私信，发出后无法撤回",
  ...overrides,
});

function card(pending: ApprovalRequest | null, is_deciding = false) {
  const decide = vi.fn();
  const view = render(<ToolConfirmCard pending_approval={pending} is_deciding_approval={is_deciding} onDecide={decide} />);
  return { decide, ...view };
}

const remember_box = () => screen.queryByRole("checkbox", { name: "本会话记住（12 小时内不再询问该工具）" });
const allow = () => screen.getByRole("button", { name: /允许一次|处理中…/ });
const reject = () => screen.getByRole("button", { name: "拒绝" });

describe("ToolConfirmCard", () => {
  it("draws nothing without a pending request", () => {
    const { container } = card(null);
    expect(container).toBeEmptyDOMElement();
  });

  it("names the tool by its display name and shows the service's reason, never the arguments", () => {
    card(request({ tool_name: "render_html_report" }));
    expect(screen.getByRole("heading")).toHaveTextContent("请求执行 生成 HTML 报告");
    const terms = Array.from(document.querySelectorAll("dt"), (dt) => `${dt.textContent}=${dt.nextElementSibling?.textContent}`);
    expect(terms).toEqual([
      "动作=生成 HTML 报告",
      "范围=本次调用；勾选记住后本会话 12 小时内不再询问",
      "风险=将以你的 X 账号向 3 位线索发送私信，发出后无法撤回",
    ]);
    expect(screen.getByText("会话级")).toBeInTheDocument();
    expect(screen.getByText("不确认不会执行；只展示工具名与后端理由，不展示参数。")).toBeInTheDocument();
  });

  it.each([
    ["ticked, allowed once", true, "allow", ["allowed-once", true]],
    ["unticked, allowed once", false, "allow", ["allowed-once", false]],
    ["ticked, rejected", true, "reject", ["rejected", false]],
  ] as const)("remembers only an allowed call: %s", (_name, tick, button, expected) => {
    const { decide } = card(request());
    if (tick) fireEvent.click(remember_box()!);
    fireEvent.click(button === "allow" ? allow() : reject());
    expect(decide).toHaveBeenCalledExactlyOnceWith(...expected);
  });

  it("offers no remembering for a request that cannot be remembered, and explains a missing reason", () => {
    const { decide } = card(request({ rememberable: false, reason: null }));
    expect(remember_box()).toBeNull();
    expect(screen.getByText("本次调用")).toBeInTheDocument();
    expect(screen.getByText("未经你确认不会执行；不决定则由服务端按超时拒绝")).toBeInTheDocument();
    fireEvent.click(allow());
    expect(decide).toHaveBeenCalledWith("allowed-once", false);
  });

  it("starts a new request unticked", () => {
    const decide = vi.fn();
    const { rerender } = render(<ToolConfirmCard pending_approval={request()} is_deciding_approval={false} onDecide={decide} />);
    fireEvent.click(remember_box()!);
    expect(remember_box()).toBeChecked();
    rerender(<ToolConfirmCard pending_approval={request({ approval_id: "ap-2" })} is_deciding_approval={false} onDecide={decide} />);
    expect(remember_box()).not.toBeChecked();
    fireEvent.click(allow());
    expect(decide).toHaveBeenCalledWith("allowed-once", false);
  });

  it("holds every control while the decision is on its way", () => {
    card(request(), true);
    expect(allow()).toHaveTextContent("处理中…");
    expect(allow()).toBeDisabled();
    expect(reject()).toBeDisabled();
    expect(remember_box()).toBeDisabled();
  });
});
