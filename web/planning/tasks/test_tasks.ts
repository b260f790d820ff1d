// A task record for the tests of this folder.
import type { Task } from "./task_record";

export function make_task(over: Partial<Task> = {}): Task {
  return {
    id: "t-1",
    task_type: "publish",
    business_key: "内容「冬季护肤」· 知乎",
    stage: "提交发布",
    progress: 40,
    status: "running",
    payload: { platform: "zhihu" },
    result: null,
    error_message: null,
    created_at: "2026-12-15T04:00:00.000Z",
    updated_at: "2026-12-15T04:00:30.000Z",
    finished_at: null,
    scheduled_at: null,
    ...over,
  };
}

export const TASK_START_MS = Date.parse("2026-12-15T04:00:00.000Z");
