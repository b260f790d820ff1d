import { fetch_task } from "./task_api";
import { is_final_for_wait, type Task } from "./task_record";

export const WAIT_MAX_READS = 180;
export const WAIT_INTERVAL_MS = 1000;
export const WAIT_TIMEOUT_TEXT = "任务执行超时，请到任务中心查看进度";

/**
 * For flows that must know a task's outcome before going on: reads it every second
 * until it is no longer queued, dispatched or running (so a task waiting for a person
 * returns at once), and fails after 180 unfinished reads with the time-out text. A
 * failing read ends the wait with that read's error (whose notice the read has shown).
 */
export async function wait_for_task(task_id: string): Promise<Task> {
  for (let read = 1; read <= WAIT_MAX_READS; read += 1) {
    const task = await fetch_task(task_id);
    if (is_final_for_wait(task.status)) return task;
    if (read < WAIT_MAX_READS) await new Promise((resolve) => setTimeout(resolve, WAIT_INTERVAL_MS));
  }
  throw new Error(WAIT_TIMEOUT_TEXT);
}
