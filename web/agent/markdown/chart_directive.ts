// The chart directive: a fenced block of language `chart` holding a small JSON
// description. The agent writes it, so every field is checked before drawing.

export type ChartType = "area" | "line" | "bar" | "pie";
export type ChartPoint = { label: string; value: number };
export type ChartSeries = { name: string; values: number[] };
export type ChartDirective = { type: ChartType; title: string; data: ChartPoint[]; series?: ChartSeries[] };

export type ChartParseResult = { ok: true; chart: ChartDirective } | { ok: false; reason: string };

const CHART_TYPES: readonly string[] = ["area", "line", "bar", "pie"];

function is_object(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function is_finite_number(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function is_non_empty_string(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** Checks in a fixed order; the first failure is the reason shown to the user. */
export function parse_chart_directive(text: string): ChartParseResult {
  const fail = (reason: string): ChartParseResult => ({ ok: false, reason });
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fail("图表指令不是合法 JSON");
  }
  if (!is_object(value)) return fail("图表指令必须是 JSON 对象");
  const { type, title, data, series } = value;
  if (typeof type !== "string" || !CHART_TYPES.includes(type)) return fail(`不支持的图表类型：${String(type)}`);
  if (!is_non_empty_string(title)) return fail("图表指令缺少必填字段：title");
  if (!Array.isArray(data) || data.length === 0) return fail("图表指令的 data 必须是非空数组");
  const points: ChartPoint[] = [];
  for (const item of data) {
    if (!is_object(item)) return fail("data 的每一项必须是 { label, value } 对象");
    if (!is_non_empty_string(item.label)) return fail("data 的 label 必须是非空字符串");
    if (!is_finite_number(item.value)) return fail("data 的 value 必须是数值");
    points.push({ label: item.label, value: item.value });
  }
  const has_series = "series" in value;
  let checked_series: ChartSeries[] | undefined;
  if (has_series) {
    if (!Array.isArray(series)) return fail("图表指令的 series 必须是数组");
    checked_series = [];
    for (const item of series) {
      if (!is_object(item)) return fail("series 的每一项必须是 { name, values } 对象");
      if (!is_non_empty_string(item.name)) return fail("series 的 name 必须是非空字符串");
      const values = item.values;
      if (!Array.isArray(values) || values.length !== points.length || !values.every(is_finite_number)) {
        return fail(`series「${item.name}」的 values 必须是与 data 等长的数值数组`);
      }
      checked_series.push({ name: item.name, values: [...values] });
    }
  }
  if (type === "pie") {
    if (has_series) return fail("饼图只支持单一序列，不能带 series");
    if (points.length < 2) return fail("饼图至少需要 2 个数据点");
    if (points.some((point) => point.value < 0)) return fail("饼图的数值不能为负");
  }
  const chart: ChartDirective = { type: type as ChartType, title, data: points };
  if (checked_series) chart.series = checked_series;
  return { ok: true, chart };
}

/** One row per data point: its label, its value, and series i's value under "series_{i}". */
export type ChartRow = { label: string; value: number } & Record<`series_${number}`, number>;

export function chart_rows(chart: ChartDirective): ChartRow[] {
  return chart.data.map((point, index) => {
    const row = { label: point.label, value: point.value } as ChartRow;
    chart.series?.forEach((series, i) => {
      row[`series_${i}`] = series.values[index]!;
    });
    return row;
  });
}

/** Colour k of the theme's five chart colours, for any index k. */
export function chart_colour(index: number): string {
  return `var(--chart-${(index % 5) + 1})`;
}

/** What is drawn for a directive: an area with series reads better as lines. */
export function chart_kind(chart: ChartDirective): "pie" | "bar" | "line" | "area" {
  if (chart.type === "area") return chart.series && chart.series.length > 0 ? "line" : "area";
  return chart.type;
}
