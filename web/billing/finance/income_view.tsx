import { useState } from "react";
import { format_datetime, format_money, format_number } from "@/core/format";
import type { Resource } from "@/core/use_resource";
import { use_paged_list } from "@/core/use_resource";
import { Badge } from "@/core/ui/badge";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { KpiCard } from "@/core/views/kpi_card";
import { Pagination } from "@/core/views/pagination";
import { SkeletonList } from "@/core/views/skeleton_list";
import { CHANNEL_LABELS, ORDER_STATUSES, ORDER_TYPE_LABELS, REFUND_STATUSES, label_of, status_of } from "../labels";
import type { FinanceOverview, PlatformOrder } from "../types";
import { fetch_orders } from "./finance_api";
import { CHANNEL_OPTIONS, NO_ORDER_FILTERS, ORDER_STATUS_OPTIONS, applied_phone, type OrderFilters } from "./finance_logic";

export function IncomeView({ days, overview }: { days: number; overview: Resource<FinanceOverview> }) {
  const o = overview.data;
  return (
    <>
      {overview.is_loading ? (
        <SkeletonList rows={6} />
      ) : o ? (
        <>
          <div className="grid grid-cols-1 gap-3 md:grid-cols-3" data-slot="income-kpis">
            <KpiCard label="总收入" value={format_money(o.total_income_amount)} hint="充值收入 + 订阅收入" />
            <KpiCard label="充值总收入" value={format_money(o.recharge_income_amount)} hint="仅充值订单本金，不含赠送" />
            <KpiCard label="订阅总收入" value={format_money(o.subscription_income_amount)} hint="仅订阅订单本金" />
            <KpiCard label="净收入" value={format_money(o.net_income_amount)} hint="总收入 - 退款" />
            <KpiCard label="毛利" value={format_money(o.gross_profit_amount)} hint="总收入 - 退款 - 模型用量成本" />
            <KpiCard label="赠送合计" value={format_money(o.gift_amount)} hint="活动 / 补偿 / 日常发放" />
          </div>
          <p className="text-xs text-fg-muted">
            收入是预收（充值 / 订阅），支出是已发生的模型成本；差额主要来自未消费余额与赠送。本页不计算利润 / ROI。
          </p>
          <ChannelSplit overview={o} />
        </>
      ) : null}
      <OrdersCard days={days} />
    </>
  );
}

function ChannelSplit({ overview }: { overview: FinanceOverview }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>
          <h2>按支付方式拆分</h2>
        </CardTitle>
        <CardDescription>与上方汇总同口径（按支付时间归入所选时间窗口）</CardDescription>
      </CardHeader>
      <CardContent>
        <Table className="whitespace-nowrap" data-slot="channel-split">
          <TableHeader>
            <TableRow>
              <TableHead>支付方式</TableHead>
              <TableHead className="text-right">充值收入（元）</TableHead>
              <TableHead className="text-right">订阅收入（元）</TableHead>
              <TableHead className="text-right">合计（元）</TableHead>
              <TableHead className="text-right">已支付订单数</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {overview.channels.map((c) => (
              <TableRow key={c.channel} data-channel={c.channel}>
                <TableCell>{label_of(CHANNEL_LABELS, c.channel)}</TableCell>
                <TableCell className="text-right tabular-nums">{format_money(c.recharge_amount)}</TableCell>
                <TableCell className="text-right tabular-nums">{format_money(c.subscription_amount)}</TableCell>
                <TableCell className="text-right tabular-nums">{format_money(c.total_amount)}</TableCell>
                <TableCell className="text-right tabular-nums">{format_number(c.order_count)}</TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      </CardContent>
    </Card>
  );
}

function OrdersCard({ days }: { days: number }) {
  const [typed_phone, set_typed_phone] = useState("");
  const [filters, set_filters] = useState<OrderFilters>(NO_ORDER_FILTERS);
  const list = use_paged_list<PlatformOrder>((page, size) => fetch_orders(page, size, days, filters), {
    filter_key: JSON.stringify([days, filters]),
  });
  const set = (patch: Partial<OrderFilters>) => {
    set_filters((f) => ({ ...f, ...patch }));
    list.set_page(1);
  };

  return (
    <Card>
      <CardHeader className="flex flex-row flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <CardTitle>
            <h2>全平台充值 / 订阅记录</h2>
          </CardTitle>
          <CardDescription>手机号只展示掩码；可按时间 / 支付方式 / 状态筛选</CardDescription>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <Input
            aria-label="手机号筛选"
            className="h-8 w-56"
            placeholder="手机号（精确，回车筛选）"
            value={typed_phone}
            onChange={(e) => set_typed_phone(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                set({ phone: applied_phone(typed_phone) });
              }
            }}
          />
          <FilterSelect label="支付方式筛选" value={filters.channel} options={CHANNEL_OPTIONS} onChange={(channel) => set({ channel })} />
          <FilterSelect label="订单状态筛选" value={filters.status} options={ORDER_STATUS_OPTIONS} onChange={(status) => set({ status })} />
        </div>
      </CardHeader>
      <CardContent className="flex flex-col gap-3">
        {list.is_loading ? (
          <SkeletonList rows={4} />
        ) : list.error_message ? (
          <EmptyState title="记录加载失败" description={list.error_message} />
        ) : list.items.length === 0 ? (
          <EmptyState title="暂无充值 / 订阅记录" description="所选时间与筛选条件下没有记录" />
        ) : (
          <div className="overflow-x-auto" role="region" aria-label="充值与订阅记录" tabIndex={0}>
            <Table className="whitespace-nowrap" data-slot="orders-table">
              <TableHeader>
                <TableRow>
                  <TableHead>用户</TableHead>
                  <TableHead>订单号</TableHead>
                  <TableHead>订单类型</TableHead>
                  <TableHead>支付方式</TableHead>
                  <TableHead className="text-right">金额（元）</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead>退款状态</TableHead>
                  <TableHead>支付时间</TableHead>
                  <TableHead>下单时间</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {list.items.map((o) => {
                  const status = status_of(ORDER_STATUSES, o.status);
                  const refund = o.refund_status ? status_of(REFUND_STATUSES, o.refund_status) : null;
                  return (
                    <TableRow key={o.id} data-order={o.out_trade_no}>
                      <TableCell className="tabular-nums">{o.user_phone_masked}</TableCell>
                      <TableCell className="font-mono text-xs">{o.out_trade_no}</TableCell>
                      <TableCell>{label_of(ORDER_TYPE_LABELS, o.order_type)}</TableCell>
                      <TableCell>{label_of(CHANNEL_LABELS, o.channel)}</TableCell>
                      <TableCell className="text-right tabular-nums">{format_money(o.amount)}</TableCell>
                      <TableCell>
                        <Badge variant={status.badge}>{status.label}</Badge>
                      </TableCell>
                      <TableCell>{refund ? <Badge variant={refund.badge}>{refund.label}</Badge> : "—"}</TableCell>
                      <TableCell className="tabular-nums">{format_datetime(o.paid_at)}</TableCell>
                      <TableCell className="tabular-nums">{format_datetime(o.created_at)}</TableCell>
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
  );
}

export function FilterSelect(props: {
  label: string;
  value: string;
  options: ReadonlyArray<{ value: string; label: string }>;
  onChange: (value: string) => void;
}) {
  return (
    <Select value={props.value} onValueChange={props.onChange}>
      <SelectTrigger aria-label={props.label} className="h-8 w-[140px]">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {props.options.map((o) => (
          <SelectItem key={o.value} value={o.value}>
            {o.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
