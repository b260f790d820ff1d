// What other features use to start following their long jobs: the task record and
// its vocabularies, the calls, the watcher for views, the blocking wait for flows,
// and the progress card and strip. The task centre page itself loads with its route.
export type { Task, TaskReference, TaskStatus } from "./task_record";
export {
  TASK_STATUSES,
  TASK_TYPES,
  clamp_progress,
  format_elapsed,
  is_final_for_wait,
  is_final_for_watch,
  task_status_badge,
  task_status_label,
  task_type_label,
} from "./task_record";
export { cancel_task, fetch_task, fetch_tasks, retry_task, type TaskListFilter } from "./task_api";
export { watch_task, type TaskWatch } from "./watch_task";
export { wait_for_task, WAIT_TIMEOUT_TEXT } from "./wait_for_task";
export { TaskProgressCard, TaskProgressStrip } from "./task_progress";
