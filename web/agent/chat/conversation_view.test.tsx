import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";

// Count what the markdown view draws, so a test can see which answers redraw.
const markdown_renders = vi.hoisted(() => new Map<string, number>());
const reference_renders = vi.hoisted(() => ({ count: 0 }));
// What a live answer handed over as its deltas, joined, by the text it showed.
const growing_given = vi.hoisted(() => new Map<string, string>());
vi.mock("@/agent/markdown_content", () => ({
  MarkdownContent: ({ content, growing, is_streaming }: { content: string; growing?: object; is_streaming?: boolean }) => {
    markdown_renders.set(content, (markdown_renders.get(content) ?? 0) + 1);
    if (growing) growing_given.set(content, String(growing));
    return <div data-testid="markdown" data-streaming={String(Boolean(is_streaming))}>{content}</div>;
  },
}));
// The media widgets fetch from the service; here only what they are given matters.
vi.mock("@/agent/media", () => ({
  MediaResultGrid: ({ result }: { result: { kind: string; asset_ids: string[] } }) => (
    <div data-testid="media-grid">{`${result.kind}:${result.asset_ids.join(",")}`}</div>
  ),
  ReferenceThumbnails: ({ reference_asset_ids }: { reference_asset_ids: string[] }) => {
    reference_renders.count++;
    return reference_asset_ids.length > 0 ? <div data-testid="refs">{reference_asset_ids.join(",")}</div> : null;
  },
}));

import { ConversationView, type ConversationViewProps } from "./conversation_view";
import { HISTORY_WINDOW_STEP } from "./history_window";
import { extend_text } from "./text_items";
import { IDLE_LIVE } from "./turn_state";
import { choice_prompt, message, text_item, tool_call, tool_item } from "./test_records";
import type { StreamItem } from "./types";

function props(overrides: Partial<ConversationViewProps> = {}): ConversationViewProps {
  const { error_message: _error, task_refs: _tasks, ...idle } = IDLE_LIVE;
  return {
    ...idle,
    messages: [],
    colleagues: [],
    onDecideApproval: () => {},
    onSubmitChoice: () => {},
    ...overrides,
  };
}

const media_summary = (ids: string[]) => JSON.stringify({ task_type: "media", status: "succeeded", result: { kind: "image", asset_ids: ids } });

describe("ConversationView layout", () => {
  it("shows only a skeleton while the history loads", () => {
    const { container } = render(<ConversationView {...props({ is_loading_history: true, messages: [message("m1", { content: "旧答案" })] })} />);
    expect(container.querySelector("[data-slot=skeleton-list]")!.children).toHaveLength(6);
    expect(screen.queryByText("旧答案")).toBeNull();
  });

  it("invites a first question when there is nothing to show", () => {
    render(<ConversationView {...props()} />);
    expect(screen.getByText("向它提一个内容运营问题")).toBeInTheDocument();
    expect(screen.getByText("例如：分析本月各渠道的点击率与留资率")).toBeInTheDocument();
  });

  it.each<[string, Partial<ConversationViewProps>]>([
    ["a stream opening", { is_streaming: true }],
    ["a pending choice", { pending_choices: choice_prompt() }],
    ["approval cards", { approval_cards: [{ approval_id: "a", scope: "document", tool_name: "t", rememberable: false, reason: null }] }],
  ])("is not empty with %s and no messages", (_name, overrides) => {
    render(<ConversationView {...props(overrides)} />);
    expect(screen.queryByText("向它提一个内容运营问题")).toBeNull();
  });

  it("draws a user message as plain text with its skill chips and references", () => {
    const user = message("u1", { role: "user", content: "<b>不要加粗</b>\n  第二行", skill_codes: ["数据分析"], reference_asset_ids: ["asset-1"] });
    const { container } = render(<ConversationView {...props({ messages: [user] })} />);
    const bubble = container.querySelector("[data-slot=user-bubble]")!;
    expect(bubble.textContent).toBe("<b>不要加粗</b>\n  第二行");
    expect(bubble.querySelector("b")).toBeNull();
    expect(screen.getByText("数据分析")).toBeInTheDocument();
    expect(screen.getByTestId("refs")).toHaveTextContent("asset-1");
    expect(screen.queryByTestId("markdown")).toBeNull();
  });

  it("draws an assistant message: tool summary, choices, signed answer with media results", () => {
    const reply = message("a1", {
      content: "## 分析结论",
      subagent: { display_name: "小林", role_label: "数据分析师" },
      tool_calls: [tool_call("t1", { tool_name: "get_task", result_summary: media_summary(["img-1", "img-2"]) })],
      interaction: [choice_prompt()],
    });
    const { container } = render(<ConversationView {...props({ messages: [reply] })} />);
    const block = container.querySelector("[data-message-id=a1]")!;
    const slots = [...block.querySelectorAll("[data-slot]")].map((node) => node.getAttribute("data-slot"));
    expect(slots.filter((slot) => ["tool-call-summary", "choice-card", "answer-card"].includes(slot!))).toEqual([
      "tool-call-summary",
      "choice-card",
      "answer-card",
    ]);
    expect(within(block as HTMLElement).getByText("小林（数据分析师）")).toBeInTheDocument();
    expect(screen.getByTestId("markdown")).toHaveTextContent("## 分析结论");
    expect(screen.getByTestId("media-grid")).toHaveTextContent("image:img-1,img-2");
  });

  it("shows a blank answer only when it has media results", () => {
    const blank = message("a1", { content: "  " });
    const { container, rerender } = render(<ConversationView {...props({ messages: [blank] })} />);
    expect(container.querySelector("[data-slot=answer-card]")).toBeNull();
    const with_media = message("a1", { content: "", tool_calls: [tool_call("t", { tool_name: "get_task", result_summary: media_summary(["x"]) })] });
    rerender(<ConversationView {...props({ messages: [with_media] })} />);
    expect(container.querySelector("[data-slot=answer-card]")).not.toBeNull();
    expect(screen.queryByTestId("markdown")).toBeNull();
  });

  it.each<[string, number, boolean, boolean]>([
    ["the last message, no stream", 1, false, true],
    ["the last message while streaming", 1, true, false],
    ["an earlier message", 0, false, false],
  ])("enables the choices of %s", (_name, index, streaming, enabled) => {
    const messages = [message("a0", { interaction: [choice_prompt({ choice_id: "x" })] }), message("a1", { interaction: [choice_prompt({ choice_id: "y" })] })];
    const { container } = render(<ConversationView {...props({ messages, is_streaming: streaming })} />);
    const card = container.querySelectorAll("[data-message-id] [data-slot=choice-card]")[index];
    expect(within(card as HTMLElement).getByRole("button", { name: /公众号/ })).toHaveProperty("disabled", !enabled);
  });
});

describe("the live turn", () => {
  const first = tool_call("t1", { duration_ms: 400 });
  const second = tool_call("t2", { duration_ms: 800 });

  it("folds narration into the thinking block and shows the answer after the last tool call", () => {
    const items = [text_item("先查点击率"), tool_item(first), text_item("再查留资"), tool_item(second), text_item("结论：公众号最好")];
    const { container } = render(<ConversationView {...props({ is_streaming: true, stream_items: items })} />);
    const live = container.querySelector("[data-slot=live-turn]")!;
    expect(live.querySelectorAll("[data-slot=tool-call-summary]")).toHaveLength(2);
    expect(screen.getAllByTestId("markdown").map((node) => node.textContent)).toEqual(["结论：公众号最好"]);
    expect(screen.getByTestId("markdown")).toHaveAttribute("data-streaming", "true");
    fireEvent.click(screen.getByRole("button", { name: "正在思考…" }));
    expect(live.querySelector("[data-slot=thinking-block]")!.textContent).toContain("先查点击率\n\n再查留资");
  });

  it("while a choice is pending, every text is thinking and the card waits for the stream to close", () => {
    const items = [text_item("我先想想"), tool_item(first), text_item("需要你决定")];
    const submitted: string[] = [];
    const view = (streaming: boolean) => (
      <ConversationView {...props({ is_streaming: streaming, stream_items: items, pending_choices: choice_prompt(), onSubmitChoice: (text) => submitted.push(text) })} />
    );
    const { rerender } = render(view(true));
    expect(screen.queryByTestId("markdown")).toBeNull();
    expect(screen.getByRole("button", { name: "思考过程" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /公众号/ })).toBeDisabled();
    rerender(view(false));
    fireEvent.click(screen.getByRole("button", { name: /公众号/ }));
    expect(submitted).toEqual(["公众号"]);
  });

  it("starts a fresh choice card when a new prompt replaces the pending one", () => {
    const first_prompt = choice_prompt({ choice_id: "p1", allow_multi: true });
    const { rerender } = render(<ConversationView {...props({ pending_choices: first_prompt })} />);
    fireEvent.click(screen.getByRole("button", { name: /^公众号/ }));
    expect(screen.getByRole("button", { name: /^公众号/ })).toHaveAttribute("aria-pressed", "true");
    rerender(<ConversationView {...props({ pending_choices: { ...first_prompt, choice_id: "p2" } })} />);
    expect(screen.getByRole("button", { name: /^公众号/ })).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByRole("button", { name: "确认选择" })).toBeDisabled();
  });

  it("says the report is being written once the tools are done and no text has come", () => {
    const { rerender } = render(<ConversationView {...props({ is_streaming: true, stream_items: [text_item("查一下"), tool_item(first)] })} />);
    expect(screen.getByText("正在生成分析报告......")).toBeInTheDocument();
    rerender(<ConversationView {...props({ is_streaming: true, stream_items: [tool_item(first), text_item("报告")] })} />);
    expect(screen.queryByText("正在生成分析报告......")).toBeNull();
  });

  it("shows the media results of the live turn's tool calls", () => {
    const items = [tool_item(tool_call("g", { tool_name: "mcp__tallow__get_task", result_summary: media_summary(["p1"]) }))];
    render(<ConversationView {...props({ is_streaming: true, stream_items: items })} />);
    expect(screen.getByTestId("media-grid")).toHaveTextContent("image:p1");
  });

  it("redraws only the answer being written as deltas arrive, handing it over as its deltas", () => {
    markdown_renders.clear();
    growing_given.clear();
    reference_renders.count = 0;
    const history = [message("u1", { role: "user", content: "问题" }), message("a1", { content: "历史答案一" }), message("a2", { content: "历史答案二" })];
    const base = props({ messages: history, is_streaming: true });
    const narration = text_item("先查一下");
    const call = tool_item(first);
    const { rerender } = render(<ConversationView {...base} stream_items={[narration, call]} />);
    let answer: Extract<StreamItem, { kind: "text" }> | null = null;
    for (const delta of ["本月", "公众号", "点击率最高"]) {
      answer = extend_text(answer, delta);
      const items: StreamItem[] = [narration, call, answer];
      // A new handler per render, as a parent that does not memoise would pass.
      rerender(<ConversationView {...base} stream_items={items} onSubmitChoice={() => {}} />);
    }
    expect(markdown_renders.get("历史答案一")).toBe(1);
    expect(markdown_renders.get("历史答案二")).toBe(1);
    expect(markdown_renders.get("本月公众号点击率最高")).toBe(1);
    expect([...growing_given]).toEqual([
      ["本月", "本月"],
      ["本月公众号", "本月公众号"],
      ["本月公众号点击率最高", "本月公众号点击率最高"],
    ]);
    // The user's message is not drawn again either.
    expect(reference_renders.count).toBe(1);
  });
});

describe("long histories", () => {
  function scroller(height: number) {
    const element = document.createElement("div");
    element.style.overflowY = "auto";
    Object.defineProperty(element, "clientHeight", { value: 800, configurable: true });
    Object.defineProperty(element, "scrollHeight", { get: () => height, configurable: true });
    document.body.append(element);
    return element;
  }
  const history = (count: number) => Array.from({ length: count }, (_, i) => message(`m${i}`, { content: `答案 ${i}` }));

  it("opens at the newest messages and brings older ones in as the reader nears the top", () => {
    const container = scroller(20_000);
    const messages = history(500);
    const { rerender } = render(<ConversationView {...props({ messages })} />, { container });
    const shown = () => [...container.querySelectorAll("[data-message-id]")].map((node) => node.getAttribute("data-message-id"));
    expect(shown()).toHaveLength(HISTORY_WINDOW_STEP);
    expect(shown().at(-1)).toBe("m499");

    container.scrollTop = 5000;
    act(() => void container.dispatchEvent(new Event("scroll")));
    expect(shown()).toHaveLength(HISTORY_WINDOW_STEP);
    container.scrollTop = 100;
    act(() => void container.dispatchEvent(new Event("scroll")));
    expect(shown()).toHaveLength(2 * HISTORY_WINDOW_STEP);
    expect(shown()[0]).toBe(`m${500 - 2 * HISTORY_WINDOW_STEP}`);

    // A turn completing appends its message; the window keeps what it showed.
    rerender(<ConversationView {...props({ messages: [...messages, message("new", { content: "新答案" })] })} />);
    expect(shown()).toHaveLength(2 * HISTORY_WINDOW_STEP + 1);
    expect(shown().at(-1)).toBe("new");

    // Another session's history starts a new window.
    rerender(<ConversationView {...props({ messages: history(30).map((m) => ({ ...m, id: `s2-${m.id}` })) })} />);
    expect(shown()).toHaveLength(HISTORY_WINDOW_STEP);
    container.remove();
  });

  it("keeps growing a window that does not fill its scroller", () => {
    const container = scroller(300);
    render(<ConversationView {...props({ messages: history(50) })} />, { container });
    expect(container.querySelectorAll("[data-message-id]")).toHaveLength(50);
    container.remove();
  });
});
