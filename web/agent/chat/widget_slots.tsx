// The plan, colleague, confirmation, approval and artifact widgets the conversation
// places, gathered in one module so the conversation does not reach into each
// feature folder by itself.
export { PlanView, type PlanViewProps } from "@/agent/colleagues/plan_view";
export { ColleaguePanel, type ColleaguePanelProps } from "@/agent/colleagues/colleague_panel";
export { ToolConfirmCard, type ToolConfirmCardProps } from "@/agent/approvals/tool_confirm_card";
export { ApprovalCard } from "@/agent/approvals/approval_card";
export { ArtifactList } from "@/agent/artifacts/artifact_list";
