import { useCallback, useState, type ReactNode } from "react";
import { format_datetime, format_money, MISSING } from "@/core/format";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { use_paged_list, use_resource, type PagedList } from "@/core/use_resource";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { ListPagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { default_range, type DateRange } from "../date_range";
import { DateRangePicker } from "../date_range_picker";
import { CHANNEL_LABELS, GIFT_STATUSES, ORDER_STATUSES, ORDER_TYPE_LABELS, REFUND_STATUSES, label_of, status_of } from "../labels";
import type { BillingAccount, Credits, GiftEntry, Order, RefundRequest } from "../types";
import { ACCOUNT_PATH, CREDITS_PATH, fetch_gifts, fetch_orders, fetch_refunds, type RefundKind } from "./bill_api";
import { RefundDialog } from "./refund_dialog";
import { has_refund_in_progress } from "./refund_rules";

export type BillTab = "orders" | "gifts" | "refunds";

export type BillViewProps = {
  /** The tab shown first ("orders" unless told otherwise, e.g. after a payment). */
  initial_tab?: BillTab;
  /** Told after a refund application was accepted, so the page around can read the account again. */
  onRefundSubmitted?: (kind: RefundKind) => void;
  now?: Date;
};

// The open-refund rule reads the newest refund requests regardless of the chosen range.
const OPEN_REFUNDS_PATH = "/billing/refund-requests?page=1&page_size=20";

/** The bill view of the account page: orders, gifts and refund requests in a range, and refund applications. */
export function BillView({ initial_tab = "orders", onRefundSubmitted, now }: BillViewProps) {
  const [range, set_range] = useState<DateRange>(() => default_range(now));
  const [tab, set_tab] = useState<BillTab>(initial_tab);
  const [refund_open, set_refund_open] = useState(false);
  const range_key = `${range.start}|${range.end}`;

  const orders = use_paged_list(
    useCallback((page: number, size: number) => fetch_orders(page, size, range), [range]),
    { filter_key: range_key },
  );
  const gifts = use_paged_list(
    useCallback((page: number, size: number) => fetch_gifts(page, size, range), [range]),
    { filter_key: range_key },
  );
  const refunds = use_paged_list(
    useCallback((page: number, size: number) => fetch_refunds(page, size, range), [range]),
    { filter_key: range_key },
  );
  const open_refunds = use_resource<{ items: RefundRequest[] }>(OPEN_REFUNDS_PATH);
  const account = use_resource<BillingAccount>(ACCOUNT_PATH);
  const credits = use_resource<Credits>(CREDITS_PATH);

  const in_progress =
    open_refunds.data !== null ? has_refund_in_progress(open_refunds.data.items ?? []) : open_refunds.error_message !== null ? false : null;

  // A new range starts every list from its first page.
  const choose_range = (next: DateRange) => {
    set_range(next);
    orders.set_page(1);
    gifts.set_page(1);
    refunds.set_page(1);
  };

  const after_refund = (kind: RefundKind) => {
    account.reload();
    orders.reload();
    refunds.reload();
    open_refunds.reload();
    if (kind === "subscription") credits.reload();
    onRefundSubmitted?.(kind);
  };

  return (
    <div className="flex flex-col gap-4" data-testid="bill-view">
      <div>
        <DateRangePicker value={range} onChange={choose_range} now={now} />
      </div>
      <Tabs value={tab} onValueChange={(v) => set_tab(v as BillTab)}>
        <div className="flex flex-wrap items-center justify-between gap-2">
          <TabsList aria-label="账单类型">
            <TabsTrigger value="orders">充值/订阅</TabsTrigger>
            <TabsTrigger value="gifts">赠送账单</TabsTrigger>
            <TabsTrigger value="refunds">退款管理</TabsTrigger>
          </TabsList>
          <Button variant="outline" onClick={() => set_refund_open(true)}>
            申请退款
          </Button>
        </div>
        <TabsContent value="orders">
          <ListCard
            title="充值/订阅"
            description="充值余额与订阅套餐；处理中的退款显示为「退款中」，完成后显示「已退款」"
            list={orders}
            empty={["暂无充值/订阅记录", "所选时间范围内没有订阅与充值订单"]}
            heads={["订单号", "订单类型", "下单时间", "支付方式", "金额（元）", "状态", "渠道流水号", "支付时间"]}
            row={(o: Order) => [
              <span className="font-mono text-xs break-all">{o.out_trade_no}</span>,
              label_of(ORDER_TYPE_LABELS, o.order_type),
              format_datetime(o.created_at),
              label_of(CHANNEL_LABELS, o.channel),
              <span className="font-mono tabular-nums">{format_money(o.amount)}</span>,
              <StatusBadge {...status_of(ORDER_STATUSES, o.status)} />,
              o.channel_txn_id ? <span className="font-mono text-xs break-all">{o.channel_txn_id}</span> : MISSING,
              format_datetime(o.paid_at),
            ]}
          />
        </TabsContent>
        <TabsContent value="gifts">
          <ListCard
            title="赠送账单"
            description="活动 / 补偿 / 管理员发放；不可退款、不可转赠；展示已使用、剩余与有效期"
            list={gifts}
            empty={["暂无赠送记录", "所选时间范围内没有赠送到账"]}
            heads={["到账时间", "来源", "面额（元）", "发放余额（元）", "已使用（元）", "剩余（元）", "有效期", "状态"]}
            row={(g: GiftEntry) => [
              format_datetime(g.created_at),
              <span dir="auto">{g.remark || "赠送"}</span>,
              <Money value={g.amount} />,
              <Money value={g.granted_amount} />,
              <Money value={g.used_amount} />,
              <Money value={g.remaining_amount} />,
              g.expires_at ? format_datetime(g.expires_at) : "长期有效",
              g.status ? <StatusBadge {...status_of(GIFT_STATUSES, g.status)} /> : MISSING,
            ]}
          />
        </TabsContent>
        <TabsContent value="refunds">
          <ListCard
            title="退款管理"
            description="审核中 / 已通过 / 处理中 / 已完成 / 已驳回 / 退款失败；通过后原路退回"
            list={refunds}
            empty={["暂无退款申请", "所选时间范围内没有退款记录"]}
            heads={["关联订单号", "申请金额（元）", "状态", "原因", "渠道退款单号", "申请时间", "完成时间"]}
            row={(r: RefundRequest) => [
              <span className="font-mono text-xs break-all">{r.order_no}</span>,
              <Money value={r.amount} />,
              <StatusBadge {...status_of(REFUND_STATUSES, r.status)} />,
              <span className="block max-w-56 truncate" title={r.reason} dir="auto">
                {r.reason || MISSING}
              </span>,
              r.channel_refund_no ? <span className="font-mono text-xs break-all">{r.channel_refund_no}</span> : MISSING,
              format_datetime(r.requested_at),
              format_datetime(r.completed_at),
            ]}
          />
        </TabsContent>
      </Tabs>
      <RefundDialog
        open={refund_open}
        onOpenChange={set_refund_open}
        account={account.data}
        credits={credits.data}
        in_progress={in_progress}
        onSubmitted={after_refund}
      />
    </div>
  );
}

export default BillView;

function StatusBadge({ label, badge }: { label: string; badge: Parameters<typeof Badge>[0]["variant"] }) {
  return <Badge variant={badge}>{label}</Badge>;
}

function Money({ value }: { value: string | null | undefined }) {
  return <span className="font-mono tabular-nums">{format_money(value)}</span>;
}

function ListCard<T extends { id: string }>(props: {
  title: string;
  description: string;
  list: PagedList<T>;
  empty: [string, string];
  heads: string[];
  row: (item: T) => ReactNode[];
}) {
  const { list } = props;
  return (
    <Card>
      <CardHeader>
        <CardTitle>{props.title}</CardTitle>
        <CardDescription>{props.description}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        {list.error_message !== null ? (
          <InlineAlert variant="error" message={list.error_message} />
        ) : list.is_loading ? (
          <SkeletonList rows={4} />
        ) : list.items.length === 0 ? (
          <EmptyState title={props.empty[0]} description={props.empty[1]} />
        ) : (
          <div className="overflow-x-auto rounded-md border border-line">
            <Table>
              <TableHeader>
                <TableRow>
                  {props.heads.map((h) => (
                    <TableHead key={h} className="whitespace-nowrap">
                      {h}
                    </TableHead>
                  ))}
                </TableRow>
              </TableHeader>
              <TableBody>
                {list.items.map((item) => (
                  <TableRow key={item.id} data-row-id={item.id}>
                    {props.row(item).map((cell, i) => (
                      <TableCell key={props.heads[i]}>{cell}</TableCell>
                    ))}
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          </div>
        )}
        <ListPagination list={list} />
      </CardContent>
    </Card>
  );
}
