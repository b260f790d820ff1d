// Document-level approval forms as the service keeps them, and the words the
// page shows for their types and statuses. The chat's approval card and the
// approvals page both read them from here.
import type { BadgeVariant } from "@/core/ui/badge";

export type ApprovalStatus = "pending" | "approved" | "rejected" | "canceled";

export interface ApprovalRecord {
  id: string;
  /** The approval type code; see `approval_type_label`. */
  action: string;
  target_id: string;
  target_title: string | null;
  status: ApprovalStatus;
  requested_by_name: string;
  assignee_name: string | null;
  approver_role: string | null;
  reason: string | null;
  before: unknown;
  after: unknown;
  rollback: unknown;
  decided_by_name: string | null;
  decided_at: string | null;
  decision_comment: string | null;
  created_at: string;
}

export type ApprovalDecision = "approve" | "reject";

/** Answer of a batch decision: the forms that took it and those that did not. */
export interface BatchDecideResult {
  succeeded: string[];
  failed: { approval_id?: string; message: string }[];
}

const TYPE_LABELS: Record<string, string> = {
  "content:publish": "发布内容",
  "credential:change": "凭证变更",
  "credential:rotate": "轮换凭证密钥",
  "credential:revoke": "吊销凭证",
  "credential:restore": "恢复凭证",
  "credential:delete": "删除凭证",
  "lead:assign": "分配线索",
  "policy:update": "更新策略",
  "config:change": "配置变更",
  "catch:message": "私信触达",
};

/** An unknown code is shown as itself. */
export function approval_type_label(action: string): string {
  return Object.hasOwn(TYPE_LABELS, action) ? TYPE_LABELS[action]! : action;
}

export const APPROVAL_STATUS_VIEW: Record<ApprovalStatus, { label: string; variant: BadgeVariant }> = {
  pending: { label: "待审批", variant: "warning" },
  approved: { label: "已通过", variant: "success" },
  rejected: { label: "已驳回", variant: "danger" },
  canceled: { label: "已取消", variant: "secondary" },
};

/** The business object as the card title and the table show it. */
export function approval_target(record: Pick<ApprovalRecord, "target_id" | "target_title">): string {
  return record.target_title ?? record.target_id;
}

/** A missing before/after/rollback value shows as an empty object. */
export function approval_json(value: unknown): string {
  return JSON.stringify(value ?? {}, null, 2);
}
