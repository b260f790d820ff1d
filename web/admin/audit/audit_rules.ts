import { MISSING } from "@/core/format";

export type AuditDecision = "allowed" | "denied";

export type AuditEntry = {
  id: string;
  created_at: string;
  action: string;
  actor_name: string;
  actor_channel: string;
  ip_address: string | null;
  target_type: string;
  target_id: string;
  decision: AuditDecision;
  error_code: string | null;
  outcome: string | null;
  request_id: string | null;
  device: string | null;
  before: unknown;
  after: unknown;
};

export const ALL_DECISIONS = "all";

export const DECISION_LOOK: Record<AuditDecision, { label: string; variant: "success" | "danger" }> = {
  allowed: { label: "放行", variant: "success" },
  denied: { label: "拒绝", variant: "danger" },
};

/** An empty text counts as absent: the service never means "" as a result. */
function present(value: string | null | undefined): value is string {
  return typeof value === "string" && value !== "";
}

/** What became of the action: the error code when there is one, else the outcome, else "—". */
export function result_text(entry: Pick<AuditEntry, "error_code" | "outcome">): string {
  if (present(entry.error_code)) return entry.error_code;
  if (present(entry.outcome)) return entry.outcome;
  return MISSING;
}

export function text_or_missing(value: string | null | undefined): string {
  return present(value) ? value : MISSING;
}

export function object_text(entry: Pick<AuditEntry, "target_type" | "target_id">): string {
  return `${entry.target_type}·${entry.target_id}`;
}

/** A before/after value printed with two-space indentation; absent values read "—". */
export function json_block_text(value: unknown): string {
  if (value === null || value === undefined) return MISSING;
  return JSON.stringify(value, null, 2) ?? MISSING;
}

/** The action box's text as a filter: trimmed, and no filter when blank. */
export function action_filter(typed: string): string | null {
  const code = typed.trim();
  return code === "" ? null : code;
}
