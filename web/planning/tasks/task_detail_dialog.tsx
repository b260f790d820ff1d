import { useState } from "react";
import { RefreshCwIcon } from "lucide-react";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { InlineAlert } from "@/core/views/inline_alert";
import { cancel_task, retry_task } from "./task_api";
import { centre_offer, clamp_progress, task_status_badge, task_status_label, task_type_label, type Task } from "./task_record";

/** A payload value as text: strings as they are, everything else as JSON. */
export function payload_text(value: unknown): string {
  if (typeof value === "string") return value;
  const text = JSON.stringify(value);
  return text === undefined ? String(value) : text;
}

/**
 * The task as it was when opened or last changed here; it does not poll. `task`
 * null closes it.
 */
export function TaskDetailDialog(props: { task: Task | null; onOpenChange: (open: boolean) => void; onChanged: () => void }) {
  return (
    <Dialog open={props.task !== null} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-w-xl">
        {props.task ? <TaskDetail key={props.task.id} opened={props.task} close={() => props.onOpenChange(false)} onChanged={props.onChanged} /> : null}
      </DialogContent>
    </Dialog>
  );
}

function TaskDetail(props: { opened: Task; close: () => void; onChanged: () => void }) {
  const [task, set_task] = useState(props.opened);
  const [busy, set_busy] = useState(false);
  const offer = centre_offer(task.status);
  const percent = clamp_progress(task.progress);
  const payload = Object.entries(task.payload ?? {});

  async function change(kind: "retry" | "cancel") {
    set_busy(true);
    const result = await (kind === "retry" ? retry_task(task.id) : cancel_task(task.id));
    set_busy(false);
    if (!result.ok) {
      notify.error(result.message);
      return;
    }
    if (result.data) set_task(result.data);
    notify.success(kind === "retry" ? "任务已重新排队" : "任务已取消");
    props.onChanged();
  }

  return (
    <>
      <DialogHeader>
        <DialogTitle>任务详情</DialogTitle>
        <DialogDescription className="break-all">任务 ID：{task.id}</DialogDescription>
      </DialogHeader>
      <dl className="grid grid-cols-[auto_1fr] items-center gap-x-4 gap-y-2 text-sm">
        <dt className="text-fg-muted">类型</dt>
        <dd className="text-fg">{task_type_label(task.task_type)}</dd>
        <dt className="text-fg-muted">状态</dt>
        <dd>
          <Badge variant={task_status_badge(task.status)}>{task_status_label(task.status)}</Badge>
        </dd>
        <dt className="text-fg-muted">业务对象</dt>
        <dd className="break-all font-mono text-xs text-fg">{task.business_key}</dd>
        <dt className="text-fg-muted">创建时间</dt>
        <dd className="text-fg">{format_datetime(task.created_at)}</dd>
        {task.scheduled_at ? (
          <>
            <dt className="text-fg-muted">计划执行时间</dt>
            <dd className="text-fg">{format_datetime(task.scheduled_at)}</dd>
          </>
        ) : null}
      </dl>
      <div className="flex flex-col gap-2">
        <div className="flex items-center justify-between text-sm">
          <span className="text-fg-muted">进度</span>
          <span className="tabular-nums text-fg">{task.progress}%</span>
        </div>
        <div
          role="progressbar"
          aria-label="任务进度"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
          className="h-1.5 w-full overflow-hidden rounded-full bg-muted"
        >
          <div className="h-full rounded-full bg-brand-solid" style={{ width: `${percent}%` }} />
        </div>
        <p className="text-sm text-fg-secondary">当前阶段：{task.stage || MISSING}</p>
      </div>
      {task.error_message ? <InlineAlert variant="error" message={task.error_message} /> : null}
      <section aria-labelledby="task-payload-title" className="flex flex-col gap-2">
        <h3 id="task-payload-title" className="text-sm font-medium text-fg">
          任务入参
        </h3>
        {payload.length === 0 ? (
          <p className="text-sm text-fg-muted">{MISSING}</p>
        ) : (
          <dl className="flex flex-col divide-y divide-line rounded-md border border-line text-sm">
            {payload.map(([key, value]) => (
              <div key={key} className="flex items-start justify-between gap-4 px-3 py-1.5">
                <dt className="shrink-0 text-fg-muted">{key}</dt>
                <dd className="min-w-0 break-all text-right font-mono text-xs leading-5 text-fg">{payload_text(value)}</dd>
              </div>
            ))}
          </dl>
        )}
      </section>
      <DialogFooter>
        {offer === "retry" ? (
          <Button variant="outline" disabled={busy} onClick={() => void change("retry")}>
            <RefreshCwIcon />
            重试
          </Button>
        ) : null}
        {offer === "cancel" ? (
          <Button variant="destructive" disabled={busy} onClick={() => void change("cancel")}>
            取消任务
          </Button>
        ) : null}
        <Button variant="outline" onClick={props.close}>
          关闭
        </Button>
      </DialogFooter>
    </>
  );
}
