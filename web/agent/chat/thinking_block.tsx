import { memo, useId, useState } from "react";
import { ChevronRight, Loader2 } from "lucide-react";
import { cn } from "@/core/cn";

/** The narration of the live turn, folded away behind one toggle row. */
export const ThinkingBlock = memo(function ThinkingBlock({ text, is_active }: { text: string; is_active: boolean }) {
  const [expanded, set_expanded] = useState(false);
  const body_id = useId();
  if (text.trim() === "") return null;
  return (
    <div data-slot="thinking-block" className="flex flex-col gap-1.5">
      <button
        type="button"
        aria-expanded={expanded}
        aria-controls={body_id}
        onClick={() => set_expanded((open) => !open)}
        className="flex w-fit items-center gap-1.5 rounded-sm text-xs text-fg-muted outline-none hover:text-fg-secondary focus-visible:ring-2 focus-visible:ring-brand/60"
      >
        <ChevronRight className={cn("size-3.5 transition-transform", expanded && "rotate-90")} aria-hidden />
        {is_active && <Loader2 className="size-3.5 animate-spin" aria-hidden />}
        <span>{is_active ? "正在思考…" : "思考过程"}</span>
      </button>
      {expanded && (
        <div id={body_id} className="border-l-2 border-line pl-3 text-xs leading-5 break-words whitespace-pre-wrap text-fg-muted">
          {text}
        </div>
      )}
    </div>
  );
});
