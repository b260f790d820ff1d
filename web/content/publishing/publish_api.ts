// The publishing calls of the content page. Reads raise (and show their notice);
// changes return the ApiResult whose message the caller shows.
import { api_request, api_send, encode_path_segment, type ApiResult } from "@/core/api";
import type { Task } from "@/planning/tasks";
import type { CalendarEntry, PublishResult } from "../types";

export type PublishBody =
  | { mode: "manual"; publish_url: string }
  | { mode: "platform"; account_id: string; scheduled_at?: string };

const record_path = (id: string) => `/content/publish-records/${encode_path_segment(id)}`;

export function publish_item(item_id: string, body: PublishBody): Promise<ApiResult<PublishResult>> {
  return api_send<PublishResult>(`/content/items/${encode_path_segment(item_id)}/publish`, { method: "POST", body });
}

export function set_platform_post_id(record_id: string, platform_post_id: string | null): Promise<ApiResult> {
  return api_send(record_path(record_id), { method: "PATCH", body: { platform_post_id } });
}

export function read_back_metrics(record_id: string): Promise<ApiResult> {
  return api_send(`${record_path(record_id)}/metrics`, { method: "POST" });
}

export function sync_all_metrics(): Promise<ApiResult<Task>> {
  return api_send<Task>("/content/publish-metrics/sync", { method: "POST" });
}

export function revoke_record(record_id: string): Promise<ApiResult> {
  return api_send(`${record_path(record_id)}/revoke`, { method: "POST" });
}

export function fetch_calendar(month: string, signal?: AbortSignal): Promise<CalendarEntry[]> {
  // The tab shows a failed load in its own alert rather than as a notice.
  return api_request<CalendarEntry[]>("/content/calendar", { query: { month }, signal, silent: true });
}

export function add_calendar_entry(body: { content_id: string; title: string; platform_code: string; scheduled_at: string }): Promise<ApiResult> {
  return api_send("/content/calendar", { method: "POST", body });
}

export function cancel_calendar_entry(entry_id: string): Promise<ApiResult> {
  return api_send(`/content/calendar/${encode_path_segment(entry_id)}/cancel`, { method: "POST" });
}
