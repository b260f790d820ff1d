import { describe, expect, it } from "vitest";
import { current_stage, elapsed_text } from "./stage_indicator";
import type { ApprovalRequest, ChoicePrompt, StreamItem } from "./types";

const approval = { approval_id: "a", scope: "session", tool_name: "t", rememberable: false, reason: null } as ApprovalRequest;
const choice = { choice_id: "c" } as ChoicePrompt;
const tool = (status: "started" | "finished"): StreamItem => ({
  kind: "tool_call",
  tool_call: { tool_call_id: "x", tool_name: "t", status, arguments: {}, result_summary: null },
});
const text = (value: string): StreamItem => ({ kind: "text", text: value });

describe("StageIndicator", () => {
  it.each([
    ["a pending approval comes first", approval, choice, [tool("started")], "confirm"],
    ["then a pending choice", null, choice, [tool("started"), text("x")], "choice"],
    ["then a running tool", null, null, [text("写"), tool("started")], "tool"],
    ["then visible text", null, null, [tool("finished"), text(" \n"), text("写")], "writing"],
    ["blank text is still thinking", null, null, [text("  \n ")], "thinking"],
    ["nothing yet", null, null, [], "thinking"],
  ])("%s", (_name, pending_approval, pending_choices, stream_items, stage) => {
    expect(current_stage({ pending_approval, pending_choices, stream_items })).toBe(stage);
  });

  it.each([
    [999, ""],
    [1000, " · 已用 1s"],
    [2499, " · 已用 2s"],
    [2500, " · 已用 3s"],
  ])("after %i ms reads %j", (ms, shown) => {
    expect(elapsed_text(ms)).toBe(shown);
  });
});
