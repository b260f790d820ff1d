import { useEffect, useState } from "react";
import { Loader2 } from "lucide-react";
import { has_visible_text } from "./text_items";
import type { LiveTurnState } from "./types";

export type Stage = "confirm" | "choice" | "tool" | "writing" | "thinking";

export const STAGE_LABELS: Record<Stage, string> = {
  confirm: "等待你确认",
  choice: "等待你选择",
  tool: "正在调用工具",
  writing: "正在生成报告",
  thinking: "正在思考",
};

/** The first stage that holds; a text's first visible character is enough, however long it is. */
export function current_stage(live: Pick<LiveTurnState, "pending_approval" | "pending_choices" | "stream_items">): Stage {
  if (live.pending_approval) return "confirm";
  if (live.pending_choices) return "choice";
  if (live.stream_items.some((item) => item.kind === "tool_call" && item.tool_call.status === "started")) return "tool";
  if (live.stream_items.some((item) => item.kind === "text" && has_visible_text(item))) return "writing";
  return "thinking";
}

/** "· 已用 {n}s" once a whole second has passed since the stream began. */
export function elapsed_text(elapsed_ms: number): string {
  return elapsed_ms >= 1000 ? ` · 已用 ${Math.round(elapsed_ms / 1000)}s` : "";
}

/** Shown above the composer while a reply streams; mounting it marks when streaming began. */
export function StageIndicator(props: { live: Pick<LiveTurnState, "pending_approval" | "pending_choices" | "stream_items"> }) {
  const [started] = useState(() => Date.now());
  const [now, set_now] = useState(started);
  useEffect(() => {
    const timer = window.setInterval(() => set_now(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  const stage = current_stage(props.live);
  return (
    <div data-slot="stage-indicator" data-stage={stage} role="status" className="flex items-center gap-1.5 px-1 text-xs text-fg-muted">
      <Loader2 className="size-3.5 animate-spin" aria-hidden />
      <span>
        {STAGE_LABELS[stage]}
        {elapsed_text(now - started)}
      </span>
    </div>
  );
}
