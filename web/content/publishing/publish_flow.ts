// What confirming the publish panel does, apart from the panel itself.
import { ApiError } from "@/core/api";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { wait_for_task, type Task } from "@/planning/tasks";
import { local_value_to_iso } from "./local_time";
import { publish_item, sync_all_metrics, type PublishBody } from "./publish_api";

export type PublishDraft = {
  mode: "manual" | "platform";
  publish_url: string;
  /** The chosen account, or null for the first usable one. */
  account_id: string | null;
  /** The picker's local value; "" publishes at once. */
  scheduled: string;
};

export const EMPTY_DRAFT: PublishDraft = { mode: "manual", publish_url: "", account_id: null, scheduled: "" };

export const WAIT_FAILED_TEXT = "任务查询失败";

/**
 * Tells the user how a wait ended when it did not return a task. A failed read has
 * already shown its own notice (reads do), so only the time-out is reported here.
 */
function report_wait_failure(error: unknown): void {
  if (error instanceof ApiError) return;
  notify.error(error instanceof Error && error.message ? error.message : WAIT_FAILED_TEXT);
}

async function wait_quietly(task_id: string): Promise<Task | null> {
  try {
    return await wait_for_task(task_id);
  } catch (error) {
    report_wait_failure(error);
    return null;
  }
}

export function publish_body(draft: PublishDraft, account_id: string): PublishBody {
  if (draft.mode === "manual") return { mode: "manual", publish_url: draft.publish_url.trim() };
  const scheduled_at = local_value_to_iso(draft.scheduled);
  return scheduled_at ? { mode: "platform", account_id, scheduled_at } : { mode: "platform", account_id };
}

/**
 * Sends the publication and reports it. Resolves true when the panel should close
 * (and the page reload): after success, and for an immediate platform publication
 * only once its task has ended. The busy flag covers the request only.
 */
export async function confirm_publish(
  item_id: string,
  draft: PublishDraft,
  account_id: string,
  set_busy: (busy: boolean) => void,
): Promise<boolean> {
  const body = publish_body(draft, account_id);
  set_busy(true);
  const result = await publish_item(item_id, body).finally(() => set_busy(false));
  if (!result.ok) {
    notify.error(result.message);
    return false;
  }
  const data = result.data;
  if (data?.mode === "queued" && data.task_id) {
    if (body.mode === "platform" && body.scheduled_at) {
      notify.success(`已排期，将于 ${format_datetime(body.scheduled_at)} 自动发布`);
      return true;
    }
    notify.success("已提交平台直发任务，正在发布");
    const task = await wait_quietly(data.task_id);
    if (task?.status === "failed") notify.error("发布失败，请在上方发布记录中查看失败原因");
    // The service holds a publication that needs an approval; it has not gone out yet.
    else if (task?.status === "waiting_human") notify.info("发布需要审批，审批通过后自动发布");
    else if (task) notify.success("平台发布完成");
    return true;
  }
  const code = data?.record?.unique_code;
  notify.success(code ? `已发布，标识：${code}` : "已发布");
  return true;
}

/** The records card's batch read-back; the busy flag stays on until the task has ended. */
export async function batch_read_back(set_busy: (busy: boolean) => void, reload: () => Promise<void>): Promise<void> {
  set_busy(true);
  const result = await sync_all_metrics();
  if (!result.ok || !result.data) {
    set_busy(false);
    notify.error(result.message || "批量回读失败，请到任务中心查看");
    return;
  }
  notify.success("批量回读任务已提交");
  const task = await wait_quietly(result.data.id);
  if (task?.status === "succeeded") notify.success("批量回读完成");
  else if (task) notify.error(task.error_message || "批量回读失败，请到任务中心查看");
  set_busy(false);
  await reload();
}
