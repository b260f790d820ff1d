// Approval forms for the tests of this folder.
import type { ApprovalRecord } from "./types";

export function make_approval(over: Partial<ApprovalRecord> = {}): ApprovalRecord {
  return {
    id: "ap-1",
    action: "policy:update",
    target_id: "policy-7",
    target_title: "知乎发布频率策略",
    status: "pending",
    requested_by_name: "运营小林",
    assignee_name: "演示管理员",
    approver_role: "管理员",
    reason: "每日发布上限由 3 篇调到 5 篇",
    before: { daily_limit: 3 },
    after: { daily_limit: 5 },
    rollback: null,
    decided_by_name: null,
    decided_at: null,
    decision_comment: null,
    created_at: "2026-12-15T04:00:00.000Z",
    ...over,
  };
}

export const ok = <T,>(data: T) => ({ ok: true, code: 0, message: "", data });
export const refused = (message: string, code = 409) => ({ ok: false, code, message });
