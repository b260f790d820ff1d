// Framing of the agent's reply stream. The service frames events with bare line
// feeds and separates them by one blank line ("\n\n"); a carriage return is an
// ordinary character here, so a block framed with "\r\n" is never split.
//
// The framer keeps only the unframed tail of the text and remembers how far it has
// already searched it, so each chunk costs time in proportion to its own size,
// however long the reply has grown.

import type { ApprovalRequest, ChoicePrompt, PlanState, SubagentRun, TaskRef, ToolCallRecord } from "./types";

export const STREAM_EVENT_NAMES = [
  "plan",
  "message",
  "tool_call",
  "task",
  "local_executor",
  "choices",
  "approval_required",
  "subagent",
  "done",
  "error",
] as const;

export type StreamEventName = (typeof STREAM_EVENT_NAMES)[number];

const KNOWN_NAMES: ReadonlySet<string> = new Set(STREAM_EVENT_NAMES);

/** One complete block, as framed: its event name and its data lines joined with "\n". */
export interface RawEvent {
  event: StreamEventName;
  data: string;
}

/** Splits decoded text into complete blocks; the incomplete tail waits for more. */
export class BlockSplitter {
  private buffer = "";
  // Everything before this index is known not to start a "\n\n".
  private searched = 0;

  push(text: string): string[] {
    if (text === "") return [];
    this.buffer += text;
    const blocks: string[] = [];
    let start = 0;
    let from = Math.max(this.searched, 0);
    for (;;) {
      const at = this.buffer.indexOf("\n\n", from);
      if (at < 0) break;
      blocks.push(this.buffer.slice(start, at));
      start = at + 2;
      from = start;
    }
    if (start > 0) this.buffer = this.buffer.slice(start);
    // The last character may be the first half of a separator.
    this.searched = Math.max(this.buffer.length - 1, 0);
    return blocks;
  }

  /** The text still waiting for its blank line. */
  get pending(): string {
    return this.buffer;
  }
}

/** Bytes in, complete blocks out; a character split between chunks is kept whole. */
export class StreamFramer {
  private readonly decoder = new TextDecoder("utf-8");
  private readonly splitter = new BlockSplitter();

  push(chunk: Uint8Array): string[] {
    return this.splitter.push(this.decoder.decode(chunk, { stream: true }));
  }

  /** Flushes the decoder at the end of the body; a tail without its blank line stays unframed. */
  finish(): string[] {
    return this.splitter.push(this.decoder.decode());
  }
}

/** A block's event, or null when it has no data line or an unknown (or no) event name. */
export function parse_block(block: string): RawEvent | null {
  let name: string | null = null;
  let data: string[] | null = null;
  for (const line of block.split("\n")) {
    if (line.startsWith(":")) continue;
    if (line.startsWith("event:")) {
      name = line.slice(6).trim();
    } else if (line.startsWith("data:")) {
      (data ??= []).push(line.slice(5).trimStart());
    }
  }
  if (data === null || name === null || !KNOWN_NAMES.has(name)) return null;
  return { event: name as StreamEventName, data: data.join("\n") };
}

export type SubagentEventPayload = Partial<SubagentRun> & { subagent_id: string };

/** A decoded event; `payload` is absent only for a `done` without one. */
export type StreamEvent =
  | { event: "plan"; payload: { steps?: unknown; failed?: unknown; subagents?: unknown } }
  | { event: "message"; payload: { delta?: unknown } }
  | { event: "tool_call"; payload: ToolCallRecord }
  | { event: "task"; payload: TaskRef }
  | { event: "local_executor"; payload: { record_id?: unknown } }
  | { event: "choices"; payload: ChoicePrompt }
  | { event: "approval_required"; payload: ApprovalRequest }
  | { event: "subagent"; payload: SubagentEventPayload }
  | { event: "done"; payload: { finish_reason?: unknown } | null }
  | { event: "error"; message: string | null };

function parse_json(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function is_object(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The envelope's data when it parses with code 0 and data is not null. */
function envelope_payload(data: string): unknown {
  const value = parse_json(data);
  if (!is_object(value) || value.code !== 0) return undefined;
  return value.data === null ? undefined : value.data;
}

/**
 * Turns a framed event into what the turn handles, or null when it is to be
 * skipped (its envelope does not parse, is refused, or carries no data). Only
 * `done` is still handled without a payload.
 */
export function decode_event(raw: RawEvent): StreamEvent | null {
  if (raw.event === "error") {
    const value = parse_json(raw.data);
    const message = is_object(value) && typeof value.message === "string" ? value.message : null;
    return { event: "error", message };
  }
  const payload = envelope_payload(raw.data);
  if (raw.event === "done") return { event: "done", payload: is_object(payload) ? payload : null };
  if (!is_object(payload)) return null;
  return { event: raw.event, payload } as StreamEvent;
}

/** The plan the turn keeps: `subagents` only when the service said exactly true. */
export function plan_of(payload: { steps?: unknown; failed?: unknown; subagents?: unknown }): PlanState {
  return {
    steps: Array.isArray(payload.steps) ? (payload.steps as PlanState["steps"]) : [],
    failed: payload.failed === true,
    subagents: payload.subagents === true,
  };
}
