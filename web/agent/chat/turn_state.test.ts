import { describe, expect, it } from "vitest";
import fc from "fast-check";
import type { StreamEvent } from "./sse";
import { growing_text_of, has_visible_text } from "./text_items";
import { after_abort, after_completion, apply_event, completed_turn, cut_off, INITIAL_TURN_STATE, start_turn, type TurnState } from "./turn_state";
import type { ApprovalRequest, ChoicePrompt, ToolCallRecord } from "./types";

const text = (delta: string): StreamEvent => ({ event: "message", payload: { delta } });
const tool = (id: string, status: ToolCallRecord["status"] = "started"): StreamEvent => ({
  event: "tool_call",
  payload: { tool_call_id: id, tool_name: "search", status, arguments: { q: id }, result_summary: null },
});
const choice = (id: string, question = "选哪个？"): StreamEvent => ({
  event: "choices",
  payload: { choice_id: id, kind: "clarify", question, options: [], allow_multi: false, allow_free_text: true } as ChoicePrompt,
});
const approval = (id: string, scope: string): StreamEvent => ({
  event: "approval_required",
  payload: { approval_id: id, scope, tool_name: "publish", rememberable: true, reason: null } as ApprovalRequest,
});
const done = (finish_reason?: string): StreamEvent => ({ event: "done", payload: finish_reason ? { finish_reason } : null });

function run(events: StreamEvent[], from: TurnState = start_turn(INITIAL_TURN_STATE, "s1")): TurnState {
  return events.reduce(apply_event, from);
}

describe("the live turn", () => {
  it("keeps an updated tool call in its place after later text, and a known id does not clear the answer", () => {
    const state = run([text("先查一下"), tool("a"), text("结果："), tool("a", "finished"), text("很好")]);
    expect(state.live.stream_items.map((item) => (item.kind === "text" ? item.text : `${item.tool_call.tool_call_id}:${item.tool_call.status}`))).toEqual([
      "先查一下",
      "a:finished",
      "结果：很好",
    ]);
    expect(state.turn.tool_calls).toHaveLength(1);
    expect(completed_turn(run([done()], state)).content).toBe("结果：很好");
  });

  it.each([
    ["text only keeps all text", [text("你好，"), text("世界")], "你好，世界"],
    ["text, tool, text keeps the text after the last new tool call", [text("叙述"), tool("a"), text("一"), tool("b"), text("二")], "二"],
    ["a tool call with no text after it keeps nothing", [text("叙述"), tool("a")], ""],
    ["a choice prompt empties the content", [text("需要确认"), choice("c1")], ""],
  ])("%s", (_name, events, content) => {
    const finished = run([...events, done("max-tokens")]);
    expect(completed_turn(finished).content).toBe(content);
    expect(completed_turn(finished).finish_reason).toBe("max-tokens");
  });

  it("keeps the turn's choices in interaction and one pending choice per id", () => {
    const state = run([choice("c1"), choice("c1", "again"), choice("c2"), choice("")]);
    expect(state.turn.choices.map((c) => c.choice_id)).toEqual(["c1", "c2"]);
    expect(state.live.pending_choices?.choice_id).toBe("c2");
    const repeated = run([choice("c1"), choice("c1", "again")]);
    expect(repeated.live.pending_choices?.question).toBe("选哪个？");
  });

  it("raises one card per document approval and sets a session-level one as pending", () => {
    const state = run([approval("p1", "document"), approval("p1", "document"), approval("p2", "session")]);
    expect(state.live.approval_cards.map((card) => card.approval_id)).toEqual(["p1"]);
    expect(state.live.pending_approval?.approval_id).toBe("p2");
    // The next turn of the same session keeps the cards; a turn in another session starts empty.
    expect(start_turn(state, "s1").live.approval_cards).toHaveLength(1);
    expect(start_turn(state, "s2").live.approval_cards).toEqual([]);
    expect(start_turn(state, "s1").live.pending_approval).toBeNull();
  });

  it("adds tasks once, skips empty ids, and merges colleague runs keeping an earlier report", () => {
    const state = run([
      { event: "task", payload: { task_id: "t1" } },
      { event: "task", payload: { task_id: "t1", extra: 1 } },
      { event: "task", payload: { task_id: "" } },
      { event: "subagent", payload: { subagent_id: "w", phase: "reported", report: "报告" } },
      { event: "subagent", payload: { subagent_id: "w", phase: "failed", report: null, turns: 3 } },
      { event: "subagent", payload: { subagent_id: "", phase: "started" } },
    ]);
    expect(state.live.task_refs).toEqual([{ task_id: "t1" }]);
    expect(state.live.subagent_runs).toEqual([{ subagent_id: "w", phase: "failed", report: "报告", turns: 3 }]);
  });

  it("reads a plan's subagents flag only when exactly true, and a later plan replaces it", () => {
    const plan = (subagents: unknown, title: string): StreamEvent => ({
      event: "plan",
      payload: { steps: [{ title, expected_output: "" }], failed: false, subagents },
    });
    expect(run([plan("true", "一")]).live.plan).toEqual({ steps: [{ title: "一", expected_output: "" }], failed: false, subagents: false });
    expect(run([plan(true, "一"), plan(true, "二")]).live.plan?.steps[0].title).toBe("二");
  });

  it.each([
    ["done with a reason", [done("max-tokens")], "max-tokens", null],
    ["done without a payload", [done()], "completed", null],
    ["an error with a message", [{ event: "error", message: "额度不足" } as StreamEvent], "error", "额度不足"],
    ["an error without one", [{ event: "error", message: null } as StreamEvent], "error", "推理失败"],
  ])("ends on %s", (_name, events, reason, banner) => {
    const state = run([text("x"), ...events, text("ignored")]);
    expect(state.turn.finished).toBe(true);
    expect(state.live.finish_reason).toBe(reason);
    expect(state.live.error_message).toBe(banner);
    expect(state.turn.all_text).toBe("x");
  });

  it("a cut-off body completes as an error with its banner", () => {
    const state = cut_off(run([text("半截")]));
    expect(completed_turn(state)).toEqual({ content: "半截", finish_reason: "error", tool_calls: [], interaction: [] });
    expect(state.live.error_message).toBe("连接已中断，报告可能不完整");
  });

  it("completion and abort clear what they must and keep the rest", () => {
    const state = run([
      { event: "plan", payload: { steps: [], failed: false, subagents: false } },
      text("t"),
      choice("c"),
      approval("p", "session"),
      { event: "task", payload: { task_id: "t1" } },
    ]);
    const completed = after_completion(state).live;
    expect([completed.stream_items, completed.plan, completed.pending_choices]).toEqual([[], null, null]);
    expect([completed.task_refs.length, completed.pending_approval?.approval_id]).toEqual([1, "p"]);
    const aborted = after_abort(state).live;
    expect([aborted.stream_items, aborted.pending_choices, aborted.is_streaming]).toEqual([[], null, false]);
    expect(aborted.plan).not.toBeNull();
    expect(aborted.task_refs).toHaveLength(1);
  });

  it("extends only the last text item: earlier items stay the same objects", () => {
    const state = run([text("a"), tool("x"), text("b")]);
    const next = apply_event(state, text("c"));
    expect(next.live.stream_items[0]).toBe(state.live.stream_items[0]);
    expect(next.live.stream_items[1]).toBe(state.live.stream_items[1]);
    expect(next.live.stream_items[2]).toEqual({ kind: "text", text: "bc" });
  });

  it("keeps each text item's deltas equal to its text, in every state, even when a state is extended twice", () => {
    const delta = fc.string({ unit: fc.constantFrom("x", " ", "\n", "写") });
    fc.assert(
      fc.property(fc.array(fc.oneof(delta, fc.constant(null)), { maxLength: 12 }), delta, (steps, other) => {
        const states = [start_turn(INITIAL_TURN_STATE, "s1")];
        steps.forEach((step, i) => states.push(apply_event(states.at(-1)!, step === null ? tool(`t${i}`) : text(step))));
        // A second future of a middle state must not change what the first one reads.
        states.push(apply_event(states[Math.floor(states.length / 2)]!, text(other)));
        for (const state of states) {
          for (const item of state.live.stream_items) {
            if (item.kind !== "text") continue;
            expect(String(growing_text_of(item))).toBe(item.text);
            expect(has_visible_text(item)).toBe(item.text.trim() !== "");
          }
        }
      }),
    );
  });
});
