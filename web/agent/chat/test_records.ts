// Small builders of chat records for the tests of the conversation modules.
import type { ChoicePrompt, MessageRecord, StreamItem, ToolCallRecord } from "./types";

export function tool_call(id: string, overrides: Partial<ToolCallRecord> = {}): ToolCallRecord {
  return { tool_call_id: id, tool_name: "query_metrics", status: "finished", arguments: {}, result_summary: null, ...overrides };
}

export const text_item = (text: string): StreamItem => ({ kind: "text", text });
export const tool_item = (call: ToolCallRecord): StreamItem => ({ kind: "tool_call", tool_call: call });

export function message(id: string, overrides: Partial<MessageRecord> = {}): MessageRecord {
  return {
    id,
    role: "assistant",
    content: "",
    finish_reason: null,
    created_at: "2026-12-15T08:00:00Z",
    tool_calls: [],
    interaction: [],
    skill_codes: [],
    reference_asset_ids: [],
    subagent: null,
    ...overrides,
  };
}

export function choice_prompt(overrides: Partial<ChoicePrompt> = {}): ChoicePrompt {
  return {
    choice_id: "c1",
    kind: "decide",
    question: "这次先投放哪个渠道？",
    options: [
      { value: "wechat", label: "公众号", description: "粉丝基础最好" },
      { value: "zhihu", label: "知乎", description: "" },
      { value: "x", label: "X", description: "海外用户" },
    ],
    allow_multi: false,
    allow_free_text: false,
    ...overrides,
  };
}
