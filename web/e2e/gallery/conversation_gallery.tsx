// The conversation view in each of its states, fed with fixtures, inside a
// scroller that opens at the bottom as the chat view's does. Opened as the
// gallery with "#conversation?state=<name>"; the media state signs in through the
// shell stand-in to show real demo images ("&results=id,id").
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { ConversationView } from "@/agent/chat/conversation_view";
import type { ConversationViewProps } from "@/agent/chat/conversation_view";
import { load_profile, session_store } from "@/session/session_store";
import { conversation_fixture, long_history, type FixtureName } from "./conversation_fixtures";
import { is_widget_fixture, widget_fixture } from "./colleague_fixtures";

declare global {
  interface Window {
    /** Set by a test before the page loads: agent text for the "xss" state. */
    __CONVERSATION_PAYLOADS__?: string[];
    /** Opens a history of `count` messages and resolves with the ms until it has settled and painted. */
    __open_history?: (count: number) => Promise<number>;
  }
}

function view_props(fixture: ReturnType<typeof conversation_fixture>, onSubmitChoice: (text: string) => void): ConversationViewProps {
  return {
    messages: fixture.messages,
    stream_items: fixture.stream_items,
    is_streaming: fixture.is_streaming,
    pending_choices: fixture.pending_choices,
    colleagues: [],
    finish_reason: null,
    plan: null,
    pending_approval: null,
    approval_cards: [],
    subagent_runs: [],
    is_deciding_approval: false,
    onDecideApproval: () => {},
    onSubmitChoice,
    ...fixture.live,
  };
}

function Scroller({ children, label }: { children: ReactNode; label: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (ref.current) ref.current.scrollTop = ref.current.scrollHeight;
  }, []);
  return (
    <div ref={ref} data-testid="scroller" tabIndex={0} aria-label={label} className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
      <div className="mx-auto max-w-3xl">{children}</div>
    </div>
  );
}

export function ConversationGallery() {
  const query = new URLSearchParams(location.hash.split("?")[1] ?? "");
  const state = query.get("state") ?? "history";
  const session = session_store.useStore();
  const [submitted, set_submitted] = useState<string[]>([]);
  const [fixture] = useState(() =>
    state === "bench"
      ? null
      : is_widget_fixture(state)
        ? widget_fixture(state)
        : conversation_fixture(state as FixtureName, query, window.__CONVERSATION_PAYLOADS__ ?? []),
  );
  useEffect(() => {
    if (state === "media") void load_profile().catch(() => {});
  }, [state]);

  if (state === "bench") return <HistoryBench />;
  if (state === "media" && session.status !== "authenticated") return <p>登录中…</p>;
  return (
    <main className="flex h-full flex-col">
      <h1 className="sr-only">会话视图</h1>
      <Scroller label="会话">
        <ConversationView {...view_props(fixture!, (text) => set_submitted((list) => [...list, text]))} />
      </Scroller>
      <p data-testid="submitted" className="border-t border-line px-5 py-2 text-xs text-fg-muted">
        已发送：{submitted.join(" | ")}
      </p>
    </main>
  );
}

/** A bare scroller the history benchmark opens conversations into, one after another. */
function HistoryBench() {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let root: Root | null = null;
    const histories = new Map<number, ReturnType<typeof long_history>>();
    window.__open_history = async (count: number) => {
      const scroller = host.current!;
      root?.unmount();
      scroller.scrollTop = 0;
      const messages = histories.get(count) ?? long_history(count);
      histories.set(count, messages);
      const fixture = { messages, stream_items: [], is_streaming: false, pending_choices: null };
      const started = performance.now();
      root = createRoot(scroller);
      flushSync(() => root!.render(<ConversationView {...view_props(fixture, () => {})} />));
      scroller.scrollTop = scroller.scrollHeight;
      // Settled: the frame after the one that painted it.
      await new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
      return performance.now() - started;
    };
  }, []);
  return <div ref={host} data-testid="bench-scroller" className="mx-auto h-full max-w-3xl overflow-y-auto px-5 py-4" />;
}
