import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { api_request_raw, api_send, encode_path_segment, unwrap_result } from "@/core/api";
import { start_local_publish } from "@/core/bridge";
import { notify } from "@/core/notify";
import { create_store, type Store } from "@/core/store";
import { decode_event, parse_block, StreamFramer } from "./sse";
import {
  after_abort, after_completion, after_failure, apply_event, completed_turn, cut_off, INITIAL_TURN_STATE,
  start_turn, stream_ended, TEXTS, type TurnState,
} from "./turn_state";
import type { CompletedTurn, LiveTurnState } from "./types";

export type ApprovalOutcome = "allowed-once" | "rejected";

function is_abort(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

function message_of(error: unknown): string | null {
  return error instanceof Error && error.message !== "" ? error.message : null;
}

/**
 * One chat view's reply stream: at most one open request, the live turn it feeds,
 * and the turn's completion handed to the view. Kept apart from React so the whole
 * road from bytes to state can be driven by tests with a mocked fetch.
 */
export class ChatStreamController {
  readonly store: Store<TurnState> = create_store<TurnState>(INITIAL_TURN_STATE);
  on_complete: (turn: CompletedTurn) => void = () => {};
  private session_id: string | null = null;
  private open: { id: number; controller: AbortController } | null = null;
  private next_id = 0;

  get state(): TurnState {
    return this.store.get_state();
  }

  /**
   * A view that switches to another session stops the turn it had open, so no event
   * or completion of the old session reaches the new one.
   */
  set_session(session_id: string | null): void {
    if (session_id === this.session_id) return;
    this.session_id = session_id;
    this.abort();
    this.open = null;
    this.store.set_state(INITIAL_TURN_STATE);
  }

  abort(): void {
    this.open?.controller.abort();
  }

  async send(content: string, skill_codes: string[] = [], reference_asset_ids: string[] = [], platform = ""): Promise<void> {
    const session_id = this.session_id;
    if (session_id === null) return;
    this.abort();
    const id = ++this.next_id;
    const controller = new AbortController();
    this.open = { id, controller };
    const is_current = () => this.open?.id === id;
    const update = (change: (state: TurnState) => TurnState) => {
      if (is_current()) this.store.set_state(change);
    };
    this.store.set_state((state) => start_turn(state, session_id));

    try {
      let response: Response;
      try {
        response = await api_request_raw(`/sessions/${encode_path_segment(session_id)}/messages:stream`, {
          method: "POST",
          body: { content, skill_codes, reference_asset_ids, platform },
          headers: { accept: "text/event-stream" },
          signal: controller.signal,
        });
      } catch (error) {
        if (is_abort(error) || controller.signal.aborted) this.aborted(is_current());
        else update((state) => after_failure(state, message_of(error)));
        return;
      }
      if (!response.body) {
        update((state) => after_failure(state, TEXTS.no_body));
        return;
      }
      await this.read(response.body, controller.signal, is_current);
    } finally {
      update(stream_ended);
      if (is_current()) this.open = null;
    }
  }

  private async read(body: ReadableStream<Uint8Array>, signal: AbortSignal, is_current: () => boolean): Promise<void> {
    const reader = body.getReader();
    const framer = new StreamFramer();
    let finished = false;
    const handle = (blocks: string[]) => {
      for (const block of blocks) {
        if (!is_current()) return;
        const raw = parse_block(block);
        const event = raw && decode_event(raw);
        if (!event) continue;
        if (event.event === "local_executor") {
          const record_id = event.payload.record_id;
          if (typeof record_id === "string" && record_id !== "") void start_local_publish(record_id);
        }
        const next = apply_event(this.state, event);
        this.store.set_state(next);
        if (next.turn.finished) {
          finished = true;
          this.complete();
          // The rest of this chunk is not the turn's any more.
          return;
        }
      }
    };
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        // After the turn finished the body is read to its end and otherwise ignored.
        if (!finished) handle(framer.push(value));
      }
      if (!finished) handle(framer.finish());
      if (!finished && is_current()) {
        this.store.set_state(cut_off(this.state));
        this.complete();
      }
    } catch (error) {
      if (signal.aborted || is_abort(error)) {
        if (!finished) this.aborted(is_current());
      } else if (!finished && is_current()) {
        // A body that breaks off mid-way is a cut connection like one that ends early.
        this.store.set_state(cut_off(this.state));
        this.complete();
      }
    } finally {
      reader.releaseLock?.();
    }
  }

  private complete(): void {
    const turn = completed_turn(this.state);
    this.on_complete(turn);
    this.store.set_state(after_completion(this.state));
  }

  private aborted(is_current: boolean): void {
    if (is_current) this.store.set_state(after_abort(this.state));
    notify.info(TEXTS.aborted);
  }

  async decide_approval(outcome: ApprovalOutcome, remember = false): Promise<void> {
    const session_id = this.session_id;
    const pending = this.state.live.pending_approval;
    if (session_id === null || pending === null) return;
    const set_live = (change: (live: LiveTurnState) => LiveTurnState) =>
      this.store.set_state((state) => ({ ...state, live: change(state.live) }));
    set_live((live) => ({ ...live, is_deciding_approval: true }));
    try {
      const path = `/sessions/${encode_path_segment(session_id)}/approvals/${encode_path_segment(pending.approval_id)}`;
      unwrap_result(
        await api_send(path, { method: "POST", body: { outcome, remember: outcome === "allowed-once" && remember } }),
      );
      set_live((live) =>
        live.pending_approval?.approval_id === pending.approval_id ? { ...live, pending_approval: null } : live,
      );
    } catch {
      // unwrap_result has shown the service's message; the card stays for another try.
    } finally {
      set_live((live) => ({ ...live, is_deciding_approval: false }));
    }
  }
}

export interface ChatStream extends LiveTurnState {
  send: ChatStreamController["send"];
  abort: () => void;
  decide_approval: (outcome: ApprovalOutcome, remember?: boolean) => Promise<void>;
}

/** The chat stream controller of one chat view, bound to that view's session id. */
export function use_chat_stream(session_id: string | null, on_complete: (turn: CompletedTurn) => void): ChatStream {
  const [controller] = useState(() => new ChatStreamController());
  const complete_ref = useRef(on_complete);
  complete_ref.current = on_complete;
  controller.on_complete = (turn) => complete_ref.current(turn);
  // A layout effect: bound before any effect of the view can send to the new session.
  useLayoutEffect(() => controller.set_session(session_id), [controller, session_id]);
  useEffect(() => () => controller.abort(), [controller]);
  const { live } = controller.store.useStore();
  const [actions] = useState(() => ({
    send: controller.send.bind(controller),
    abort: () => controller.abort(),
    decide_approval: controller.decide_approval.bind(controller),
  }));
  return { ...live, ...actions };
}
