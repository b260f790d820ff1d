import { useState } from "react";
import { format_money, is_positive_amount, parse_micro_amount } from "@/core/format";
import { Card, CardContent } from "@/core/ui/card";
import { Tabs, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { use_resource, type Resource } from "@/core/use_resource";
import { InlineAlert } from "@/core/views/inline_alert";
import { KpiCard } from "@/core/views/kpi_card";
import { SkeletonList } from "@/core/views/skeleton_list";
import { default_range, PRESET_LABELS, range_days_text, range_query, type DateRange } from "../date_range";
import { DateRangePicker } from "../date_range_picker";
import { CYCLE_LABELS, label_of } from "../labels";
import { day_label, format_grouped, TrendChart } from "../trend_chart";
import type { BillingAccount, Credits, Usage, UsageItem } from "../types";
import type { BalanceAlert } from "./account_logic";

type BalanceTab = "recharge" | "subscription";

const yuan = (text: string) => (parse_micro_amount(text) ?? 0) / 1_000_000;

function quantity_of(usage: Usage | null, item: UsageItem): number {
  return usage?.items.find((i) => i.user_item === item)?.quantity ?? 0;
}

export function usage_path(range: DateRange): string {
  return `/billing/usage?${range_query(range).slice(1)}`;
}

/** The balance card's label and value on either tab. */
export function balance_of(tab: BalanceTab, account: BillingAccount | null, credits: Credits | null): { label: string; value: string | undefined } {
  if (tab === "recharge") return { label: "充值余额", value: account?.recharge_amount };
  const sub = credits?.subscription ?? null;
  if (!sub) return { label: "账户余额", value: account?.available_amount };
  const plan = credits?.plans.find((p) => p.code === sub.plan_code);
  return { label: label_of(CYCLE_LABELS, sub.cycle), value: plan ? plan.grant_amount : account?.available_amount };
}

export function UsageView(props: {
  account: Resource<BillingAccount>;
  credits: Resource<Credits>;
  alert: BalanceAlert;
  onOpenAlert: () => void;
  now?: Date;
}) {
  const [tab, set_tab] = useState<BalanceTab>("recharge");
  const [range, set_range] = useState<DateRange>(() => default_range(props.now));
  const usage_resource = use_resource<Usage>(usage_path(range));
  const usage = usage_resource.data;
  const balance = balance_of(tab, props.account.data, props.credits.data);
  const window_text = `${PRESET_LABELS[range.preset]} · ${range_days_text(range)}`;
  const daily = usage?.daily ?? [];
  const amounts = daily.map((d) => ({ label: day_label(d.stat_date), text: yuan(d.text_amount), image: yuan(d.image_amount), video: yuan(d.video_amount) }));
  const counts = daily.map((d) => ({ label: day_label(d.stat_date), tokens: d.text_tokens, images: d.image_count, seconds: d.video_seconds }));
  const has_amounts = usage !== null && is_positive_amount(usage.total_charged_amount);
  const has_counts = usage !== null && usage.items.some((i) => i.quantity > 0);

  return (
    <div data-slot="usage-view" className="flex flex-col gap-4">
      {usage_resource.error_message ? <InlineAlert variant="error" message={usage_resource.error_message} /> : null}
      <Tabs value={tab} onValueChange={(v) => set_tab(v as BalanceTab)}>
        <TabsList aria-label="余额类型">
          <TabsTrigger value="recharge">充值</TabsTrigger>
          <TabsTrigger value="subscription">订阅</TabsTrigger>
        </TabsList>
      </Tabs>
      {props.account.is_loading ? (
        <SkeletonList rows={6} />
      ) : (
        <>
          <div className="grid gap-4 md:grid-cols-2">
            <div data-slot="balance-card" className="flex flex-col gap-2 rounded-lg bg-neutral-900 px-5 py-4 text-white shadow-sm">
              <div className="text-sm text-neutral-300">{balance.label}</div>
              <div data-slot="balance-value" className="font-mono text-3xl font-semibold tabular-nums">
                {format_money(balance.value)}
              </div>
              {tab === "recharge" ? (
                <div className="flex items-center gap-2 text-xs text-neutral-300">
                  <span>{props.alert.enabled ? "余额预警已开启" : "余额预警未开启"}</span>
                  <button type="button" onClick={props.onOpenAlert} className="font-medium text-white underline underline-offset-2 hover:text-neutral-200">
                    去设置
                  </button>
                </div>
              ) : null}
            </div>
            <Card className="justify-center">
              <CardContent className="flex flex-col gap-2 py-4">
                <div className="text-sm text-fg-muted">累计消费金额</div>
                <div data-slot="consumed-value" className="font-mono text-3xl font-semibold tabular-nums text-fg">
                  {format_money(props.account.data?.total_consumed_amount)}
                </div>
              </CardContent>
            </Card>
          </div>
          <div>
            <DateRangePicker value={range} onChange={set_range} now={props.now} />
          </div>
          <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
            <KpiCard label="消费金额" value={format_money(usage?.total_charged_amount)} hint="所选时间范围 · 文本 / 图像 / 视频合计" />
            <KpiCard label="Tokens" value={format_grouped(quantity_of(usage, "text"))} hint="所选时间范围 · 文本输入 + 输出" />
            <KpiCard label="图片张数" value={format_grouped(quantity_of(usage, "image"))} hint="所选时间范围 · 输出图片合计" />
            <KpiCard label="视频秒数" value={format_grouped(quantity_of(usage, "video"))} hint="所选时间范围 · 视频时长合计" />
          </div>
          <TrendChart
            title="消费金额"
            description="按 UTC 日期切日，单位：元"
            series={[
              { key: "text", label: "文本" },
              { key: "image", label: "图片" },
              { key: "video", label: "视频" },
            ]}
            data={amounts}
            has_data={has_amounts}
            unit_note={`统计窗口：${window_text} · 单位：元`}
          />
          <div className="grid gap-4 xl:grid-cols-3">
            <TrendChart
              title="文本"
              description="按 UTC 日期切日"
              series={[{ key: "tokens", label: "文本 Token" }]}
              data={counts}
              has_data={has_counts}
              unit_note={`统计窗口：${window_text} · 单位：Token`}
              height={200}
              show_legend={false}
              format_value={format_grouped}
            />
            <TrendChart
              title="图像"
              description="按 UTC 日期切日"
              series={[{ key: "images", label: "图像张数" }]}
              data={counts}
              has_data={has_counts}
              unit_note={`统计窗口：${window_text} · 单位：张`}
              height={200}
              show_legend={false}
              format_value={format_grouped}
            />
            <TrendChart
              title="视频"
              description="按 UTC 日期切日"
              series={[{ key: "seconds", label: "视频秒数" }]}
              data={counts}
              has_data={has_counts}
              unit_note={`统计窗口：${window_text} · 单位：秒`}
              height={200}
              show_legend={false}
              format_value={format_grouped}
            />
          </div>
        </>
      )}
    </div>
  );
}
