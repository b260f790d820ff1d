// The plan, colleague, confirmation, approval and artifact widgets of the
// conversation. Each renders nothing until its own view is written; the
// conversation already places them and hands them their inputs, so only these
// bodies change then.
import type { ApprovalRequest, ReportArtifactRecord } from "./types";

export { PlanView, type PlanViewProps } from "@/agent/colleagues/plan_view";

export { ColleaguePanel, type ColleaguePanelProps } from "@/agent/colleagues/colleague_panel";

export { ToolConfirmCard, type ToolConfirmCardProps } from "@/agent/approvals/tool_confirm_card";

export { ApprovalCard } from "@/agent/approvals/approval_card";

import { ArtifactList as ArtifactListView } from "@/agent/artifacts/artifact_list";

export function ArtifactList(props: { artifacts: ReportArtifactRecord[] }) {
  return <ArtifactListView artifacts={props.artifacts} />;
}
