import { api_request, api_send, encode_path_segment, type ApiResult, type Paged } from "@/core/api";
import type { Task } from "./task_record";

export type TaskListFilter = {
  /** Empty or absent: every status. */
  status?: string;
  /** Empty or absent: every type. */
  task_type?: string;
};

export function fetch_tasks(filter: TaskListFilter, page: number, page_size: number): Promise<Paged<Task>> {
  return api_request<Paged<Task>>("/tasks", {
    query: { status: filter.status || undefined, task_type: filter.task_type || undefined, page, page_size },
  });
}

export function fetch_task(task_id: string, signal?: AbortSignal): Promise<Task> {
  return api_request<Task>(`/tasks/${encode_path_segment(task_id)}`, { signal });
}

export function retry_task(task_id: string): Promise<ApiResult<Task>> {
  return api_send<Task>(`/tasks/${encode_path_segment(task_id)}/retry`, { method: "POST" });
}

export function cancel_task(task_id: string): Promise<ApiResult<Task>> {
  return api_send<Task>(`/tasks/${encode_path_segment(task_id)}/cancel`, { method: "POST" });
}
