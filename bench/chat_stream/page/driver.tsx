// What the benchmark streams through. Today it drives MarkdownContent with the
// growing text; to measure the whole chain (framer, use_chat_stream,
// ConversationView), replace create_driver with one that feeds the same deltas
// through it. Each call must have updated the DOM when it returns.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MarkdownContent } from "@/agent/markdown_content";

export type Driver = {
  /** Appends one delta of the reply and renders it. */
  push(delta: string): void;
  /** Ends the reply: the text is rendered as finished. */
  finish(): void;
  unmount(): void;
};

/**
 * `grow` says how the growing text is made. "concat" appends each delta, as a
 * stream consumer does; V8 then copies the whole text into one piece the first
 * time it is read after each append, a cost that grows with the reply. "slice"
 * takes prefixes of the known final text, which costs nothing to read, and so
 * shows the view's own cost per delta.
 */
export function create_driver(container: HTMLElement, grow: { kind: "concat" } | { kind: "slice"; final: string }): Driver {
  const root = createRoot(container);
  let text = "";
  const show = (is_streaming: boolean) => flushSync(() => root.render(<MarkdownContent content={text} is_streaming={is_streaming} />));
  return {
    push(delta) {
      text = grow.kind === "concat" ? text + delta : grow.final.slice(0, text.length + delta.length);
      show(true);
    },
    finish: () => show(false),
    unmount: () => root.unmount(),
  };
}

/** The final text rendered once, as a page showing a finished reply would. */
export function render_once(container: HTMLElement, text: string): () => void {
  const root = createRoot(container);
  flushSync(() => root.render(<MarkdownContent content={text} />));
  return () => root.unmount();
}
