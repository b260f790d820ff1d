import { useCallback, useState } from "react";
import { RefreshCwIcon, SearchIcon } from "lucide-react";
import { format_datetime } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { use_paged_list } from "@/core/use_resource";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { ListPagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { fetch_audit_logs } from "./audit_api";
import { AuditDetailDialog } from "./audit_detail_dialog";
import {
  action_filter,
  ALL_DECISIONS,
  DECISION_LOOK,
  object_text,
  result_text,
  text_or_missing,
  type AuditDecision,
  type AuditEntry,
} from "./audit_rules";

export default function AuditLogsPage() {
  const [typed, set_typed] = useState("");
  const [action, set_action] = useState<string | null>(null);
  const [decision, set_decision] = useState<string>(ALL_DECISIONS);
  const [detail, set_detail] = useState<AuditEntry | null>(null);

  const decision_filter = decision === ALL_DECISIONS ? null : (decision as AuditDecision);
  const fetch_page = useCallback(
    (page: number, page_size: number) => fetch_audit_logs({ page, page_size, action, decision: decision_filter }),
    [action, decision_filter],
  );
  const list = use_paged_list(fetch_page, {
    filter_key: JSON.stringify([action ?? ALL_DECISIONS, decision]),
    page_size: 20,
  });
  const { set_page } = list;

  const apply_action = () => {
    set_action(action_filter(typed));
    set_page(1);
  };

  return (
    <div data-slot="audit-logs-page" className="flex flex-col gap-3">
      <PageHeader
        title="审计日志"
        description="记录会话级与单据级判定的放行 / 拒绝结果，含来源 IP 与设备；只读且不可修改"
        className="pb-1"
        actions={
          <>
            <Input
              aria-label="动作码"
              placeholder="动作码，如 content:publish"
              className="w-56 font-mono placeholder:font-sans"
              value={typed}
              onChange={(event) => set_typed(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  apply_action();
                }
              }}
            />
            <Button variant="outline" onClick={apply_action}>
              <SearchIcon />
              查询
            </Button>
            <Select
              value={decision}
              onValueChange={(value) => {
                set_decision(value);
                set_page(1);
              }}
            >
              <SelectTrigger aria-label="判定筛选" className="w-32">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={ALL_DECISIONS}>全部判定</SelectItem>
                <SelectItem value="allowed">放行</SelectItem>
                <SelectItem value="denied">拒绝</SelectItem>
              </SelectContent>
            </Select>
            <Button variant="outline" onClick={list.reload}>
              <RefreshCwIcon />
              刷新
            </Button>
          </>
        }
      />
      {list.error_message !== null ? <InlineAlert variant="error" message={list.error_message} /> : null}
      <Card data-slot="audit-trace-list">
        <CardHeader>
          <CardTitle>留痕列表</CardTitle>
          <CardDescription>共 {list.total} 条；按创建时间倒序</CardDescription>
        </CardHeader>
        <CardContent>
          {list.is_loading ? (
            <SkeletonList rows={6} />
          ) : list.items.length === 0 ? (
            <EmptyState title="暂无审计留痕" description="内容审核、发布、审批、任务重试等动作会在此留痕" />
          ) : (
            <div className="overflow-x-auto rounded-md border border-line">
              <Table>
                <TableHeader>
                  <TableRow>
                    <TableHead>时间</TableHead>
                    <TableHead>动作</TableHead>
                    <TableHead>操作人</TableHead>
                    <TableHead>通道</TableHead>
                    <TableHead>来源</TableHead>
                    <TableHead>对象</TableHead>
                    <TableHead>判定</TableHead>
                    <TableHead>结果</TableHead>
                    <TableHead>操作</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {list.items.map((entry) => {
                    const look = DECISION_LOOK[entry.decision];
                    return (
                      <TableRow key={entry.id} data-audit-id={entry.id}>
                        <TableCell className="whitespace-nowrap">{format_datetime(entry.created_at)}</TableCell>
                        <TableCell className="whitespace-nowrap font-mono text-xs">{entry.action}</TableCell>
                        <TableCell className="whitespace-nowrap">{text_or_missing(entry.actor_name)}</TableCell>
                        <TableCell>{text_or_missing(entry.actor_channel)}</TableCell>
                        <TableCell className="whitespace-nowrap font-mono text-xs">
                          {text_or_missing(entry.ip_address)}
                        </TableCell>
                        <TableCell className="max-w-56 truncate" title={object_text(entry)}>
                          {object_text(entry)}
                        </TableCell>
                        <TableCell>
                          <Badge variant={look?.variant ?? "secondary"}>{look?.label ?? entry.decision}</Badge>
                        </TableCell>
                        <TableCell className="font-mono text-xs">{result_text(entry)}</TableCell>
                        <TableCell>
                          <Button size="xs" variant="outline" onClick={() => set_detail(entry)}>
                            详情
                          </Button>
                        </TableCell>
                      </TableRow>
                    );
                  })}
                </TableBody>
              </Table>
            </div>
          )}
          {list.total > 0 ? <ListPagination list={list} className="mt-3" /> : null}
        </CardContent>
      </Card>
      <AuditDetailDialog entry={detail} on_close={() => set_detail(null)} />
    </div>
  );
}
