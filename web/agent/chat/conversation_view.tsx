import { memo, useCallback, useLayoutEffect, useMemo, useRef } from "react";
import { MessageSquare } from "lucide-react";
import { Badge } from "@/core/ui/badge";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import { MarkdownContent } from "@/agent/markdown_content";
import type { GrowingText } from "@/agent/markdown/growing_text";
import { MediaResultGrid, ReferenceThumbnails } from "@/agent/media";
import { ChoiceCard } from "./choice_card";
import { artifacts_of_tool_calls, is_report_pending, layout_live_turn, stream_tool_calls } from "./group_stream_items";
import { use_history_window } from "./history_window";
import { extract_media_results, type MediaResult } from "./media_results";
import { ThinkingBlock } from "./thinking_block";
import { ToolCallSummary } from "./tool_call_summary";
import type {
  ApprovalRequest,
  ChoicePrompt,
  LiveTurnState,
  MessageRecord,
  MessageSubagent,
  SessionColleague,
  StreamItem,
  SubagentRun,
  ToolCallRecord,
} from "./types";
import { ApprovalCard, ArtifactList, ColleaguePanel, PlanView, ToolConfirmCard } from "./widget_slots";

export interface ConversationViewProps extends Omit<LiveTurnState, "error_message" | "task_refs"> {
  messages: MessageRecord[];
  colleagues: SessionColleague[];
  onDecideApproval: (outcome: string, remember?: boolean) => void;
  onSubmitChoice: (text: string) => void;
  is_loading_history?: boolean;
}

type SubmitChoice = (text: string) => void;

const NO_COLLEAGUES: SessionColleague[] = [];

/** A handler whose identity never changes but that always calls the latest one given. */
function use_stable_handler<Args extends unknown[]>(handler: (...args: Args) => void): (...args: Args) => void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  return useCallback((...args: Args) => latest.current(...args), []);
}

/** The same list as last time when its entries are the same, so memos keyed on it hold. */
function use_same_entries<T>(list: T[]): T[] {
  const kept = useRef(list);
  const previous = kept.current;
  if (previous.length !== list.length || previous.some((entry, i) => entry !== list[i])) kept.current = list;
  return kept.current;
}

/**
 * One chat conversation: the messages held by the chat view, then the turn that is
 * streaming in. It holds no state of its own beyond which old messages are left
 * out until the reader scrolls up to them.
 */
export function ConversationView(props: ConversationViewProps) {
  const { messages, is_streaming, stream_items, plan, pending_choices, pending_approval, approval_cards, subagent_runs } = props;
  const submit_choice = use_stable_handler(props.onSubmitChoice);
  const decide_approval = use_stable_handler(props.onDecideApproval);
  const { hidden, root_ref } = use_history_window(messages[0]?.id, messages.length);

  if (props.is_loading_history) return <SkeletonList rows={6} />;

  const live =
    is_streaming ||
    stream_items.length > 0 ||
    plan !== null ||
    pending_choices !== null ||
    pending_approval !== null ||
    approval_cards.length > 0 ||
    subagent_runs.length > 0;

  if (messages.length === 0 && !live) {
    return <EmptyState icon={<MessageSquare />} title="向它提一个内容运营问题" description="例如：分析本月各渠道的点击率与留资率" />;
  }

  const last_index = messages.length - 1;
  const colleague_runs_above_last =
    messages[last_index]?.role === "assistant" && !is_streaming && subagent_runs.length > 0 ? subagent_runs : null;
  // The window keeps the reading position itself when older messages come in,
  // so the browser's own scroll anchoring stays out of it.
  return (
    <div ref={root_ref} data-slot="conversation" className="flex flex-col gap-4 [overflow-anchor:none]">
      {messages.slice(hidden).map((message, offset) => {
        const is_last = hidden + offset === last_index;
        const runs = is_last ? colleague_runs_above_last : null;
        return (
          <MessageBlock
            key={message.id}
            message={message}
            choices_enabled={is_last && !is_streaming}
            colleague_runs={runs}
            colleagues={runs ? props.colleagues : NO_COLLEAGUES}
            onSubmitChoice={submit_choice}
          />
        );
      })}
      {plan && <PlanView plan={plan} is_streaming={is_streaming} finish_reason={props.finish_reason} />}
      {live && (
        <LiveBlock
          stream_items={stream_items}
          is_streaming={is_streaming}
          pending_choices={pending_choices}
          pending_approval={pending_approval}
          is_deciding_approval={props.is_deciding_approval}
          subagent_runs={subagent_runs}
          colleagues={props.colleagues}
          onSubmitChoice={submit_choice}
          onDecideApproval={decide_approval}
        />
      )}
      {approval_cards.map((approval) => (
        <ApprovalCard key={approval.approval_id} approval={approval} />
      ))}
    </div>
  );
}

interface MessageBlockProps {
  message: MessageRecord;
  /** Only the last message's prompts can still be answered, and not while a reply streams. */
  choices_enabled: boolean;
  /** Colleague runs of the turn just finished, shown above its message. */
  colleague_runs: SubagentRun[] | null;
  colleagues: SessionColleague[];
  onSubmitChoice: SubmitChoice;
}

/** Memoised on its record: a finished message is not drawn again while a reply streams. */
const MessageBlock = memo(function MessageBlock({ message, choices_enabled, colleague_runs, colleagues, onSubmitChoice }: MessageBlockProps) {
  return (
    <div data-slot="message" data-message-id={message.id} data-role={message.role} className="flex flex-col gap-2">
      {colleague_runs && <ColleaguePanel runs={colleague_runs} colleagues={colleagues} />}
      {message.role === "user" ? (
        <UserMessage message={message} />
      ) : (
        <AssistantMessage message={message} choices_enabled={choices_enabled} onSubmitChoice={onSubmitChoice} />
      )}
    </div>
  );
});

function UserMessage({ message }: { message: MessageRecord }) {
  return (
    <div className="flex flex-col items-end gap-2">
      {message.skill_codes.length > 0 && (
        <div className="flex flex-wrap justify-end gap-1">
          {message.skill_codes.map((code, i) => (
            <Badge key={i} variant="outline">
              {code}
            </Badge>
          ))}
        </div>
      )}
      <ReferenceThumbnails reference_asset_ids={message.reference_asset_ids} />
      <div
        data-slot="user-bubble"
        className="max-w-[86%] rounded-lg bg-brand-soft px-4 py-2.5 text-sm leading-6 break-words whitespace-pre-wrap text-fg"
      >
        {message.content}
      </div>
    </div>
  );
}

function AssistantMessage({
  message,
  choices_enabled,
  onSubmitChoice,
}: {
  message: MessageRecord;
  choices_enabled: boolean;
  onSubmitChoice: SubmitChoice;
}) {
  const media = useMemo(() => extract_media_results(message.tool_calls), [message.tool_calls]);
  const artifacts = useMemo(() => artifacts_of_tool_calls(message.tool_calls), [message.tool_calls]);
  const show_answer = message.content.trim() !== "" || media.length > 0;
  return (
    <>
      <ToolCallSummary tool_calls={message.tool_calls} />
      {message.interaction.map((prompt) => (
        <ChoiceCard key={prompt.choice_id} prompt={prompt} disabled={!choices_enabled} onSubmit={onSubmitChoice} />
      ))}
      {show_answer && (
        <AnswerCard content={message.content} is_streaming={false} media={media} signature={message.subagent} />
      )}
      {artifacts.length > 0 && <ArtifactList artifacts={artifacts} />}
    </>
  );
}

const NO_MEDIA: MediaResult[] = [];

/**
 * A full-width answer: an optional colleague signature, the markdown and the media
 * results. Memoised, so in a live turn only the answer still being written redraws.
 */
const AnswerCard = memo(function AnswerCard({
  content,
  growing,
  is_streaming,
  media = NO_MEDIA,
  signature = null,
}: {
  content: string;
  /** The same text as the deltas it grew by, for an answer still being written. */
  growing?: GrowingText;
  is_streaming: boolean;
  media?: MediaResult[];
  signature?: MessageSubagent | null;
}) {
  return (
    <div data-slot="answer-card" className="flex w-full min-w-0 flex-col gap-3 rounded-lg border border-line bg-card px-4 py-3">
      {signature && (
        <p data-slot="colleague-signature" className="text-xs font-medium text-fg-muted">
          {signature.display_name}（{signature.role_label}）
        </p>
      )}
      {(growing ? growing.has_visible : content.trim() !== "") && (
        <MarkdownContent content={content} growing={growing} is_streaming={is_streaming} />
      )}
      {media.map((result, i) => (
        <MediaResultGrid key={i} result={result} />
      ))}
    </div>
  );
});

interface LiveBlockProps {
  stream_items: StreamItem[];
  is_streaming: boolean;
  pending_choices: ChoicePrompt | null;
  pending_approval: ApprovalRequest | null;
  is_deciding_approval: boolean;
  subagent_runs: SubagentRun[];
  colleagues: SessionColleague[];
  onSubmitChoice: SubmitChoice;
  onDecideApproval: (outcome: string, remember?: boolean) => void;
}

function LiveBlock(props: LiveBlockProps) {
  const { stream_items, is_streaming, pending_choices } = props;
  const layout = useMemo(() => layout_live_turn(stream_items, pending_choices !== null), [stream_items, pending_choices]);
  const tool_calls: ToolCallRecord[] = use_same_entries(useMemo(() => stream_tool_calls(stream_items), [stream_items]));
  // One card per result, each handed a list that lasts as long as the calls do.
  const media_cards = useMemo(() => extract_media_results(tool_calls).map((result) => [result]), [tool_calls]);
  const artifacts = useMemo(() => artifacts_of_tool_calls(tool_calls), [tool_calls]);
  const report_pending = is_report_pending(stream_items, is_streaming);
  return (
    <div data-slot="live-turn" className="flex flex-col gap-2">
      <ThinkingBlock text={layout.thinking_text} is_active={is_streaming && pending_choices === null} />
      {layout.tool_groups.map((calls, i) => (
        <ToolCallSummary key={i} tool_calls={calls} />
      ))}
      {is_streaming && props.subagent_runs.length > 0 && <ColleaguePanel runs={props.subagent_runs} colleagues={props.colleagues} />}
      <ChoiceCard key={pending_choices?.choice_id} prompt={pending_choices} disabled={is_streaming} onSubmit={props.onSubmitChoice} />
      <ToolConfirmCard
        pending_approval={props.pending_approval}
        is_deciding_approval={props.is_deciding_approval}
        onDecide={props.onDecideApproval}
      />
      {layout.answers.map((answer, i) => (
        <AnswerCard key={i} content={answer.text} growing={answer.growing} is_streaming={is_streaming && answer.is_last_text} />
      ))}
      {media_cards.map((media, i) => (
        <AnswerCard key={i} content="" is_streaming={false} media={media} />
      ))}
      {report_pending && <p className="text-sm text-fg-muted">正在生成分析报告......</p>}
      {!is_streaming && artifacts.length > 0 && <ArtifactList artifacts={artifacts} />}
    </div>
  );
}
