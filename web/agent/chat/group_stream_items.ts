// How the live turn is read: which text is narration (folded into the thinking
// block), which is the answer, how tool calls are grouped, and the small display
// rules of tool calls. All pure, so the view only draws what these decide.
import type { GrowingText } from "@/agent/markdown/growing_text";
import { growing_text_of, has_visible_text } from "./text_items";
import type { ReportArtifactRecord, StreamItem, ToolCallRecord } from "./types";

export type GroupedStreamItem =
  | { kind: "tool_calls"; tool_calls: ToolCallRecord[] }
  | { kind: "text"; text: string; growing: GrowingText; is_narration: boolean; is_last_text: boolean };

/**
 * Groups the live turn in one pass: consecutive tool calls form one group, and a
 * text is narration when a tool call comes after it.
 */
export function group_stream_items(items: readonly StreamItem[]): GroupedStreamItem[] {
  let last_tool = -1;
  let last_text = -1;
  for (let i = 0; i < items.length; i++) {
    if (items[i].kind === "tool_call") last_tool = i;
    else last_text = i;
  }
  const grouped: GroupedStreamItem[] = [];
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (item.kind === "tool_call") {
      const previous = grouped[grouped.length - 1];
      if (previous?.kind === "tool_calls") previous.tool_calls.push(item.tool_call);
      else grouped.push({ kind: "tool_calls", tool_calls: [item.tool_call] });
    } else {
      grouped.push({ kind: "text", text: item.text, growing: growing_text_of(item), is_narration: last_tool >= 0 && i < last_tool, is_last_text: i === last_text });
    }
  }
  return grouped;
}

export interface LiveTurnLayout {
  /** Narration (or every text while a choice is pending), joined by a blank line. */
  thinking_text: string;
  /** `growing` is the same text as the deltas it grew by. */
  answers: Array<{ text: string; growing: GrowingText; is_last_text: boolean }>;
  tool_groups: ToolCallRecord[][];
}

export function layout_live_turn(items: readonly StreamItem[], choice_pending: boolean): LiveTurnLayout {
  const groups = group_stream_items(items);
  const thinking: string[] = [];
  const answers: LiveTurnLayout["answers"] = [];
  const tool_groups: ToolCallRecord[][] = [];
  for (const group of groups) {
    if (group.kind === "tool_calls") tool_groups.push(group.tool_calls);
    else if (choice_pending || group.is_narration) thinking.push(group.text);
    else answers.push({ text: group.text, growing: group.growing, is_last_text: group.is_last_text });
  }
  return { thinking_text: thinking.join("\n\n"), answers, tool_groups };
}

/**
 * The turn has called its tools and is now writing up, but no text has come yet:
 * while streaming, with at least one tool call, none still running, and nothing
 * but blank text after the last one.
 */
export function is_report_pending(items: readonly StreamItem[], is_streaming: boolean): boolean {
  if (!is_streaming) return false;
  let last_tool = -1;
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (item.kind === "tool_call") {
      if (item.tool_call.status === "started") return false;
      last_tool = i;
    }
  }
  if (last_tool < 0) return false;
  for (let i = last_tool + 1; i < items.length; i++) {
    const item = items[i];
    if (item.kind === "text" && has_visible_text(item)) return false;
  }
  return true;
}

/** The tool calls of the live turn, in stream order. */
export function stream_tool_calls(items: readonly StreamItem[]): ToolCallRecord[] {
  const calls: ToolCallRecord[] = [];
  for (const item of items) if (item.kind === "tool_call") calls.push(item.tool_call);
  return calls;
}

/** The report artifacts the calls produced, in order, each artifact once. */
export function artifacts_of_tool_calls(calls: readonly ToolCallRecord[]): ReportArtifactRecord[] {
  const seen = new Set<string>();
  const artifacts: ReportArtifactRecord[] = [];
  for (const call of calls) {
    for (const artifact of call.artifacts ?? []) {
      if (seen.has(artifact.artifact_id)) continue;
      seen.add(artifact.artifact_id);
      artifacts.push(artifact);
    }
  }
  return artifacts;
}

const TOOL_DISPLAY_NAMES: Record<string, string> = {
  mcp__tallow__run_brume_script: "mcp__tallow__run_frame_script",
  run_brume_script: "run_frame_script",
  mcp__tallow__render_html_report: "mcp__tallow__render_html_report",
  render_html_report: "生成 HTML 报告",
  web_fetch: "读取网页",
};

export function tool_display_name(tool_name: string): string {
  return Object.hasOwn(TOOL_DISPLAY_NAMES, tool_name) ? TOOL_DISPLAY_NAMES[tool_name] : tool_name;
}

export function format_tool_duration(ms: number): string {
  if (ms < 1000) return `${Math.round(ms)}ms`;
  return `${(ms / 1000).toFixed(1)}s`;
}

export function has_duration(call: ToolCallRecord): call is ToolCallRecord & { duration_ms: number } {
  return typeof call.duration_ms === "number" && Number.isFinite(call.duration_ms);
}

/** The summed duration of the calls that have one, or null when none has. */
export function total_tool_duration(calls: readonly ToolCallRecord[]): number | null {
  let total: number | null = null;
  for (const call of calls) if (has_duration(call)) total = (total ?? 0) + call.duration_ms;
  return total;
}

export type ToolCallsStatus = "started" | "failed" | "finished";

/** A running call outweighs a failed one, which outweighs the finished ones. */
export function overall_tool_status(calls: readonly ToolCallRecord[]): ToolCallsStatus {
  if (calls.some((call) => call.status === "started")) return "started";
  if (calls.some((call) => call.status === "failed")) return "failed";
  return "finished";
}
