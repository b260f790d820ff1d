import { useState } from "react";
import { format_datetime, format_money } from "@/core/format";
import { notify } from "@/core/notify";
import { use_paged_list } from "@/core/use_resource";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { Pagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { REFUND_STATUSES, status_of } from "../labels";
import type { RefundApplication } from "../types";
import { DecisionDialog } from "./decision_dialog";
import { announce_credits_changed, fetch_refunds, sync_refund } from "./finance_api";
import { DEFAULT_REFUND_FILTER, REFUND_FILTER_OPTIONS, row_action, type Decision } from "./finance_logic";
import { FilterSelect } from "./income_view";

export function RefundView(props: { days: number; may_approve: boolean; onMoneyChanged: () => void }) {
  const [status, set_status] = useState<string>(DEFAULT_REFUND_FILTER);
  const [syncing, set_syncing] = useState<string | null>(null);
  const [deciding, set_deciding] = useState<{ row: RefundApplication; decision: Decision } | null>(null);
  const list = use_paged_list<RefundApplication>((page, size) => fetch_refunds(page, size, props.days, status), {
    filter_key: JSON.stringify([props.days, status]),
  });

  const after_change = () => {
    list.reload();
    props.onMoneyChanged();
    announce_credits_changed();
  };

  const sync = async (row: RefundApplication) => {
    set_syncing(row.id);
    const result = await sync_refund(row.id);
    set_syncing(null);
    if (!result.ok) {
      notify.error(result.message || "同步退款结果失败");
      return;
    }
    notify.success("已同步退款结果");
    after_change();
  };

  return (
    <>
      <InlineAlert
        variant="info"
        message="通过后重新校验可退上限并调用支付渠道原路退回；渠道处理中可点「同步结果」补单，失败保持记录并转人工核对。"
      />
      <Card>
        <CardHeader className="flex flex-row flex-wrap items-start justify-between gap-3">
          <div className="min-w-0">
            <CardTitle>
              <h2>退款审核</h2>
            </CardTitle>
            <CardDescription>审核中占用对应可退额度；驳回必须填写理由</CardDescription>
          </div>
          <FilterSelect
            label="退款状态筛选"
            value={status}
            options={REFUND_FILTER_OPTIONS}
            onChange={(value) => {
              set_status(value);
              list.set_page(1);
            }}
          />
        </CardHeader>
        <CardContent className="flex flex-col gap-3">
          {list.is_loading ? (
            <SkeletonList rows={4} />
          ) : list.error_message ? (
            <EmptyState title="退款申请加载失败" description={list.error_message} />
          ) : list.items.length === 0 ? (
            <EmptyState title="暂无退款申请" description="用户在账户页提交退款后会出现在这里" />
          ) : (
            <div className="overflow-x-auto" role="region" aria-label="退款申请" tabIndex={0}>
              <Table className="whitespace-nowrap" data-slot="refunds-table">
                <TableHeader>
                  <TableRow>
                    <TableHead>申请人</TableHead>
                    <TableHead>关联订单号</TableHead>
                    <TableHead className="text-right">申请金额（元）</TableHead>
                    <TableHead>状态</TableHead>
                    <TableHead>原因</TableHead>
                    <TableHead>渠道退款单号</TableHead>
                    <TableHead>申请时间</TableHead>
                    <TableHead>操作</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {list.items.map((row) => {
                    const badge = status_of(REFUND_STATUSES, row.status);
                    const action = row_action(row.status, props.may_approve);
                    return (
                      <TableRow key={row.id} data-refund={row.id} data-status={row.status}>
                        <TableCell className="tabular-nums">{row.user_phone_masked}</TableCell>
                        <TableCell className="font-mono text-xs">{row.order_no}</TableCell>
                        <TableCell className="text-right tabular-nums">{format_money(row.amount)}</TableCell>
                        <TableCell>
                          <Badge variant={badge.badge}>{badge.label}</Badge>
                        </TableCell>
                        <TableCell className="max-w-56 truncate" title={row.reason}>
                          {row.reason}
                        </TableCell>
                        <TableCell className="font-mono text-xs">{row.channel_refund_no ?? "—"}</TableCell>
                        <TableCell className="tabular-nums">{format_datetime(row.requested_at)}</TableCell>
                        <TableCell>
                          {action === "decide" ? (
                            <div className="flex gap-2">
                              <Button size="xs" onClick={() => set_deciding({ row, decision: "approve" })}>
                                通过
                              </Button>
                              <Button size="xs" variant="outline" onClick={() => set_deciding({ row, decision: "reject" })}>
                                驳回
                              </Button>
                            </div>
                          ) : action === "needs_permission" ? (
                            <span className="text-xs text-fg-muted">需 finance:approve</span>
                          ) : action === "sync" ? (
                            <Button size="xs" variant="outline" disabled={syncing === row.id} onClick={() => void sync(row)}>
                              {syncing === row.id ? "同步中…" : "同步结果"}
                            </Button>
                          ) : (
                            <span className="tabular-nums text-xs text-fg-muted">
                              {format_datetime(row.decided_at ?? row.completed_at)}
                            </span>
                          )}
                        </TableCell>
                      </TableRow>
                    );
                  })}
                </TableBody>
              </Table>
            </div>
          )}
          {list.total > 0 ? (
            <Pagination
              page={list.page}
              page_size={list.page_size}
              total={list.total}
              onChange={list.set_page}
              onPageSizeChange={list.set_page_size}
            />
          ) : null}
        </CardContent>
      </Card>
      <DecisionDialog
        target={deciding}
        onClose={() => set_deciding(null)}
        onDecided={() => {
          set_deciding(null);
          after_change();
        }}
      />
    </>
  );
}
