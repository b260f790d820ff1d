// The attribution calls. Downloads go through the raw client, which shows the
// failure notice itself; changes never raise and leave the message to the caller.
import { api_request, api_request_raw, api_send, encode_path_segment, type ApiResult } from "@/core/api";
import { save_blob } from "@/core/save_blob";
import type { Task } from "@/planning/tasks";
import type { AttributionCode, CodeStatus, ContentPerformance, ReportRange } from "./types";

export function fetch_content_performance(content_id: string, range: ReportRange): Promise<ContentPerformance | null> {
  return api_request<ContentPerformance | null>(`/attribution/contents/${encode_path_segment(content_id)}`, {
    query: { range },
    silent: true,
  });
}

export function start_export(range_days: number): Promise<ApiResult<Task>> {
  return api_send<Task>("/attribution/export", { method: "POST", body: { dataset: "contents", range_days } });
}

async function download(path: string, file_name: string): Promise<void> {
  const response = await api_request_raw(path);
  save_blob(await response.blob(), file_name);
}

export function download_export(task_id: string, file_name: string): Promise<void> {
  return download(`/attribution/export/${encode_path_segment(task_id)}/download`, file_name);
}

export function download_codes(file_name: string): Promise<void> {
  return download("/attribution/codes/export", file_name);
}

export function fetch_codes(): Promise<AttributionCode[]> {
  return api_request<AttributionCode[]>("/attribution/codes", { silent: true });
}

export function create_code(body: Record<string, string>): Promise<ApiResult<AttributionCode>> {
  return api_send<AttributionCode>("/attribution/codes", { method: "POST", body });
}

export function change_code_status(code: string, status: CodeStatus): Promise<ApiResult> {
  return api_send(`/attribution/codes/${encode_path_segment(code)}`, { method: "PATCH", body: { status } });
}
