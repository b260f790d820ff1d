import { RefreshCwIcon } from "lucide-react";
import { cn } from "@/core/cn";
import { Button } from "@/core/ui/button";
import { card_offer, clamp_progress, format_elapsed, task_status_label, task_type_label, type TaskReference } from "./task_record";
import { watch_task } from "./watch_task";

/** The live progress of one task, compact enough for a chat turn. */
export function TaskProgressCard(props: { task_id: string; className?: string }) {
  const watch = watch_task(props.task_id);
  const { task } = watch;
  const box = cn("rounded-md border border-line bg-card px-3 py-2 text-xs", props.className);

  if (!task) {
    return (
      <div data-slot="task-progress-card" className={box}>
        {watch.error_message ? (
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-danger">{watch.error_message}</span>
            <Button variant="link" size="xs" className="h-auto px-0" onClick={watch.refresh}>
              重新读取
            </Button>
          </div>
        ) : (
          <span className="text-fg-muted">正在读取任务进度…</span>
        )}
      </div>
    );
  }

  const percent = clamp_progress(task.progress);
  const type_label = task_type_label(task.task_type);
  const stage = task.stage || task_status_label(task.status);
  const offer = card_offer(task.status);
  const bad = task.status === "failed" || task.status === "expired";
  return (
    <div data-slot="task-progress-card" data-status={task.status} className={cn(box, "flex flex-col gap-2")}>
      <div
        role="progressbar"
        aria-label={`${type_label}进度`}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        className="h-[3px] w-full overflow-hidden rounded-full bg-muted"
      >
        <div
          data-slot="task-progress-fill"
          className={cn("h-full rounded-full transition-[width] duration-500", bad ? "bg-danger" : "bg-brand-solid")}
          style={{ width: `${percent}%` }}
        />
      </div>
      <div className="flex min-w-0 items-center gap-2">
        <span className="shrink-0 font-medium text-fg">{type_label}</span>
        <span data-slot="task-stage" className="min-w-0 flex-1 truncate text-fg-secondary" title={stage}>
          {stage}
        </span>
        <span className="shrink-0 tabular-nums text-fg-secondary">{percent}%</span>
        <span className="shrink-0 tabular-nums text-fg-muted">已用 {format_elapsed(watch.elapsed_seconds)}</span>
        {offer === "cancel" ? (
          <Button variant="outline" size="xs" disabled={watch.is_busy} onClick={() => void watch.cancel()}>
            取消
          </Button>
        ) : null}
        {offer === "retry" ? (
          <Button variant="outline" size="xs" disabled={watch.is_busy} onClick={() => void watch.retry()}>
            <RefreshCwIcon />
            重试
          </Button>
        ) : null}
      </div>
      {watch.error_message ? <p className="text-danger">{watch.error_message}</p> : null}
    </div>
  );
}

/** One progress card per task reference, in a column; nothing for an empty list. */
export function TaskProgressStrip(props: { tasks: readonly TaskReference[]; className?: string }) {
  if (props.tasks.length === 0) return null;
  return (
    <div data-slot="task-progress-strip" className={cn("flex flex-col gap-2", props.className)}>
      {props.tasks.map((ref) => (
        <TaskProgressCard key={ref.task_id} task_id={ref.task_id} />
      ))}
    </div>
  );
}
