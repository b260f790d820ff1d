// Drawing a checked chart directive. Recharts is heavy: this module is only ever
// loaded through lazy_chart.tsx, when the first chart is on screen.
import { useId, useMemo } from "react";
import {
  Area,
  AreaChart,
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  Line,
  LineChart,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from "recharts";
import { chart_colour, chart_kind, chart_rows, type ChartDirective } from "./chart_directive";

const CHART_HEIGHT = 320;
const MARGIN = { top: 4, right: 8, bottom: 0, left: 0 };
const TICK = { fontSize: 12, fill: "var(--color-fg-muted)" };
const TOOLTIP_STYLE = {
  background: "var(--color-card)",
  border: "1px solid var(--color-line)",
  borderRadius: 6,
  fontSize: 12,
};
const TOOLTIP_TEXT = { color: "var(--color-fg)" };
const MAIN_NAME = "数值";
const group_numbers = (value: unknown) => (typeof value === "number" ? value.toLocaleString("zh-CN") : String(value));

function legend_of(chart: ChartDirective): { name: string; colour: string }[] {
  if (chart.type === "pie") return chart.data.map((point, i) => ({ name: point.label, colour: chart_colour(i) }));
  return [
    { name: MAIN_NAME, colour: chart_colour(0) },
    ...(chart.series ?? []).map((series, i) => ({ name: series.name, colour: chart_colour(i + 1) })),
  ];
}

export default function ChartBlock({ chart }: { chart: ChartDirective }) {
  const rows = useMemo(() => chart_rows(chart), [chart]);
  const gradient_id = `chart-fill-${useId().replace(/[^a-zA-Z0-9_-]/g, "")}`;
  const kind = chart_kind(chart);
  const series = chart.series ?? [];
  const axes = (min_tick_gap: number, vertical_grid: boolean) => [
    <CartesianGrid key="grid" strokeDasharray="3 3" vertical={vertical_grid} stroke="var(--color-line)" />,
    <XAxis key="x" dataKey="label" minTickGap={min_tick_gap} tick={TICK} stroke="var(--color-line)" />,
    <YAxis key="y" width={72} tick={TICK} tickFormatter={group_numbers} stroke="var(--color-line)" />,
    <Tooltip
      key="tooltip"
      contentStyle={TOOLTIP_STYLE}
      itemStyle={TOOLTIP_TEXT}
      labelStyle={TOOLTIP_TEXT}
      formatter={group_numbers}
      cursor={{ fill: "var(--color-muted)", fillOpacity: 0.4 }}
    />,
  ];
  let drawing;
  if (kind === "pie") {
    drawing = (
      <PieChart>
        <Pie data={rows} dataKey="value" nameKey="label" cx="50%" cy="50%" outerRadius={110} stroke="var(--color-card)" strokeWidth={2} isAnimationActive={false}>
          {rows.map((row, i) => (
            <Cell key={`${i}-${row.label}`} fill={chart_colour(i)} />
          ))}
        </Pie>
        <Tooltip contentStyle={TOOLTIP_STYLE} itemStyle={TOOLTIP_TEXT} formatter={group_numbers} />
      </PieChart>
    );
  } else if (kind === "bar") {
    drawing = (
      <BarChart data={rows} margin={MARGIN}>
        {axes(16, false)}
        <Bar dataKey="value" name={MAIN_NAME} fill={chart_colour(0)} radius={[4, 4, 0, 0]} maxBarSize={48} isAnimationActive={false} />
        {series.map((item, i) => (
          <Bar key={i} dataKey={`series_${i}`} name={item.name} fill={chart_colour(i + 1)} radius={[4, 4, 0, 0]} maxBarSize={48} isAnimationActive={false} />
        ))}
      </BarChart>
    );
  } else if (kind === "line") {
    drawing = (
      <LineChart data={rows} margin={MARGIN}>
        {axes(24, true)}
        <Line type="monotone" dataKey="value" name={MAIN_NAME} stroke={chart_colour(0)} strokeWidth={2} dot={false} isAnimationActive={false} />
        {series.map((item, i) => (
          <Line key={i} type="monotone" dataKey={`series_${i}`} name={item.name} stroke={chart_colour(i + 1)} strokeWidth={1.2} dot={false} isAnimationActive={false} />
        ))}
      </LineChart>
    );
  } else {
    drawing = (
      <AreaChart data={rows} margin={MARGIN}>
        <defs>
          <linearGradient id={gradient_id} x1="0" y1="0" x2="0" y2="1">
            <stop offset="5%" stopColor={chart_colour(0)} stopOpacity={0.35} />
            <stop offset="95%" stopColor={chart_colour(0)} stopOpacity={0} />
          </linearGradient>
        </defs>
        {axes(24, true)}
        <Area type="monotone" dataKey="value" name={MAIN_NAME} stroke={chart_colour(0)} strokeWidth={2} fill={`url(#${gradient_id})`} isAnimationActive={false} />
      </AreaChart>
    );
  }
  return (
    <figure data-slot="chart-block" data-kind={kind} className="my-3 rounded-md border border-line bg-card p-4">
      <figcaption>
        <p className="text-sm font-semibold">{chart.title}</p>
        <ul data-slot="chart-legend" className="mt-1 flex flex-wrap gap-x-4 gap-y-1 text-xs text-fg-secondary">
          {legend_of(chart).map((entry, i) => (
            <li key={i} className="flex items-center gap-1.5">
              <span aria-hidden className="size-2.5 rounded-sm" style={{ background: entry.colour }} />
              {entry.name}
            </li>
          ))}
        </ul>
      </figcaption>
      <div className="mt-3 w-full" style={{ height: CHART_HEIGHT }}>
        <ResponsiveContainer width="100%" height={CHART_HEIGHT}>
          {drawing}
        </ResponsiveContainer>
      </div>
    </figure>
  );
}
