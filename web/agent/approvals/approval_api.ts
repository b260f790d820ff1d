import { api_request, api_send, encode_path_segment, type ApiResult, type Paged } from "@/core/api";
import type { ApprovalDecision, ApprovalRecord, BatchDecideResult } from "./types";

export type ApprovalTab = "pending" | "decided";

/** The optional comment (or note) goes out trimmed and only when something is left. */
function with_comment<T extends object>(body: T, comment: string | undefined): T & { comment?: string } {
  const text = comment?.trim() ?? "";
  return text === "" ? body : { ...body, comment: text };
}

function form_path(id: string, tail = ""): string {
  return `/approvals/${encode_path_segment(id)}${tail}`;
}

export function fetch_approvals(tab: ApprovalTab, page: number, page_size: number): Promise<Paged<ApprovalRecord>> {
  return api_request<Paged<ApprovalRecord>>("/approvals", { query: { tab, page, page_size } });
}

/** Silent: the card and the dialog show the failure themselves. */
export function fetch_approval(id: string): Promise<ApprovalRecord> {
  return api_request<ApprovalRecord>(form_path(id), { silent: true });
}

export function decide_approval_form(
  id: string,
  decision: ApprovalDecision,
  comment?: string,
): Promise<ApiResult<ApprovalRecord>> {
  return api_send<ApprovalRecord>(form_path(id, "/decide"), { method: "POST", body: with_comment({ decision }, comment) });
}

export function transfer_approval_form(id: string, assignee_phone: string, comment?: string): Promise<ApiResult<ApprovalRecord>> {
  return api_send<ApprovalRecord>(form_path(id, "/transfer"), {
    method: "POST",
    body: with_comment({ assignee_phone: assignee_phone.trim() }, comment),
  });
}

export function batch_decide_approvals(
  approval_ids: string[],
  decision: ApprovalDecision,
  comment?: string,
): Promise<ApiResult<BatchDecideResult>> {
  return api_send<BatchDecideResult>("/approvals/batch-decide", {
    method: "POST",
    body: with_comment({ approval_ids, decision }, comment),
  });
}

/** The notice after a decision took. */
export function decision_notice(decision: ApprovalDecision): string {
  return decision === "approve" ? "审批已通过" : "审批已驳回";
}

/** How a batch answer is told: everything took, or how many did not and why. */
export function batch_summary(result: BatchDecideResult): { ok: boolean; message: string } {
  const succeeded = result.succeeded?.length ?? 0;
  const failed = result.failed ?? [];
  if (failed.length === 0) return { ok: true, message: `已处理 ${succeeded} 张审批单` };
  const first = failed[0]?.message || "部分单据处理失败";
  return { ok: false, message: `成功 ${succeeded} 张，失败 ${failed.length} 张：${first}` };
}
