import { useRef } from "react";
import { cn } from "@/core/cn";
import { StringView, type GrowingText } from "./markdown/growing_text";
import { StreamingSplitter } from "./markdown/split";
import { StreamedMarkdown } from "./markdown/streamed_markdown";

export { filter_markdown_url } from "./markdown/elements";

/**
 * The one markdown view. While the text streams, an unfinished fenced block is
 * held back as plain text (half a chart or article is never parsed), and only
 * the part of the text that can still change is parsed again per update.
 *
 * A live reply also hands over `growing`, the same text as `content` kept as
 * the deltas it grew by: then only its end is read per update, never the whole
 * reply (reading `content` would make V8 copy all of it each time).
 */
export function MarkdownContent(props: { content: string; growing?: GrowingText; is_streaming?: boolean; className?: string }) {
  const is_streaming = props.is_streaming ?? false;
  const splitter = useRef<StreamingSplitter | null>(null);
  const text = props.growing ?? new StringView(props.content);
  let renderable_end = text.length;
  let pending = "";
  if (is_streaming) {
    splitter.current ??= new StreamingSplitter();
    const split = splitter.current.split_view(text);
    renderable_end = split.renderable_end;
    if (split.pending_start !== null) pending = text.from(split.pending_start);
  }
  return (
    <div data-slot="markdown-content" className={cn("text-sm break-words text-fg", props.className)}>
      <StreamedMarkdown text={text} end={renderable_end} may_cut={is_streaming} />
      {pending !== "" && (
        <div data-slot="markdown-pending" className="mt-2 leading-6 whitespace-pre-wrap text-fg-muted [overflow-wrap:anywhere]">
          {pending}
        </div>
      )}
      {is_streaming && (
        <span
          data-slot="streaming-cursor"
          aria-hidden
          className="ml-0.5 inline-block h-4 w-2 translate-y-0.5 animate-caret-blink bg-fg-secondary"
        />
      )}
    </div>
  );
}
