import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { ChoiceCard } from "./choice_card";
import { ThinkingBlock } from "./thinking_block";
import { ToolCallSummary } from "./tool_call_summary";
import { choice_prompt, tool_call } from "./test_records";

describe("ChoiceCard", () => {
  it.each([
    ["clarify", "需要补充一点信息"],
    ["decide", "需要你拍板"],
  ])("heads a %s prompt with %s and the question", (kind, header) => {
    render(<ChoiceCard prompt={choice_prompt({ kind })} onSubmit={() => {}} />);
    expect(screen.getByText(header)).toBeInTheDocument();
    expect(screen.getByRole("group", { name: "这次先投放哪个渠道？" })).toBeInTheDocument();
  });

  it("shows nothing without a prompt", () => {
    const { container } = render(<ChoiceCard prompt={null} onSubmit={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("submits a single choice's label at once, not its value", () => {
    const onSubmit = vi.fn();
    render(<ChoiceCard prompt={choice_prompt()} onSubmit={onSubmit} />);
    expect(screen.getByRole("button", { name: /^公众号.*粉丝基础最好$/ })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "知乎" }));
    expect(onSubmit).toHaveBeenCalledWith("知乎");
    expect(screen.queryByRole("button", { name: "确认选择" })).toBeNull();
  });

  it("joins a multiple choice's labels in option order, whatever the click order", () => {
    const onSubmit = vi.fn();
    render(<ChoiceCard prompt={choice_prompt({ allow_multi: true })} onSubmit={onSubmit} />);
    const confirm = screen.getByRole("button", { name: "确认选择" });
    expect(confirm).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: /^X/ }));
    fireEvent.click(screen.getByRole("button", { name: /^知乎/ }));
    fireEvent.click(screen.getByRole("button", { name: /^公众号/ }));
    fireEvent.click(screen.getByRole("button", { name: /^知乎/ }));
    expect(screen.getByRole("button", { name: /^公众号/ })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: /^知乎/ })).toHaveAttribute("aria-pressed", "false");
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.click(confirm);
    expect(onSubmit).toHaveBeenCalledWith("公众号、X");
    // The selection stays after submitting.
    expect(screen.getByRole("button", { name: /^公众号/ })).toHaveAttribute("aria-pressed", "true");
  });

  it("sends free text trimmed, by button or Enter, and keeps it", () => {
    const onSubmit = vi.fn();
    render(<ChoiceCard prompt={choice_prompt({ allow_free_text: true })} onSubmit={onSubmit} />);
    const input = screen.getByPlaceholderText("也可以直接输入你的想法");
    const send = screen.getByRole("button", { name: "发送" });
    fireEvent.change(input, { target: { value: "   " } });
    expect(send).toBeDisabled();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: "  两个都投  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.click(send);
    expect(onSubmit.mock.calls).toEqual([["两个都投"], ["两个都投"]]);
    expect(input).toHaveValue("  两个都投  ");
  });

  it("does nothing while disabled", () => {
    const onSubmit = vi.fn();
    render(<ChoiceCard prompt={choice_prompt({ allow_multi: true, allow_free_text: true })} disabled onSubmit={onSubmit} />);
    for (const button of screen.getAllByRole("button")) expect(button).toBeDisabled();
    const input = screen.getByPlaceholderText("也可以直接输入你的想法");
    expect(input).toBeDisabled();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

describe("ToolCallSummary", () => {
  it("sums known durations in the header and lists rows when expanded", () => {
    const calls = [
      tool_call("a", { tool_name: "web_fetch", duration_ms: 400, arguments: { url: "https://example.com" }, result_summary: "页面标题：示例" }),
      tool_call("b", { duration_ms: 800 }),
      tool_call("c", { tool_name: "render_html_report", status: "started" }),
    ];
    const { container } = render(<ToolCallSummary tool_calls={calls} />);
    const header = screen.getByRole("button", { name: /工具调用/ });
    expect(header).toHaveTextContent("工具调用（3）进行中共 1.2s展开");
    expect(container.querySelector("[data-slot=tool-call-row]")).toBeNull();
    fireEvent.click(header);
    expect(header).toHaveTextContent("收起");
    const rows = container.querySelectorAll("[data-slot=tool-call-row]");
    expect([...rows].map((row) => row.textContent)).toEqual(["读取网页已完成400ms", "query_metrics已完成800ms", "生成 HTML 报告调用中"]);
    // Only a row with arguments or a summary opens.
    expect(rows[1].querySelector("button")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /读取网页/ }));
    expect(rows[0]).toHaveTextContent("入参");
    expect(rows[0].querySelector("pre")!.textContent).toBe('{\n  "url": "https://example.com"\n}');
    expect(rows[0]).toHaveTextContent("返回摘要页面标题：示例");
    fireEvent.click(header);
    expect(container.querySelector("[data-slot=tool-call-row]")).toBeNull();
  });

  it.each([
    [[tool_call("a", { status: "failed" }), tool_call("b")], "部分失败"],
    [[tool_call("a"), tool_call("b")], "已完成"],
  ])("reads the group's status", (calls, label) => {
    render(<ToolCallSummary tool_calls={calls} />);
    const header = screen.getByRole("button", { name: /工具调用/ });
    expect(header).toHaveTextContent(`（2）${label}展开`);
    expect(header).not.toHaveTextContent("共");
  });

  it("shows a row of 999 ms in milliseconds and nothing for no calls", () => {
    const { container, rerender } = render(<ToolCallSummary tool_calls={[tool_call("a", { duration_ms: 999, arguments: { q: 1 } })]} />);
    fireEvent.click(screen.getByRole("button", { name: /工具调用/ }));
    expect(container.querySelector("[data-slot=tool-call-row]")).toHaveTextContent("999ms");
    rerender(<ToolCallSummary tool_calls={[]} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("ThinkingBlock", () => {
  it("is folded at first and reads by activity; blank text shows nothing", () => {
    const { container, rerender } = render(<ThinkingBlock text={"先看数据\n\n再看渠道"} is_active />);
    const toggle = screen.getByRole("button", { name: "正在思考…" });
    expect(container).not.toHaveTextContent("先看数据");
    fireEvent.click(toggle);
    expect(container).toHaveTextContent("先看数据");
    rerender(<ThinkingBlock text={"先看数据\n\n再看渠道"} is_active={false} />);
    expect(screen.getByRole("button", { name: "思考过程" })).toHaveAttribute("aria-expanded", "true");
    rerender(<ThinkingBlock text={" \n "} is_active />);
    expect(container).toBeEmptyDOMElement();
  });
});
