import { useState, type ReactNode } from "react";
import { Link } from "react-router";
import { format_datetime, format_number } from "@/core/format";
import { use_signed_in } from "@/core/use_resource";
import { use_permissions } from "@/session/permissions";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { approval_target, type ApprovalRecord } from "@/agent/approvals/types";
import { ChannelTable } from "@/leads/attribution/report_tables";
import type { AttributionReport, ReportRange } from "@/leads/attribution/types";
import { use_attribution_report } from "@/leads/attribution/use_attribution_report";
import { task_status_badge, task_status_label, task_type_label, type Task } from "@/planning/tasks/task_record";
import {
  LIST_LIMIT,
  NOT_READ,
  READ_PERMISSIONS,
  WINDOW_OPTIONS,
  coverage_text,
  use_pending_approvals,
  use_recent_tasks,
  window_label,
  window_select_value,
} from "./overview";

const DESCRIPTION = "内容效果、待办审批与任务执行的统一入口";
const NO_REPORT = "暂无内容效果数据";
const EMPTY_LIST = { items: [], is_loading: false, error_message: null };

function SectionCard(props: { title: string; description: string; slot: string; children: ReactNode }) {
  return (
    <Card className="min-w-0" data-slot={props.slot}>
      <CardHeader>
        <CardTitle>
          <h2>{props.title}</h2>
        </CardTitle>
        <CardDescription>{props.description}</CardDescription>
      </CardHeader>
      <CardContent>{props.children}</CardContent>
    </Card>
  );
}

type ReportState = { report: AttributionReport | null; is_loading: boolean; error_message: string | null };

function ReportRead({ range, children }: { range: ReportRange | null; children: (state: ReportState) => ReactNode }) {
  return <>{children(use_attribution_report(range))}</>;
}

/** Content performance, pending approvals and the latest tasks on one page. */
export default function DashboardPage() {
  const { has } = use_permissions();
  // Nothing chosen: no range goes out and the service's default window applies.
  const [chosen, set_chosen] = useState<ReportRange | null>(null);
  const board = (state: ReportState) => (
    <Board
      state={state}
      chosen={chosen}
      onChoose={set_chosen}
      read_approvals={has(READ_PERMISSIONS.approvals)}
      read_tasks={has(READ_PERMISSIONS.tasks)}
    />
  );
  return has(READ_PERMISSIONS.report) ? <ReportRead range={chosen}>{board}</ReportRead> : board(NOT_READ);
}

function Board(props: {
  state: ReportState;
  chosen: ReportRange | null;
  onChoose: (range: ReportRange) => void;
  read_approvals: boolean;
  read_tasks: boolean;
}) {
  const signed_in = use_signed_in();
  const { report, is_loading, error_message } = props.state;
  const label = window_label(report);

  return (
    <div className="flex min-w-0 flex-col gap-4">
      <PageHeader
        className="pb-0"
        title="数据"
        description={label ? `${label} · ${DESCRIPTION}` : DESCRIPTION}
        actions={
          signed_in ? (
            <>
              <Select value={window_select_value(props.chosen, report)} onValueChange={(v) => props.onChoose(v as ReportRange)}>
                <SelectTrigger aria-label="统计窗口" className="w-[120px] data-[placeholder]:text-fg-muted">
                  <SelectValue placeholder="统计窗口" />
                </SelectTrigger>
                <SelectContent>
                  {WINDOW_OPTIONS.map((o) => (
                    <SelectItem key={o.value} value={o.value}>
                      {o.label}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
              <Button variant="outline" asChild>
                <Link to="/attribution">查看内容效果</Link>
              </Button>
            </>
          ) : null
        }
      />
      {error_message ? <InlineAlert variant="error" message={error_message} /> : null}
      {is_loading ? (
        <SkeletonList rows={2} />
      ) : report === null ? (
        <Card data-slot="dashboard-report-empty">
          <EmptyState title={NO_REPORT} description="完成内容发布、标识生成与埋点接入后，这里展示真实数据" />
        </Card>
      ) : (
        <ReportFigures report={report} label={label} />
      )}
      <ChannelsCard report={report} is_loading={is_loading} label={label} />
      <div className="grid min-w-0 gap-4 lg:grid-cols-2">
        {props.read_approvals ? <ApprovalsCard /> : <ApprovalsCardBody list={null} />}
        {props.read_tasks ? <TasksCard /> : <TasksCardBody list={null} />}
      </div>
    </div>
  );
}

function ReportFigures({ report, label }: { report: AttributionReport; label: string }) {
  const kpi = report.kpi ?? {};
  return (
    <div className="flex flex-col gap-2">
      <div data-slot="dashboard-kpis" className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        <KpiCard label="曝光" value={format_number(kpi.impressions)} />
        <KpiCard label="点击" value={format_number(kpi.clicks)} />
        <KpiCard label="留资" value={format_number(kpi.leads)} />
        <KpiCard label="触点覆盖率" value={coverage_text(kpi.coverage)} hint="可关联内容 / 全部动作" />
      </div>
      <p className="text-xs text-fg-muted">
        {`统计窗口：${label}（UTC 切日）· 触点覆盖率 = 可关联内容的动作 / 全部动作 · 事件流实时聚合，缺失值显示「—」`}
      </p>
    </div>
  );
}

function ChannelsCard({ report, is_loading, label }: { report: AttributionReport | null; is_loading: boolean; label: string }) {
  const channels = report?.channels ?? [];
  return (
    <SectionCard
      title="渠道效果"
      description={`${label}按渠道统计的曝光、点击与留资；无标识事件归入「未归因」`}
      slot="dashboard-channels"
    >
      {is_loading ? (
        <SkeletonList rows={3} />
      ) : report === null ? (
        <EmptyState title={NO_REPORT} description="完成标识与埋点接入后展示渠道结构" />
      ) : channels.length === 0 ? (
        <EmptyState title="暂无渠道数据" description="归属渠道由标识解析，产生事件后展示" />
      ) : (
        <ChannelTable rows={channels} share_label="占比" share_digits={1} />
      )}
    </SectionCard>
  );
}

type ListState<T> = { items: T[]; is_loading: boolean; error_message: string | null };

function ApprovalsCard() {
  return <ApprovalsCardBody list={use_pending_approvals()} />;
}

/** `list` null: the user may not read approvals, so there is nothing to list. */
function ApprovalsCardBody({ list: given }: { list: ListState<ApprovalRecord> | null }) {
  const list = given ?? EMPTY_LIST;
  const items = list.items.slice(0, LIST_LIMIT);
  return (
    <SectionCard title="待办审批" description="发布与批量触达需人工确认的单据" slot="dashboard-approvals">
      {list.error_message ? (
        <InlineAlert variant="error" message={list.error_message} />
      ) : list.is_loading ? (
        <SkeletonList rows={3} />
      ) : items.length === 0 ? (
        <EmptyState title="暂无待办审批" description="需要人工确认的单据会出现在这里" />
      ) : (
        <ul className="flex flex-col gap-2">
          {items.map((item) => (
            <ApprovalEntry key={item.id} item={item} />
          ))}
        </ul>
      )}
    </SectionCard>
  );
}

function ApprovalEntry({ item }: { item: ApprovalRecord }) {
  return (
    <li data-approval-id={item.id} className="flex flex-col gap-1 rounded-md border border-line px-3 py-2 text-sm">
      <span className="font-mono text-xs text-fg-secondary">{item.action}</span>
      <span className="truncate text-fg" title={approval_target(item)}>
        {`${approval_target(item)} · 发起人 ${item.requested_by_name}`}
      </span>
      <span className="text-xs text-fg-muted">{format_datetime(item.created_at)}</span>
    </li>
  );
}

function TasksCard() {
  return <TasksCardBody list={use_recent_tasks()} />;
}

function TasksCardBody({ list: given }: { list: ListState<Task> | null }) {
  const list: ListState<Task> = given ?? EMPTY_LIST;
  const items = list.items.slice(0, LIST_LIMIT);
  return (
    <SectionCard title="最近任务" description="异步任务由 Worker 执行，进度以任务中心为准" slot="dashboard-tasks">
      {list.error_message ? (
        <InlineAlert variant="error" message={list.error_message} />
      ) : list.is_loading ? (
        <SkeletonList rows={3} />
      ) : items.length === 0 ? (
        <EmptyState title="暂无任务" description="发起内容生成后会出现在这里" />
      ) : (
        <Table className="whitespace-nowrap">
          <TableHeader>
            <TableRow>
              <TableHead>类型</TableHead>
              <TableHead>对象</TableHead>
              <TableHead>状态</TableHead>
              <TableHead>更新时间</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {items.map((task) => (
              <TaskRow key={task.id} task={task} />
            ))}
          </TableBody>
        </Table>
      )}
    </SectionCard>
  );
}

function TaskRow({ task }: { task: Task }) {
  return (
    <TableRow data-task-id={task.id}>
      <TableCell>{task_type_label(task.task_type)}</TableCell>
      <TableCell className="max-w-56">
        <span className="block truncate font-mono text-xs" title={task.business_key}>
          {task.business_key}
        </span>
      </TableCell>
      <TableCell>
        <Badge variant={task_status_badge(task.status)}>{task_status_label(task.status)}</Badge>
      </TableCell>
      <TableCell className="tabular-nums">{format_datetime(task.updated_at)}</TableCell>
    </TableRow>
  );
}
