import { useRef } from "react";
import { cn } from "@/core/cn";
import { StreamingSplitter } from "./markdown/split";
import { StreamedMarkdown } from "./markdown/streamed_markdown";

export { filter_markdown_url } from "./markdown/elements";

/**
 * The one markdown view. While the text streams, an unfinished fenced block is
 * held back as plain text (half a chart or article is never parsed), and only
 * the part of the text that can still change is parsed again per update.
 */
export function MarkdownContent(props: { content: string; is_streaming?: boolean; className?: string }) {
  const is_streaming = props.is_streaming ?? false;
  const splitter = useRef<StreamingSplitter | null>(null);
  let renderable = props.content;
  let pending = "";
  if (is_streaming) {
    splitter.current ??= new StreamingSplitter();
    ({ renderable, pending } = splitter.current.split(props.content));
  }
  return (
    <div data-slot="markdown-content" className={cn("text-sm break-words text-fg", props.className)}>
      <StreamedMarkdown text={renderable} may_cut={is_streaming} />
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
