import { useCallback, useState } from "react";
import { format_datetime, MISSING } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { ListPagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { use_paged_list } from "@/core/use_resource";
import { PageHeader } from "@/layout/page_header";
import { fetch_tasks } from "./task_api";
import { TaskDetailDialog } from "./task_detail_dialog";
import { TASK_STATUSES, TASK_TYPES, task_status_badge, task_status_label, task_type_label, type Task } from "./task_record";

const ALL = "all";

/** The task centre: every long job of the user, with its progress, failure and retry. */
export default function TaskCentrePage() {
  const [task_type, set_task_type] = useState(ALL);
  const [status, set_status] = useState(ALL);
  const [opened, set_opened] = useState<Task | null>(null);
  // The choice "all" sends no filter.
  const type_filter = task_type === ALL ? "" : task_type;
  const status_filter = status === ALL ? "" : status;
  const fetch_page = useCallback(
    (page: number, page_size: number) => fetch_tasks({ task_type: type_filter, status: status_filter }, page, page_size),
    [type_filter, status_filter],
  );
  const list = use_paged_list(fetch_page, { filter_key: `${type_filter}|${status_filter}` });

  // A new filter starts from its first page rather than a page it may not have.
  const choose = (set: (value: string) => void) => (value: string) => {
    set(value);
    list.set_page(1);
  };

  return (
    <div>
      <PageHeader
        title="任务"
        description="长任务统一在此查看进度、失败原因与重试入口；执行权在 Worker"
        actions={
          <>
            <Select value={task_type} onValueChange={choose(set_task_type)}>
              <SelectTrigger aria-label="任务类型" className="w-36">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={ALL}>全部类型</SelectItem>
                {TASK_TYPES.map((t) => (
                  <SelectItem key={t.value} value={t.value}>
                    {t.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <Select value={status} onValueChange={choose(set_status)}>
              <SelectTrigger aria-label="任务状态" className="w-32">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={ALL}>全部状态</SelectItem>
                {TASK_STATUSES.map((s) => (
                  <SelectItem key={s.value} value={s.value}>
                    {s.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <Button variant="outline" onClick={list.reload}>
              刷新
            </Button>
          </>
        }
      />
      {list.error_message ? (
        <InlineAlert variant="error" message={list.error_message} />
      ) : list.is_loading ? (
        <SkeletonList rows={6} />
      ) : list.items.length === 0 ? (
        <EmptyState title="暂无任务" description="内容生成、归因结算、平台同步等长任务会出现在这里" />
      ) : (
        <div className="rounded-md border border-line">
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>任务</TableHead>
                <TableHead>类型</TableHead>
                <TableHead>业务对象</TableHead>
                <TableHead>阶段</TableHead>
                <TableHead>进度</TableHead>
                <TableHead>状态</TableHead>
                <TableHead>创建时间</TableHead>
                <TableHead>操作</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {list.items.map((task) => (
                <TableRow key={task.id} data-task-id={task.id}>
                  <TableCell className="max-w-28">
                    <span className="block truncate font-mono text-xs" title={task.id}>
                      {task.id}
                    </span>
                  </TableCell>
                  <TableCell className="whitespace-nowrap">{task_type_label(task.task_type)}</TableCell>
                  <TableCell className="max-w-72 break-all text-fg">{task.business_key}</TableCell>
                  <TableCell className="max-w-40">{task.stage || MISSING}</TableCell>
                  <TableCell className="tabular-nums">{task.progress}%</TableCell>
                  <TableCell>
                    <Badge variant={task_status_badge(task.status)}>{task_status_label(task.status)}</Badge>
                  </TableCell>
                  <TableCell className="whitespace-nowrap">
                    <div>{format_datetime(task.created_at)}</div>
                    {task.scheduled_at ? (
                      <div className="text-xs text-fg-muted">计划 {format_datetime(task.scheduled_at)}</div>
                    ) : null}
                  </TableCell>
                  <TableCell>
                    <Button variant="link" size="xs" className="px-0" onClick={() => set_opened(task)}>
                      查看
                    </Button>
                  </TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </div>
      )}
      <ListPagination list={list} className="mt-4" />
      <TaskDetailDialog
        task={opened}
        onOpenChange={(open) => {
          if (!open) set_opened(null);
        }}
        onChanged={list.reload}
      />
    </div>
  );
}
