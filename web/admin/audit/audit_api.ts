import { api_request, type Paged } from "@/core/api";
import type { AuditDecision, AuditEntry } from "./audit_rules";

export type AuditQuery = { page: number; page_size: number; action: string | null; decision: AuditDecision | null };

export function fetch_audit_logs(q: AuditQuery): Promise<Paged<AuditEntry>> {
  return api_request<Paged<AuditEntry>>("/audit-logs", {
    query: {
      page: q.page,
      page_size: q.page_size,
      action: q.action ?? undefined,
      decision: q.decision ?? undefined,
    },
  });
}
