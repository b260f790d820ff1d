import type { CompletedTurn, MessageRecord } from "./types";

/** A message the user just sent, shown before the service has it in the history. */
export function local_user_message(content: string, reference_asset_ids: string[]): MessageRecord {
  return {
    id: `local-${crypto.randomUUID()}`,
    role: "user",
    content,
    finish_reason: null,
    created_at: new Date().toISOString(),
    tool_calls: [],
    interaction: [],
    skill_codes: [],
    reference_asset_ids,
    subagent: null,
  };
}

/** The assistant message a completed turn leaves in the view's list. */
export function assistant_message(turn: CompletedTurn): MessageRecord {
  return {
    id: crypto.randomUUID(),
    role: "assistant",
    content: turn.content,
    finish_reason: turn.finish_reason,
    created_at: new Date().toISOString(),
    tool_calls: turn.tool_calls,
    interaction: turn.interaction,
    skill_codes: [],
    reference_asset_ids: [],
    subagent: null,
  };
}
