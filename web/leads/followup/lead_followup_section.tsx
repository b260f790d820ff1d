import { useEffect, useState } from "react";
import { format_datetime, MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { use_resource } from "@/core/use_resource";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { enroll, enrollments_path, SEQUENCES_PATH } from "./api";
import { ENROLLMENT_STATUS, type Enrollment, type Sequence } from "./types";

/** The lead detail's "自动化序列": join an enabled sequence and follow the lead's enrolments. */
export function LeadFollowUpSection({ lead_id }: { lead_id: string }) {
  const enrollments = use_resource<Enrollment[]>(enrollments_path(lead_id));
  const sequences = use_resource<Sequence[]>(SEQUENCES_PATH);
  const active = (sequences.data ?? []).filter((s) => s.status === "active");
  const [chosen, set_chosen] = useState("");
  const [joining, set_joining] = useState(false);
  const [error, set_error] = useState<string | null>(null);

  useEffect(() => {
    if (!active.some((s) => s.id === chosen)) set_chosen(active[0]?.id ?? "");
  }, [active, chosen]);

  async function join() {
    if (!chosen) {
      set_error("请先创建并启用一个序列");
      return;
    }
    set_joining(true);
    set_error(null);
    const result = await enroll(chosen, lead_id);
    set_joining(false);
    if (!result.ok) {
      set_error(result.message);
      return;
    }
    notify.success("线索已加入序列");
    enrollments.reload();
  }

  const list = enrollments.data ?? [];
  return (
    <section aria-labelledby="lead-followup-title" className="flex flex-col gap-3" data-slot="lead-followup">
      <div>
        <h3 id="lead-followup-title" className="text-sm font-medium text-fg">
          自动化序列
        </h3>
        <p className="text-xs text-fg-muted">加入已启用序列后按步骤跟进；线索转为已转化 / 已流失或触达失败即终止。</p>
      </div>
      {enrollments.error_message ? (
        <InlineAlert variant="error" message={enrollments.error_message || "序列实例加载失败，请稍后重试"} />
      ) : null}
      {sequences.data && active.length === 0 ? (
        <p className="text-sm text-fg-secondary">暂无已启用序列：请先在「自动跟进」标签创建并启用。</p>
      ) : sequences.data ? (
        <div className="flex flex-wrap items-center gap-2">
          <Select value={chosen} onValueChange={set_chosen}>
            <SelectTrigger aria-label="选择序列" className="w-64 data-[placeholder]:text-fg-muted">
              <SelectValue placeholder="选择序列" />
            </SelectTrigger>
            <SelectContent>
              {active.map((s) => (
                <SelectItem key={s.id} value={s.id}>
                  <span className="block max-w-56 truncate">{s.name}</span>
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          <Button size="sm" onClick={() => void join()} disabled={joining}>
            {joining ? "加入中…" : "加入序列"}
          </Button>
        </div>
      ) : null}
      {error ? <InlineAlert variant="error" message={error} /> : null}
      {enrollments.is_loading && !enrollments.data ? (
        <SkeletonList rows={2} />
      ) : list.length === 0 ? (
        <EmptyState title="暂无序列实例" description="加入序列后可在这里查看当前步骤与下次执行时间" />
      ) : (
        <Table data-slot="enrollments-table">
          <TableHeader>
            <TableRow>
              <TableHead>序列</TableHead>
              <TableHead>状态</TableHead>
              <TableHead>当前步骤</TableHead>
              <TableHead>下次执行</TableHead>
              <TableHead>退出原因</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {list.map((e) => {
              const look = ENROLLMENT_STATUS[e.status];
              return (
                <TableRow key={e.id}>
                  <TableCell className="max-w-48 truncate">{e.sequence_name}</TableCell>
                  <TableCell>
                    <Badge variant={look?.badge ?? "secondary"}>{look?.label ?? e.status}</Badge>
                  </TableCell>
                  <TableCell>第 {e.current_step + 1} 步</TableCell>
                  <TableCell>{e.next_run_at ? format_datetime(e.next_run_at) : MISSING}</TableCell>
                  <TableCell className="max-w-56 whitespace-normal break-all">{e.exit_reason ?? MISSING}</TableCell>
                </TableRow>
              );
            })}
          </TableBody>
        </Table>
      )}
    </section>
  );
}
