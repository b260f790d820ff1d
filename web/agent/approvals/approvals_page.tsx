import { useState } from "react";
import { format_datetime, MISSING } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Checkbox } from "@/core/ui/checkbox";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tabs, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { ListPagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import type { ApprovalTab } from "./approval_api";
import { ApprovalDetailDialog } from "./approval_detail_dialog";
import { BatchDecideDialog } from "./batch_decide_dialog";
import { use_approvals } from "./use_approval";
import { APPROVAL_STATUS_VIEW, approval_target, approval_type_label, type ApprovalDecision, type ApprovalRecord } from "./types";

const NO_SELECTION: ReadonlySet<string> = new Set();

/** Where document-level approval forms are decided, transferred and batch-decided. */
export default function ApprovalsPage() {
  const [tab, set_tab] = useState<ApprovalTab>("pending");
  const list = use_approvals(tab);
  const [selected, set_selected] = useState<ReadonlySet<string>>(NO_SELECTION);
  const [opened, set_opened] = useState<{ record: ApprovalRecord; opening: number } | null>(null);
  const [batch, set_batch] = useState<ApprovalDecision | null>(null);
  // Deciding, transferring and the batch share one flag: one change at a time.
  const [busy, set_busy] = useState(false);

  const pending_ids = list.items.filter((item) => item.status === "pending").map((item) => item.id);
  const all_pending_selected = pending_ids.length > 0 && pending_ids.every((id) => selected.has(id));

  function switch_tab(value: string) {
    set_tab(value as ApprovalTab);
    set_selected(NO_SELECTION);
    list.set_page(1);
  }

  function toggle(id: string, on: boolean) {
    set_selected((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }

  function toggle_page(on: boolean) {
    set_selected((current) => {
      const next = new Set(current);
      for (const id of pending_ids) {
        if (on) next.add(id);
        else next.delete(id);
      }
      return next;
    });
  }

  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        className="pb-0"
        title="审批"
        description="单据级审批在此处理；通过 / 驳回 / 转交均留痕，关闭弹窗不等于通过"
        actions={
          <Button variant="outline" onClick={list.reload}>
            刷新
          </Button>
        }
      />
      <div className="flex flex-wrap items-center justify-between gap-3">
        <Tabs value={tab} onValueChange={switch_tab}>
          <TabsList aria-label="审批单范围">
            <TabsTrigger value="pending">待我审批</TabsTrigger>
            <TabsTrigger value="decided">我已审批</TabsTrigger>
          </TabsList>
        </Tabs>
        {selected.size > 0 ? (
          <div className="flex items-center gap-2 text-sm">
            <span className="text-fg-secondary">已选 {selected.size} 张</span>
            <Button size="sm" disabled={busy} onClick={() => set_batch("approve")}>
              批量通过
            </Button>
            <Button size="sm" variant="destructive" disabled={busy} onClick={() => set_batch("reject")}>
              批量驳回
            </Button>
          </div>
        ) : null}
      </div>
      {list.error_message ? <InlineAlert variant="error" message={list.error_message} /> : null}
      <Card>
        <CardHeader>
          <CardTitle>
            <h2>审批单</h2>
          </CardTitle>
          <CardDescription>共 {list.total} 条；只有单据级审批会出现在这里，会话级确认仅记审计</CardDescription>
        </CardHeader>
        <CardContent>
          {list.is_loading ? (
            <SkeletonList rows={6} />
          ) : list.items.length === 0 ? (
            list.error_message ? null : (
              <EmptyState
                title="暂无审批单"
                description="配置变更与凭证变更会生成审批单；发布与私信触达在会话内确认，不进这里"
              />
            )
          ) : (
            <Table className="whitespace-nowrap">
              <TableHeader>
                <TableRow>
                  <TableHead className="w-8">
                    <Checkbox
                      aria-label="选择本页全部待审批单"
                      checked={all_pending_selected}
                      disabled={pending_ids.length === 0}
                      onCheckedChange={(checked) => toggle_page(checked === true)}
                    />
                  </TableHead>
                  <TableHead>动作</TableHead>
                  <TableHead>业务对象</TableHead>
                  <TableHead>发起人</TableHead>
                  <TableHead>受理人</TableHead>
                  <TableHead>风险 / 理由</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead>创建时间</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {list.items.map((item) => {
                  const label = approval_type_label(item.action);
                  const target = approval_target(item);
                  const status = APPROVAL_STATUS_VIEW[item.status];
                  return (
                    <TableRow key={item.id} data-approval-id={item.id}>
                      <TableCell>
                        <Checkbox
                          aria-label={`选择 ${label} · ${target}`}
                          checked={selected.has(item.id)}
                          disabled={item.status !== "pending"}
                          onCheckedChange={(checked) => toggle(item.id, checked === true)}
                        />
                      </TableCell>
                      <TableCell>{label}</TableCell>
                      <TableCell className="max-w-56">
                        <span className="line-clamp-2 whitespace-normal break-all" title={target}>
                          {target}
                        </span>
                      </TableCell>
                      <TableCell>{item.requested_by_name || MISSING}</TableCell>
                      <TableCell>{item.assignee_name || MISSING}</TableCell>
                      <TableCell className="max-w-56">
                        <span className="block truncate" title={item.reason || undefined}>
                          {item.reason || MISSING}
                        </span>
                      </TableCell>
                      <TableCell>
                        <Badge variant={status.variant}>{status.label}</Badge>
                      </TableCell>
                      <TableCell className="tabular-nums">{format_datetime(item.created_at)}</TableCell>
                      <TableCell>
                        <Button
                          variant="link"
                          size="xs"
                          className="px-0"
                          onClick={() => set_opened((last) => ({ record: item, opening: (last?.opening ?? 0) + 1 }))}
                        >
                          查看
                        </Button>
                      </TableCell>
                    </TableRow>
                  );
                })}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
      <ListPagination list={list} />
      <ApprovalDetailDialog
        record={opened?.record ?? null}
        opening={opened?.opening ?? 0}
        busy={busy}
        set_busy={set_busy}
        onOpenChange={(open) => {
          if (!open) set_opened(null);
        }}
        onChanged={(record) => {
          // Decided or handed on, the form is no longer one of mine to batch.
          toggle(record.id, false);
          list.reload();
        }}
      />
      <BatchDecideDialog
        decision={batch}
        approval_ids={[...selected]}
        busy={busy}
        set_busy={set_busy}
        onOpenChange={(open) => {
          if (!open) set_batch(null);
        }}
        onDone={() => {
          set_batch(null);
          set_selected(NO_SELECTION);
          list.reload();
        }}
      />
    </div>
  );
}
