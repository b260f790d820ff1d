// The live turn as a pure function of the events that reached it, so every rule can
// be checked with plain values. Per event the work is independent of how long the
// reply has grown: a delta extends the last text item (strings concatenate without
// copying the earlier text, and the item keeps its deltas for the view) and the
// other items are shared with the previous state.

import { plan_of, type StreamEvent } from "./sse";
import { extend_text } from "./text_items";
import type {
  ChoicePrompt, CompletedTurn, LiveTurnState, StreamItem, SubagentRun, ToolCallRecord,
} from "./types";

export const TEXTS = {
  no_body: "SSE 响应缺少可读数据流",
  inference_failed: "推理失败",
  connection_cut: "连接已中断，报告可能不完整",
  request_failed: "推理请求失败",
  aborted: "已中断本次回答",
} as const;

/** What the turn gathers besides what is drawn: the kept message is built from it. */
export interface TurnAccumulator {
  all_text: string;
  /** The deltas since the most recent new tool call. */
  answer_text: string;
  tool_call_seen: boolean;
  tool_calls: ToolCallRecord[];
  choices: ChoicePrompt[];
  finished: boolean;
}

export interface TurnState {
  live: LiveTurnState;
  turn: TurnAccumulator;
  /** The session the approval cards were raised in. */
  cards_session_id: string | null;
}

export const EMPTY_TURN: TurnAccumulator = {
  all_text: "",
  answer_text: "",
  tool_call_seen: false,
  tool_calls: [],
  choices: [],
  finished: false,
};

export const IDLE_LIVE: LiveTurnState = {
  is_streaming: false,
  stream_items: [],
  error_message: null,
  finish_reason: null,
  plan: null,
  pending_choices: null,
  pending_approval: null,
  approval_cards: [],
  subagent_runs: [],
  task_refs: [],
  is_deciding_approval: false,
};

export const INITIAL_TURN_STATE: TurnState = { live: IDLE_LIVE, turn: EMPTY_TURN, cards_session_id: null };

/** A new turn in `session_id`: approval cards stay only within the same session. */
export function start_turn(state: TurnState, session_id: string): TurnState {
  const same_session = state.cards_session_id === session_id;
  return {
    live: {
      ...state.live,
      is_streaming: true,
      stream_items: [],
      task_refs: [],
      subagent_runs: [],
      error_message: null,
      finish_reason: null,
      pending_approval: null,
      pending_choices: null,
      plan: null,
      approval_cards: same_session ? state.live.approval_cards : [],
    },
    turn: EMPTY_TURN,
    cards_session_id: session_id,
  };
}

function non_empty(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

function append_delta(items: StreamItem[], delta: string): StreamItem[] {
  const next = items.slice();
  const last = next[next.length - 1];
  if (last && last.kind === "text") next[next.length - 1] = extend_text(last, delta);
  else next.push(extend_text(null, delta));
  return next;
}

function put_tool_call(items: StreamItem[], record: ToolCallRecord): StreamItem[] {
  const next = items.slice();
  // Searching from the end finds a running call at once: it is usually the newest item.
  for (let i = next.length - 1; i >= 0; i--) {
    const item = next[i];
    if (item.kind === "tool_call" && item.tool_call.tool_call_id === record.tool_call_id) {
      next[i] = { kind: "tool_call", tool_call: record };
      return next;
    }
  }
  next.push({ kind: "tool_call", tool_call: record });
  return next;
}

function merge_subagent(runs: SubagentRun[], update: Partial<SubagentRun> & { subagent_id: string }): SubagentRun[] {
  const index = runs.findIndex((run) => run.subagent_id === update.subagent_id);
  if (index < 0) return [...runs, update as SubagentRun];
  const earlier = runs[index];
  const merged = { ...earlier, ...update } as SubagentRun;
  if (update.report === undefined || update.report === null) merged.report = earlier.report;
  const next = runs.slice();
  next[index] = merged;
  return next;
}

/**
 * The state after one event. Events after the turn finished change nothing; `done`
 * and `error` mark it finished, and the caller then completes the turn.
 */
export function apply_event(state: TurnState, event: StreamEvent): TurnState {
  const { live, turn } = state;
  if (turn.finished) return state;
  switch (event.event) {
    case "plan":
      return { ...state, live: { ...live, plan: plan_of(event.payload) } };
    case "message": {
      const delta = event.payload.delta;
      if (typeof delta !== "string" || delta === "") return state;
      return {
        ...state,
        live: { ...live, stream_items: append_delta(live.stream_items, delta) },
        turn: {
          ...turn,
          all_text: turn.all_text + delta,
          answer_text: turn.tool_call_seen ? turn.answer_text + delta : turn.answer_text,
        },
      };
    }
    case "tool_call": {
      const record = event.payload;
      if (typeof record.tool_call_id !== "string") return state;
      const known = turn.tool_calls.findIndex((call) => call.tool_call_id === record.tool_call_id);
      const tool_calls = turn.tool_calls.slice();
      if (known >= 0) tool_calls[known] = record;
      else tool_calls.push(record);
      return {
        ...state,
        live: { ...live, stream_items: put_tool_call(live.stream_items, record) },
        turn: { ...turn, tool_calls, tool_call_seen: true, answer_text: known >= 0 ? turn.answer_text : "" },
      };
    }
    case "task": {
      const task = event.payload;
      if (!non_empty(task.task_id)) return state;
      if (live.task_refs.some((ref) => ref.task_id === task.task_id)) return state;
      return { ...state, live: { ...live, task_refs: [...live.task_refs, task] } };
    }
    case "local_executor":
      // Starting the publish is the controller's side effect; the drawn state does not change.
      return state;
    case "choices": {
      const prompt = event.payload;
      if (!non_empty(prompt.choice_id)) return state;
      const choices = turn.choices.some((c) => c.choice_id === prompt.choice_id) ? turn.choices : [...turn.choices, prompt];
      const pending_choices = live.pending_choices?.choice_id === prompt.choice_id ? live.pending_choices : prompt;
      return { ...state, live: { ...live, pending_choices }, turn: { ...turn, choices } };
    }
    case "approval_required": {
      const request = event.payload;
      if (request.scope === "document") {
        if (live.approval_cards.some((card) => card.approval_id === request.approval_id)) return state;
        return { ...state, live: { ...live, approval_cards: [...live.approval_cards, request] } };
      }
      return { ...state, live: { ...live, pending_approval: request } };
    }
    case "subagent": {
      const update = event.payload;
      if (!non_empty(update.subagent_id)) return state;
      return { ...state, live: { ...live, subagent_runs: merge_subagent(live.subagent_runs, update) } };
    }
    case "done": {
      const reason = event.payload?.finish_reason;
      return {
        ...state,
        live: { ...live, finish_reason: typeof reason === "string" ? reason : "completed" },
        turn: { ...turn, finished: true },
      };
    }
    case "error":
      return {
        ...state,
        live: { ...live, finish_reason: "error", error_message: event.message ?? TEXTS.inference_failed },
        turn: { ...turn, finished: true },
      };
  }
}

/** The body ended before `done` or `error`: the turn completes as an error. */
export function cut_off(state: TurnState): TurnState {
  return {
    ...state,
    live: { ...state.live, finish_reason: "error", error_message: TEXTS.connection_cut },
    turn: { ...state.turn, finished: true },
  };
}

/** The assistant message a finished turn leaves behind. */
export function completed_turn(state: TurnState): CompletedTurn {
  const { turn, live } = state;
  const content = turn.choices.length > 0 ? "" : turn.tool_call_seen ? turn.answer_text : turn.all_text;
  return {
    content,
    finish_reason: live.finish_reason ?? "completed",
    tool_calls: turn.tool_calls,
    interaction: turn.choices,
  };
}

/** After completion: the live text, plan and choice go; colleagues, tasks and approvals stay. */
export function after_completion(state: TurnState): TurnState {
  return { ...state, live: { ...state.live, stream_items: [], plan: null, pending_choices: null } };
}

/** After an abort: the live text and choice go, nothing is kept as a message. */
export function after_abort(state: TurnState): TurnState {
  return { ...state, live: { ...state.live, stream_items: [], pending_choices: null, is_streaming: false } };
}

/** Any other failure of the request: the banner shows, the live state stays. */
export function after_failure(state: TurnState, message: string | null): TurnState {
  return { ...state, live: { ...state.live, error_message: message || TEXTS.request_failed, is_streaming: false } };
}

export function stream_ended(state: TurnState): TurnState {
  return state.live.is_streaming ? { ...state, live: { ...state.live, is_streaming: false } } : state;
}
