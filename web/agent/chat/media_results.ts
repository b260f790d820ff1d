// Finished media generations show in the conversation as result grids. The agent
// follows a generation task with a `*get_task` tool; its result summary is the
// task record as JSON, and a succeeded media task names the produced assets.
import type { MediaResult } from "@/agent/media";
import type { ToolCallRecord } from "./types";

export type { MediaResult };

function is_object(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function extract_media_results(calls: readonly ToolCallRecord[]): MediaResult[] {
  const taken = new Set<string>();
  const results: MediaResult[] = [];
  for (const call of calls) {
    if (!call.tool_name.endsWith("get_task") || call.result_summary === null || call.result_summary === undefined) continue;
    let task: unknown;
    try {
      task = JSON.parse(call.result_summary);
    } catch {
      continue;
    }
    if (!is_object(task) || task.task_type !== "media" || task.status !== "succeeded" || !is_object(task.result)) continue;
    const result = task.result;
    if (result.kind !== "image" && result.kind !== "video") continue;
    const candidates: unknown[] = [...(Array.isArray(result.asset_ids) ? result.asset_ids : []), result.asset_id];
    const asset_ids: string[] = [];
    for (const id of candidates) {
      if (typeof id !== "string" || id === "" || taken.has(id)) continue;
      taken.add(id);
      asset_ids.push(id);
    }
    if (asset_ids.length > 0) results.push({ kind: result.kind, asset_ids });
  }
  return results;
}
