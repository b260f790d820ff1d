// The plan, colleague, confirmation, approval and artifact widgets of the
// conversation. Each renders nothing until its own view is written; the
// conversation already places them and hands them their inputs, so only these
// bodies change then.
import type { ApprovalRequest, PlanState, ReportArtifactRecord, SessionColleague, SubagentRun } from "./types";

export interface PlanViewProps {
  plan: PlanState;
  is_streaming: boolean;
  finish_reason: string | null;
}

export function PlanView(_props: PlanViewProps) {
  return null;
}

export interface ColleaguePanelProps {
  runs: SubagentRun[];
  colleagues: SessionColleague[];
}

export function ColleaguePanel(_props: ColleaguePanelProps) {
  return null;
}

export interface ToolConfirmCardProps {
  pending_approval: ApprovalRequest | null;
  is_deciding_approval: boolean;
  onDecide: (outcome: string, remember?: boolean) => void;
}

export function ToolConfirmCard(_props: ToolConfirmCardProps) {
  return null;
}

export { ApprovalCard } from "@/agent/approvals/approval_card";

export function ArtifactList(_props: { artifacts: ReportArtifactRecord[] }) {
  return null;
}
