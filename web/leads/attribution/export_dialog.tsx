import { useState } from "react";
import { ApiError } from "@/core/api";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { InlineAlert } from "@/core/views/inline_alert";
import { watch_task } from "@/planning/tasks";
import { download_export, start_export } from "./attribution_api";
import { export_file_name, range_days, range_label } from "./logic";
import type { ReportRange } from "./types";

const DATASET = "contents";

/**
 * Exports the content rows of the range as CSV through a background task. The task id
 * lives with the page, so closing and reopening the dialog shows the same task.
 */
export function ExportDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  range: ReportRange;
  task_id: string | null;
  onTask: (task_id: string) => void;
}) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      {props.open ? (
        <DialogContent className="max-w-lg">
          <DialogHeader>
            <DialogTitle>导出内容效果</DialogTitle>
            <DialogDescription>按当前时间范围生成 CSV，异步任务完成后下载</DialogDescription>
          </DialogHeader>
          <ExportBody {...props} />
        </DialogContent>
      ) : null}
    </Dialog>
  );
}

function ExportBody(props: { onOpenChange: (open: boolean) => void; range: ReportRange; task_id: string | null; onTask: (task_id: string) => void }) {
  const watch = watch_task(props.task_id);
  const [submitting, set_submitting] = useState(false);
  const [downloading, set_downloading] = useState(false);
  const [error_message, set_error] = useState<string | null>(null);
  const task = watch.task;
  const done = task !== null && task.status === "succeeded";

  const submit = async () => {
    set_submitting(true);
    set_error(null);
    const result = await start_export(range_days(props.range));
    set_submitting(false);
    if (!result.ok || !result.data) {
      set_error(result.message || "导出提交失败");
      return;
    }
    notify.success("导出任务已提交");
    props.onTask(result.data.id);
  };

  const download = async () => {
    if (!task) return;
    set_downloading(true);
    try {
      await download_export(task.id, export_file_name(DATASET, new Date()));
    } catch (error) {
      // The raw client has shown the service's refusal; a broken connection is ours to tell.
      if (!(error instanceof ApiError)) notify.error("下载失败，请检查网络后重试");
    } finally {
      set_downloading(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-2 rounded-md border border-line px-3 py-2">
        <div className="min-w-0">
          <div className="text-xs text-fg-muted">数据集</div>
          <div className="text-sm text-fg">内容效果（曝光 / 点击 / 留资 / 加微 / 咨询）</div>
        </div>
        <Badge variant="info">{range_label(props.range)}</Badge>
      </div>
      {error_message ? <InlineAlert variant="error" message={error_message} /> : null}
      {task ? (
        <p data-slot="export-task-status" className="text-sm text-fg-secondary">
          任务状态：{task.status} · 进度 {task.progress}%
        </p>
      ) : null}
      {task?.status === "failed" && task.error_message ? (
        <InlineAlert variant="error" message={task.error_message} />
      ) : null}
      {watch.error_message ? <InlineAlert variant="error" message={watch.error_message} /> : null}
      <DialogFooter>
        <Button variant="outline" onClick={() => props.onOpenChange(false)}>
          关闭
        </Button>
        {done ? (
          <Button onClick={() => void download()} disabled={downloading}>
            下载 CSV
          </Button>
        ) : (
          <Button onClick={() => void submit()} disabled={submitting}>
            提交导出
          </Button>
        )}
      </DialogFooter>
    </div>
  );
}
