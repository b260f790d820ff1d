import { format_money, format_number, parse_micro_amount } from "@/core/format";
import { use_resource, type Resource } from "@/core/use_resource";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { SkeletonList } from "@/core/views/skeleton_list";
import { BILLING_ITEM_LABELS, label_of } from "../labels";
import { TrendChart, day_label, type TrendPoint } from "../trend_chart";
import type { FinanceOverview, FinanceUsage } from "../types";
import { cost_cards, has_cost, quantity_text, window_label } from "./finance_logic";

const SERIES = (["dialogue", "text", "image", "video"] as const).map((key) => ({ key, label: BILLING_ITEM_LABELS[key] }));

/** The usage trend's points in yuan; the chart only draws, the sums stay in micros elsewhere. */
export function trend_points(usage: FinanceUsage | null): TrendPoint[] {
  const yuan = (amount: string) => (parse_micro_amount(amount) ?? 0) / 1_000_000;
  return (usage?.daily ?? []).map((d) => ({
    label: day_label(d.stat_date),
    dialogue: yuan(d.dialogue_amount),
    text: yuan(d.text_amount),
    image: yuan(d.image_amount),
    video: yuan(d.video_amount),
  }));
}

export function ExpenseView({ days, overview }: { days: number; overview: Resource<FinanceOverview> }) {
  const usage = use_resource<FinanceUsage>(`/finance/usage?range_days=${days}`);
  const u = usage.data;
  const cards = cost_cards(u, overview.data?.cost_amount);
  const costly = has_cost(u);
  const show = (amount: string | null) => (amount === null ? "—" : format_money(amount));

  return (
    <>
      {usage.error_message ? <InlineAlert variant="error" message={usage.error_message} /> : null}
      {usage.is_loading ? (
        <SkeletonList rows={6} />
      ) : (
        <>
          <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4" data-slot="cost-kpis">
            <KpiCard label="总成本" value={show(cards.total)} hint="文本生成 + 图片生成 + 视频生成" />
            <KpiCard label="文本生成支出成本" value={show(cards.text)} hint="对话与编排 + 文本" />
            <KpiCard label="图片生成支出成本" value={show(cards.image)} hint="图片生成用量成本" />
            <KpiCard label="视频生成支出成本" value={show(cards.video)} hint="视频生成用量成本" />
          </div>
          <div className="grid grid-cols-1 gap-3 md:grid-cols-3" data-slot="refund-kpis">
            <KpiCard label="退款总支出" value={show(u?.refund_expense_amount ?? null)} hint="充值余额订单退款 + 订阅订单退款" />
            <KpiCard label="充值余额退款支出" value={show(u?.recharge_refund_amount ?? null)} hint="仅充值余额订单退款" />
            <KpiCard label="订阅退款支出" value={show(u?.subscription_refund_amount ?? null)} hint="仅订阅订单退款" />
          </div>
          <TrendChart
            title="用量成本趋势"
            description="按 UTC 日期切日，四类计费项分别统计"
            series={SERIES}
            data={trend_points(u)}
            has_data={costly}
            unit_note={`统计窗口：${window_label(days)} · 金额单位元`}
          />
        </>
      )}
      <Card>
        <CardHeader>
          <CardTitle>
            <h2>四类用量与成本</h2>
          </CardTitle>
          <CardDescription>对话与编排单列一行；用户侧「文本」= 对话与编排 + 文本</CardDescription>
        </CardHeader>
        <CardContent>
          {usage.is_loading ? (
            <SkeletonList rows={4} />
          ) : !costly || !u ? (
            <EmptyState title="暂无用量成本" description="完成模型调用并结算后展示真实成本" />
          ) : (
            <Table className="whitespace-nowrap" data-slot="usage-table">
              <TableHeader>
                <TableRow>
                  <TableHead>计费项</TableHead>
                  <TableHead className="text-right">用量</TableHead>
                  <TableHead className="text-right">扣费（元）</TableHead>
                  <TableHead className="text-right">成本（元）</TableHead>
                  <TableHead className="text-right">模型调用次数</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {u.items.map((item) => (
                  <TableRow key={item.billing_item} data-item={item.billing_item}>
                    <TableCell>{label_of(BILLING_ITEM_LABELS, item.billing_item)}</TableCell>
                    <TableCell className="text-right tabular-nums">{quantity_text(item.quantity, item.unit)}</TableCell>
                    <TableCell className="text-right tabular-nums">{format_money(item.charged_amount)}</TableCell>
                    <TableCell className="text-right tabular-nums">{format_money(item.cost_amount)}</TableCell>
                    <TableCell className="text-right tabular-nums">{format_number(item.record_count)}</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
    </>
  );
}
