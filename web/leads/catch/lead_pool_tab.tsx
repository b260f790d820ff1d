import { useCallback, useState } from "react";
import { format_datetime, MISSING } from "@/core/format";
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
import { channel_label } from "@/leads/channel_labels";
import { fetch_leads } from "./catch_api";
import { LEAD_STATUS_ORDER, LEAD_STATUSES, SCORE_GRADES, label_of } from "./labels";
import { LeadDetailDialog } from "./lead_detail_dialog";
import { customer_text } from "./rules";
import type { Lead, LeadStatus } from "./types";

const ALL = "all";

export function StatusBadge({ status }: { status: string }) {
  const s = label_of(LEAD_STATUSES, status);
  return <Badge variant={s?.badge ?? "outline"}>{s?.label ?? status}</Badge>;
}

export function GradeBadge({ grade, score }: { grade: string; score: number }) {
  const g = label_of(SCORE_GRADES, grade);
  return (
    <span className="inline-flex items-center gap-1.5">
      <Badge variant={g?.badge ?? "outline"}>{g?.label ?? grade}</Badge>
      <span className="font-mono tabular-nums">{score}</span>
    </span>
  );
}

/** The lead pool: filters, the paged table and the detail dialog. */
export function LeadPoolTab({ on_saved }: { on_saved: () => void }) {
  const [status, set_status] = useState<string>(ALL);
  const [typed, set_typed] = useState("");
  const [keyword, set_keyword] = useState("");
  const [opened, set_opened] = useState<string | null>(null);
  const status_filter = status === ALL ? null : (status as LeadStatus);
  const fetch_page = useCallback(
    (page: number, page_size: number) => fetch_leads({ page, page_size, status: status_filter, keyword }),
    [status_filter, keyword],
  );
  const list = use_paged_list(fetch_page, { filter_key: JSON.stringify([status_filter, keyword]) });

  // A new filter starts from its first page rather than a page it may not have.
  const choose_status = (value: string) => {
    set_status(value);
    list.set_page(1);
  };
  const apply_keyword = () => {
    set_keyword(typed.trim());
    list.set_page(1);
  };

  return (
    <Card>
      <CardHeader>
        <CardTitle>线索池</CardTitle>
        <CardDescription>
          来源可回溯到内容与标识，状态按 new → following → converted / lost 流转；评分由行为规则计算， 仅作跟进优先级建议
        </CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <div className="flex flex-wrap items-center gap-2">
          <Select value={status} onValueChange={choose_status}>
            <SelectTrigger aria-label="线索状态" className="w-32">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              <SelectItem value={ALL}>全部状态</SelectItem>
              {LEAD_STATUS_ORDER.map((s) => (
                <SelectItem key={s} value={s}>
                  {LEAD_STATUSES[s].label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          <Input
            aria-label="关键词"
            className="w-56"
            placeholder="姓名 / 手机号掩码"
            value={typed}
            onChange={(event) => set_typed(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") apply_keyword();
            }}
          />
          <Button variant="outline" onClick={apply_keyword}>
            查询
          </Button>
        </div>
        {list.error_message !== null ? (
          <InlineAlert variant="error" message={list.error_message} />
        ) : list.is_loading ? (
          <SkeletonList rows={6} />
        ) : list.items.length === 0 ? (
          <EmptyState title="暂无线索" description="落地页留资或加微事件回传后，线索会进入这里" />
        ) : (
          <div className="overflow-x-auto rounded-md border border-line">
            <Table className="table-fixed">
              <TableHeader>
                <TableRow>
                  <TableHead className="w-40">客户</TableHead>
                  <TableHead className="w-28">手机号</TableHead>
                  <TableHead className="w-48">来源</TableHead>
                  <TableHead className="w-20">渠道</TableHead>
                  <TableHead className="w-20">状态</TableHead>
                  <TableHead className="w-28">评分</TableHead>
                  <TableHead className="w-28">负责人</TableHead>
                  <TableHead className="w-36">进入时间</TableHead>
                  <TableHead className="w-16">操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {list.items.map((lead) => (
                  <LeadRow key={lead.id} lead={lead} on_open={() => set_opened(lead.id)} />
                ))}
              </TableBody>
            </Table>
          </div>
        )}
        <ListPagination list={list} />
      </CardContent>
      <LeadDetailDialog
        lead_id={opened}
        on_close={() => set_opened(null)}
        on_saved={() => {
          list.reload();
          on_saved();
        }}
      />
    </Card>
  );
}

function LeadRow({ lead, on_open }: { lead: Lead; on_open: () => void }) {
  const customer = customer_text(lead);
  return (
    <TableRow data-lead-id={lead.id}>
      <TableCell>
        <span className="block truncate text-fg" title={customer} dir="auto">
          {customer}
        </span>
      </TableCell>
      <TableCell className="whitespace-nowrap font-mono text-xs">{lead.phone_masked ?? MISSING}</TableCell>
      <TableCell>
        <div className="line-clamp-2 break-all">
          {lead.source_content_id ?? MISSING}
          {lead.source_code ? <span className="ml-1 font-mono text-xs text-fg-muted">{lead.source_code}</span> : null}
        </div>
      </TableCell>
      <TableCell className="truncate">{channel_label(lead.channel)}</TableCell>
      <TableCell>
        <StatusBadge status={lead.status} />
      </TableCell>
      <TableCell>
        <GradeBadge grade={lead.score_grade} score={lead.score} />
      </TableCell>
      <TableCell>
        <span className="block truncate" title={lead.assigned_to ?? undefined} dir="auto">
          {lead.assigned_to ?? MISSING}
        </span>
      </TableCell>
      <TableCell className="whitespace-nowrap">{format_datetime(lead.created_at)}</TableCell>
      <TableCell>
        <Button variant="link" size="xs" className="px-0" onClick={on_open}>
          查看
        </Button>
      </TableCell>
    </TableRow>
  );
}
