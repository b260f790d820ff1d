import type { LiveTurnState, MessageRecord, SessionColleague } from "./types";

// Placeholder body: replaced by the real conversation view. The props are the
// contract the chat view relies on.

export interface ConversationViewProps extends Omit<LiveTurnState, "error_message" | "task_refs"> {
  messages: MessageRecord[];
  colleagues: SessionColleague[];
  onDecideApproval: (outcome: string, remember?: boolean) => void;
  onSubmitChoice: (text: string) => void;
  is_loading_history?: boolean;
}

export function ConversationView(_props: ConversationViewProps) {
  return null;
}
