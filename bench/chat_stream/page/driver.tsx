// What the benchmark streams through. `create_chain_driver` is the chat's whole
// road for one reply: each delta framed as the service frames it, as bytes
// through the page's framer, decoded and applied to the live turn as the chat
// stream controller does, and the conversation rendered with that state; `done`
// completes the turn and appends the message, as the chat view does.
// `create_markdown_driver` drives the markdown view alone with prefixes of the
// known final text, to show the view's own cost per delta. Each `push` has
// updated the DOM when it returns.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MarkdownContent } from "@/agent/markdown_content";
import { ConversationView } from "@/agent/chat/conversation_view";
import { decode_event, parse_block, StreamFramer } from "@/agent/chat/sse";
import { after_completion, apply_event, completed_turn, INITIAL_TURN_STATE, start_turn, type TurnState } from "@/agent/chat/turn_state";
import { message } from "@/agent/chat/test_records";
import type { MessageRecord } from "@/agent/chat/types";

export type Driver = {
  /** Appends one delta of the reply and renders it. */
  push(delta: string): void;
  /** Ends the reply: the text is rendered as finished. */
  finish(): void;
  unmount(): void;
};

export type Grow = "chain" | "slice";

const encoder = new TextEncoder();

/** One event as the service writes it on the wire. */
export function frame_event(event: string, data: unknown): Uint8Array {
  return encoder.encode(`event: ${event}\ndata: ${JSON.stringify({ code: 0, message: "ok", data })}\n\n`);
}

const ignore = () => {};

export function create_chain_driver(container: HTMLElement): Driver {
  const root = createRoot(container);
  const framer = new StreamFramer();
  let state: TurnState = start_turn(INITIAL_TURN_STATE, "bench");
  const messages: MessageRecord[] = [message("u1", { role: "user", content: "写一份本月内容运营复盘" })];
  const show = () =>
    flushSync(() =>
      root.render(
        <ConversationView {...state.live} messages={messages.slice()} colleagues={[]} onDecideApproval={ignore} onSubmitChoice={ignore} />,
      ),
    );
  const receive = (bytes: Uint8Array) => {
    for (const block of framer.push(bytes)) {
      const raw = parse_block(block);
      const event = raw && decode_event(raw);
      if (!event) continue;
      state = apply_event(state, event);
      if (state.turn.finished) {
        const turn = completed_turn(state);
        messages.push(message("a1", { content: turn.content, finish_reason: turn.finish_reason }));
        state = after_completion(state);
        return;
      }
    }
  };
  return {
    push(delta) {
      receive(frame_event("message", { delta }));
      show();
    },
    finish() {
      receive(frame_event("done", { finish_reason: "completed" }));
      state = { ...state, live: { ...state.live, is_streaming: false } };
      show();
    },
    unmount: () => root.unmount(),
  };
}

export function create_markdown_driver(container: HTMLElement, final: string): Driver {
  const root = createRoot(container);
  let length = 0;
  const show = (is_streaming: boolean) =>
    flushSync(() => root.render(<MarkdownContent content={final.slice(0, length)} is_streaming={is_streaming} />));
  return {
    push(delta) {
      length += delta.length;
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
