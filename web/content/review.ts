// Approving an item: the factual confirmation must come before the service is asked
// whenever the gate wants a human, and the service's 1701 answer asks for it too.
import type { ApiResult } from "@/core/api";
import type { ReviewBody } from "./content_api";
import type { ContentItem } from "./types";

/** The service's answer when the facts must first be confirmed by a human. */
export const NEEDS_FACTUAL_CONFIRMATION = 1701;

export type ApproveOutcome =
  | { kind: "approved" }
  | { kind: "confirm" }
  | { kind: "failed"; message: string };

export async function approve_item(
  item: Pick<ContentItem, "id" | "gate_report">,
  manual_confirmed: boolean,
  send: (id: string, body: ReviewBody) => Promise<ApiResult>,
): Promise<ApproveOutcome> {
  if (!manual_confirmed && item.gate_report?.manual_required === true) return { kind: "confirm" };
  const result = await send(item.id, { action: "approve", manual_confirmed });
  if (result.ok) return { kind: "approved" };
  // Once confirmed, a second 1701 is an ordinary failure: asking again would loop.
  if (result.code === NEEDS_FACTUAL_CONFIRMATION && !manual_confirmed) return { kind: "confirm" };
  return { kind: "failed", message: result.message };
}
