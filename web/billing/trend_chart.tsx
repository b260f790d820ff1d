// A day-by-day line chart in a card, for the account's usage and the finance expense.
// Recharts is heavy: only the billing pages import this, and they load lazily.
import { CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { EmptyState } from "@/core/views/empty_state";

export type TrendSeries = { key: string; label: string };
/** One point per day: `label` on the x axis, a number under each series key. */
export type TrendPoint = { label: string } & Record<string, number | string>;

export type TrendChartProps = {
  title: string;
  description: string;
  series: readonly TrendSeries[];
  data: readonly TrendPoint[];
  /** Whether there is anything to draw; the caller knows what counts as data. */
  has_data: boolean;
  unit_note: string;
  height?: number;
  show_legend?: boolean;
  format_value?: (value: number) => string;
};

const grouped = new Intl.NumberFormat("zh-CN");
export const format_yuan_axis = (value: number) => `¥${grouped.format(value)}`;
export const format_grouped = (value: number) => grouped.format(value);

const TICK = { fontSize: 12, fill: "var(--color-fg-muted)" };
const TOOLTIP_STYLE = { background: "var(--color-card)", border: "1px solid var(--color-line)", borderRadius: 6, fontSize: 12 };
const TOOLTIP_TEXT = { color: "var(--color-fg)" };
const colour = (index: number) => `var(--color-chart-${(index % 5) + 1})`;

/** A UTC statistics day ("2026-12-05") as its Shanghai calendar date, MM/DD. */
export function day_label(stat_date: string): string {
  const date = new Date(`${stat_date}T00:00:00Z`);
  if (Number.isNaN(date.getTime())) return stat_date;
  const shanghai = new Date(date.getTime() + 8 * 3600_000);
  return `${String(shanghai.getUTCMonth() + 1).padStart(2, "0")}/${String(shanghai.getUTCDate()).padStart(2, "0")}`;
}

export function TrendChart({
  title,
  description,
  series,
  data,
  has_data,
  unit_note,
  height = 280,
  show_legend = true,
  format_value = format_yuan_axis,
}: TrendChartProps) {
  const format_tooltip = (value: unknown) => (typeof value === "number" ? format_value(value) : String(value));
  return (
    <Card data-slot="trend-chart">
      <CardHeader>
        <CardTitle>{title}</CardTitle>
        <CardDescription>{description}</CardDescription>
      </CardHeader>
      <CardContent>
        {has_data ? (
          <>
            <p data-slot="trend-legend" className="mb-3 flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-fg-secondary">
              {show_legend &&
                series.map((s, i) => (
                  <span key={s.key} className="flex items-center gap-1.5">
                    <span aria-hidden className="size-2 rounded-full" style={{ background: colour(i) }} />
                    {s.label}
                  </span>
                ))}
              <span>{show_legend && series.length > 0 ? `· ${unit_note}` : unit_note}</span>
            </p>
            <div className="w-full" style={{ height }}>
              <ResponsiveContainer width="100%" height="100%">
                <LineChart data={data as TrendPoint[]} margin={{ top: 4, right: 8, bottom: 0, left: 0 }}>
                  <CartesianGrid strokeDasharray="3 3" stroke="var(--color-line)" />
                  <XAxis dataKey="label" minTickGap={24} tick={TICK} stroke="var(--color-line)" />
                  <YAxis width={72} domain={[0, "auto"]} tick={TICK} tickFormatter={format_value} stroke="var(--color-line)" />
                  <Tooltip contentStyle={TOOLTIP_STYLE} itemStyle={TOOLTIP_TEXT} labelStyle={TOOLTIP_TEXT} formatter={format_tooltip} />
                  {series.map((s, i) => (
                    <Line
                      key={s.key}
                      type="monotone"
                      dataKey={s.key}
                      name={s.label}
                      stroke={colour(i)}
                      strokeWidth={i === 0 ? 2 : 1.4}
                      dot={false}
                      isAnimationActive={false}
                    />
                  ))}
                </LineChart>
              </ResponsiveContainer>
            </div>
          </>
        ) : (
          <EmptyState title="暂无趋势数据" description="产生用量或成本后按 UTC 日期展示" />
        )}
      </CardContent>
    </Card>
  );
}
