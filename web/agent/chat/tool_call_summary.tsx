import { memo, useId, useState } from "react";
import { Check, ChevronRight, CircleAlert, Loader2 } from "lucide-react";
import { cn } from "@/core/cn";
import {
  format_tool_duration,
  has_duration,
  overall_tool_status,
  tool_display_name,
  total_tool_duration,
} from "./group_stream_items";
import type { ToolCallRecord, ToolCallStatus } from "./types";

const OVERALL_LABELS = { started: "进行中", failed: "部分失败", finished: "已完成" } as const;
const ROW_LABELS: Record<ToolCallStatus, string> = { started: "调用中", finished: "已完成", failed: "失败" };

function StatusIcon({ status }: { status: ToolCallStatus }) {
  if (status === "started") return <Loader2 className="size-3.5 shrink-0 animate-spin text-fg-muted" aria-hidden />;
  if (status === "failed") return <CircleAlert className="size-3.5 shrink-0 text-danger" aria-hidden />;
  return <Check className="size-3.5 shrink-0 text-success" aria-hidden />;
}

function Chevron({ expanded }: { expanded: boolean }) {
  return <ChevronRight className={cn("size-3.5 shrink-0 transition-transform", expanded && "rotate-90")} aria-hidden />;
}

function same_calls(a: readonly ToolCallRecord[], b: readonly ToolCallRecord[]): boolean {
  return a.length === b.length && a.every((call, i) => call === b[i]);
}

/**
 * The tool calls of one stretch of a turn, collapsed to one header. The groups
 * of a live turn are rebuilt on every delta, so it compares the calls, not the list.
 */
export const ToolCallSummary = memo(
  function ToolCallSummary({ tool_calls }: { tool_calls: readonly ToolCallRecord[] }) {
    const [expanded, set_expanded] = useState(false);
    const list_id = useId();
    if (tool_calls.length === 0) return null;
    const status = overall_tool_status(tool_calls);
    const total = total_tool_duration(tool_calls);
    return (
      <div data-slot="tool-call-summary" className="flex flex-col gap-1.5 text-xs">
        <button
          type="button"
          aria-expanded={expanded}
          aria-controls={list_id}
          onClick={() => set_expanded((open) => !open)}
          className="flex w-full items-center gap-1.5 rounded-sm py-0.5 text-left text-fg-secondary outline-none hover:text-fg focus-visible:ring-2 focus-visible:ring-brand/60"
        >
          <Chevron expanded={expanded} />
          <StatusIcon status={status} />
          <span className="font-medium">工具调用</span>
          <span className="text-fg-muted">（{tool_calls.length}）</span>
          <span className={cn(status === "failed" ? "text-danger" : "text-fg-muted")}>{OVERALL_LABELS[status]}</span>
          {total !== null && <span className="text-fg-muted">共 {format_tool_duration(total)}</span>}
          <span className="ml-auto text-fg-muted">{expanded ? "收起" : "展开"}</span>
        </button>
        {expanded && (
          <ul id={list_id} className="ml-1.5 flex flex-col gap-1 border-l border-line pl-3">
            {tool_calls.map((call) => (
              <ToolCallRow key={call.tool_call_id} call={call} />
            ))}
          </ul>
        )}
      </div>
    );
  },
  (before, after) => same_calls(before.tool_calls, after.tool_calls),
);

export function ToolCallRow({ call }: { call: ToolCallRecord }) {
  const [expanded, set_expanded] = useState(false);
  const details_id = useId();
  const args = call.arguments ?? {};
  const has_args = Object.keys(args).length > 0;
  const has_summary = call.result_summary !== null && call.result_summary !== undefined;
  const expandable = has_args || has_summary;
  const failed = call.status === "failed";
  const content = (
    <>
      {expandable ? <Chevron expanded={expanded} /> : <span className="size-3.5 shrink-0" aria-hidden />}
      <StatusIcon status={call.status} />
      <span className={cn("min-w-0 truncate font-mono", failed ? "text-danger" : "text-fg")}>{tool_display_name(call.tool_name)}</span>
      <span className="shrink-0 text-fg-muted">{ROW_LABELS[call.status] ?? call.status}</span>
      {has_duration(call) && <span className="ml-auto shrink-0 text-fg-muted tabular-nums">{format_tool_duration(call.duration_ms)}</span>}
    </>
  );
  return (
    <li data-slot="tool-call-row" className="flex flex-col gap-1">
      {expandable ? (
        <button
          type="button"
          aria-expanded={expanded}
          aria-controls={details_id}
          onClick={() => set_expanded((open) => !open)}
          className="flex w-full items-center gap-1.5 rounded-sm py-0.5 text-left outline-none hover:bg-muted/50 focus-visible:ring-2 focus-visible:ring-brand/60"
        >
          {content}
        </button>
      ) : (
        <div className="flex w-full items-center gap-1.5 py-0.5">{content}</div>
      )}
      {expandable && expanded && (
        <div id={details_id} className="ml-5 flex flex-col gap-1.5 pb-1">
          {has_args && (
            <div className="flex flex-col gap-0.5">
              <span className="text-fg-muted">入参</span>
              <pre tabIndex={0} className="max-h-64 overflow-auto rounded-sm bg-page p-2 font-mono text-[11px] leading-4 break-all whitespace-pre-wrap text-fg-secondary">
                {JSON.stringify(args, null, 2)}
              </pre>
            </div>
          )}
          {has_summary && (
            <div className="flex flex-col gap-0.5">
              <span className="text-fg-muted">返回摘要</span>
              <pre tabIndex={0} className="max-h-64 overflow-auto rounded-sm bg-page p-2 font-mono text-[11px] leading-4 break-all whitespace-pre-wrap text-fg-secondary">
                {call.result_summary}
              </pre>
            </div>
          )}
        </div>
      )}
    </li>
  );
}
