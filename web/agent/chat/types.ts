// The records of a chat conversation as the service sends them and as the page
// keeps them while a reply streams in. Every chat module imports them from here.

/** A conversation as the session list returns it; nothing else of it is read. */
export interface SessionRecord {
  id: string;
  title: string;
}

export type ToolCallStatus = "started" | "finished" | "failed";

/** A report file the agent produced; only these fields are read. */
export interface ReportArtifactRecord {
  artifact_id: string;
  /** The name the saved file gets. */
  file_name: string;
  size_bytes: number;
  created_at: string;
}

export interface ToolCallRecord {
  tool_call_id: string;
  tool_name: string;
  status: ToolCallStatus;
  arguments: Record<string, unknown>;
  result_summary: string | null;
  duration_ms?: number;
  artifacts?: ReportArtifactRecord[];
}

export interface ChoiceOption {
  value: string;
  label: string;
  description: string;
}

export interface ChoicePrompt {
  choice_id: string;
  /** `clarify` or another value of the service's. */
  kind: string;
  question: string;
  options: ChoiceOption[];
  allow_multi: boolean;
  allow_free_text: boolean;
}

export interface MessageSubagent {
  display_name: string;
  role_label: string;
}

export interface MessageRecord {
  id: string;
  role: "user" | "assistant";
  /** Plain text for the user, markdown for the assistant. */
  content: string;
  finish_reason: string | null;
  created_at: string;
  tool_calls: ToolCallRecord[];
  interaction: ChoicePrompt[];
  skill_codes: string[];
  reference_asset_ids: string[];
  subagent: MessageSubagent | null;
}

export type StreamItem =
  | { kind: "text"; text: string }
  | { kind: "tool_call"; tool_call: ToolCallRecord };

export interface PlanStep {
  title: string;
  expected_output: string;
}

export interface PlanState {
  steps: PlanStep[];
  failed: boolean;
  subagents: boolean;
}

export type SubagentPhase = "started" | "working" | "reported" | "failed" | "cancelled";

export interface SubagentRun {
  subagent_id: string;
  role: string;
  display_name: string;
  role_label: string;
  phase: SubagentPhase;
  turns: number;
  tool_calls: number;
  label: string;
  report: string | null;
  error_message: string | null;
  stop_reason: string | null;
}

/** A colleague configured for the session. */
export interface SessionColleague {
  role_code: string;
  display_name: string;
  label: string;
}

export interface ApprovalRequest {
  approval_id: string;
  /** `document`, or a session-level value. */
  scope: string;
  tool_name: string;
  rememberable: boolean;
  reason: string | null;
}

/** A background task started in the turn; more fields may come with it. */
export interface TaskRef {
  task_id: string;
  [key: string]: unknown;
}

export interface LiveTurnState {
  is_streaming: boolean;
  stream_items: StreamItem[];
  error_message: string | null;
  finish_reason: string | null;
  plan: PlanState | null;
  pending_choices: ChoicePrompt | null;
  pending_approval: ApprovalRequest | null;
  approval_cards: ApprovalRequest[];
  subagent_runs: SubagentRun[];
  task_refs: TaskRef[];
  is_deciding_approval: boolean;
}

/** What a finished turn hands its view, to be appended as the assistant message. */
export interface CompletedTurn {
  content: string;
  finish_reason: string;
  tool_calls: ToolCallRecord[];
  interaction: ChoicePrompt[];
}

/** The composer's and the choice card's send handler: whether the text was accepted. */
export type SendHandler = (text: string, reference_asset_ids: string[]) => boolean;
