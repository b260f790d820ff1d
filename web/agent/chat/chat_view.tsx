import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { CircleAlert } from "lucide-react";
import { api_request, encode_path_segment } from "@/core/api";
import { open_login_dialog, session_store } from "@/session/session_store";
import { platform_account_store } from "@/content/accounts/platform_account_store";
import { TaskProgressStrip } from "@/planning/tasks/task_progress";
import { use_session_colleagues } from "@/agent/colleagues/use_session_colleagues";
import { ChatComposer } from "./composer";
import { ConversationView } from "./conversation_view";
import { LandingView } from "./landing_view";
import { assistant_message, local_user_message } from "./messages";
import {
  chat_path, create_session, peek_pending_prompt, session_title, set_active_session, set_pending_prompt, take_pending_prompt,
} from "./session_store";
import { StageIndicator } from "./stage_indicator";
import { use_chat_stream } from "./use_chat_stream";
import type { CompletedTurn, MessageRecord, SendHandler } from "./types";

export interface ChatViewProps {
  /** The conversation shown; none shows the landing view. */
  session_id: string | null;
  /** Given by a view that keeps a new session to itself (the drawer) instead of navigating. */
  onSessionCreated?: (session_id: string) => void;
  allow_overview: boolean;
  /** The overview card for the landing view, when the page offers one. */
  overview?: ReactNode;
}

/** Within this many pixels of the bottom the conversation follows new content. */
const STICK_DISTANCE = 80;

const NO_MESSAGES: MessageRecord[] = [];

type History = { session_id: string; messages: MessageRecord[] };

export function ChatView({ session_id, onSessionCreated, allow_overview, overview }: ChatViewProps) {
  const navigate = useNavigate();
  const signed_in = session_store.useStore().status === "authenticated";
  const { platform_options } = platform_account_store.useStore();
  const [platform, set_platform] = useState("");
  const [history, set_history] = useState<History | null>(null);
  const [is_creating, set_creating] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const stick = useRef(true);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const on_complete = useCallback(
    (turn: CompletedTurn) => {
      const message = assistant_message(turn);
      set_history((prev) => (prev && prev.session_id === session_id ? { ...prev, messages: [...prev.messages, message] } : prev));
    },
    [session_id],
  );
  const stream = use_chat_stream(session_id, on_complete);
  const colleagues = use_session_colleagues(session_id);
  const { send } = stream;

  useEffect(() => {
    set_active_session(session_id);
    if (session_id === null) return;
    stick.current = true;
    let current = true;
    api_request<MessageRecord[]>(`/sessions/${encode_path_segment(session_id)}/messages`).then(
      (answer) => (Array.isArray(answer) ? answer : []),
      () => [] as MessageRecord[],
    ).then((messages) => {
      if (!current) return;
      const pending = peek_pending_prompt(session_id);
      const shown = pending ? [...messages, local_user_message(pending.content, pending.reference_asset_ids)] : messages;
      set_history({ session_id, messages: shown });
      const taken = take_pending_prompt(session_id);
      if (taken) void send(taken.content, taken.skill_codes, taken.reference_asset_ids, taken.platform);
    });
    return () => {
      current = false;
    };
  }, [session_id, send]);

  const on_send: SendHandler = (text, reference_asset_ids) => {
    if (!signed_in) {
      open_login_dialog();
      return false;
    }
    const content = text.trim();
    if (session_id === null) {
      set_creating(true);
      create_session(session_title(content))
        .then(
          (record) => {
            set_pending_prompt({ session_id: record.id, content, skill_codes: [], reference_asset_ids, platform });
            if (onSessionCreated) onSessionCreated(record.id);
            else navigate(chat_path(record.id));
          },
          // create_session has shown the service's message; the landing view stays.
          () => {},
        )
        .finally(() => {
          if (mounted.current) set_creating(false);
        });
      return true;
    }
    stick.current = true;
    const message = local_user_message(content, reference_asset_ids);
    set_history((prev) => (prev && prev.session_id === session_id ? { ...prev, messages: [...prev.messages, message] } : prev));
    void send(content, [], reference_asset_ids, platform);
    return true;
  };

  const messages = history && history.session_id === session_id ? history.messages : null;

  useLayoutEffect(() => {
    const element = scroller.current;
    if (element && stick.current) element.scrollTop = element.scrollHeight;
  }, [messages, stream.stream_items]);

  if (session_id === null) {
    return (
      <div className="h-full min-h-0 overflow-y-auto" data-chat-view="landing">
        <LandingView
          allow_overview={allow_overview && signed_in}
          overview={overview}
          onSend={on_send}
          is_creating={is_creating}
          platform_options={platform_options}
          platform={platform}
          onPlatformChange={set_platform}
        />
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0 flex-col" data-chat-view="conversation" data-session-id={session_id}>
      <div className="relative min-h-0 flex-1">
        <div
          ref={scroller}
          data-slot="conversation-scroller"
          role="log"
          aria-label="会话内容"
          aria-busy={stream.is_streaming}
          tabIndex={0}
          className="h-full overflow-y-auto px-5 pt-4 pb-8 outline-none focus-visible:ring-2 focus-visible:ring-brand/30 focus-visible:ring-inset"
          onScroll={(event) => {
            const element = event.currentTarget;
            stick.current = element.scrollHeight - element.scrollTop - element.clientHeight <= STICK_DISTANCE;
          }}
        >
          <div className="mx-auto w-full max-w-3xl">
            <ConversationView
              messages={messages ?? NO_MESSAGES}
              is_streaming={stream.is_streaming}
              stream_items={stream.stream_items}
              finish_reason={stream.finish_reason}
              plan={stream.plan}
              pending_choices={stream.pending_choices}
              pending_approval={stream.pending_approval}
              approval_cards={stream.approval_cards}
              subagent_runs={stream.subagent_runs}
              is_deciding_approval={stream.is_deciding_approval}
              colleagues={colleagues}
              onDecideApproval={(outcome, remember) => void stream.decide_approval(outcome as "allowed-once" | "rejected", remember)}
              onSubmitChoice={(text) => void on_send(text, [])}
              is_loading_history={messages === null}
            />
          </div>
        </div>
        <div aria-hidden className="pointer-events-none absolute inset-x-0 bottom-0 h-8 bg-gradient-to-t from-page to-transparent" />
      </div>
      <div className="px-5 pt-2 pb-4">
        <div className="mx-auto flex w-full max-w-3xl flex-col gap-2">
          {stream.error_message ? (
            <div
              role="alert"
              data-slot="chat-error"
              className="flex items-start gap-2 rounded-md border border-danger/30 bg-danger/10 px-3 py-2 text-sm text-danger"
            >
              <CircleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />
              <span className="min-w-0 break-words">{stream.error_message}</span>
            </div>
          ) : null}
          {stream.is_streaming ? <StageIndicator live={stream} /> : null}
          <TaskProgressStrip tasks={stream.task_refs} />
          <ChatComposer
            onSend={on_send}
            onAbort={stream.abort}
            is_streaming={stream.is_streaming}
            platform_options={platform_options}
            platform={platform}
            onPlatformChange={set_platform}
          />
        </div>
      </div>
    </div>
  );
}

export default ChatView;
