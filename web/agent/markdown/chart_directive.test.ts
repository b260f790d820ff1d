import { describe, expect, it } from "vitest";
import { chart_kind, chart_rows, parse_chart_directive } from "./chart_directive";

const points = [
  { label: "一月", value: 1 },
  { label: "二月", value: 2 },
];
const json = (value: unknown) => JSON.stringify(value);

describe("parse_chart_directive", () => {
  it.each([
    ["not JSON", "{type: bar}", "图表指令不是合法 JSON"],
    ["null", "null", "图表指令必须是 JSON 对象"],
    ["an array", "[]", "图表指令必须是 JSON 对象"],
    ["an unknown type", json({ type: "radar", title: "t", data: points }), "不支持的图表类型：radar"],
    ["no type", json({ title: "t", data: points }), "不支持的图表类型：undefined"],
    ["an empty title", json({ type: "bar", title: "", data: points }), "图表指令缺少必填字段：title"],
    ["bad type before bad title", json({ type: 3, data: [] }), "不支持的图表类型：3"],
    ["empty data", json({ type: "bar", title: "t", data: [] }), "图表指令的 data 必须是非空数组"],
    ["data not an array", json({ type: "bar", title: "t", data: {} }), "图表指令的 data 必须是非空数组"],
    ["a data item that is a number", json({ type: "bar", title: "t", data: [1] }), "data 的每一项必须是 { label, value } 对象"],
    ["an empty label", json({ type: "bar", title: "t", data: [{ label: "", value: 1 }] }), "data 的 label 必须是非空字符串"],
    ["a value as text", json({ type: "bar", title: "t", data: [{ label: "a", value: "1" }] }), "data 的 value 必须是数值"],
    ["series null", json({ type: "bar", title: "t", data: points, series: null }), "图表指令的 series 必须是数组"],
    ["a series item that is a list", json({ type: "bar", title: "t", data: points, series: [[1, 2]] }), "series 的每一项必须是 { name, values } 对象"],
    ["a series without name", json({ type: "bar", title: "t", data: points, series: [{ values: [1, 2] }] }), "series 的 name 必须是非空字符串"],
    ["a series one value short", json({ type: "bar", title: "t", data: points, series: [{ name: "去年", values: [1] }] }), "series「去年」的 values 必须是与 data 等长的数值数组"],
    ["a series with a text value", json({ type: "line", title: "t", data: points, series: [{ name: "去年", values: [1, "2"] }] }), "series「去年」的 values 必须是与 data 等长的数值数组"],
    ["a pie with one point", json({ type: "pie", title: "t", data: [points[0]] }), "饼图至少需要 2 个数据点"],
    ["a pie with one point and empty series", json({ type: "pie", title: "t", data: [points[0]], series: [] }), "饼图只支持单一序列，不能带 series"],
    ["a pie with a negative slice", json({ type: "pie", title: "t", data: [...points, { label: "c", value: -1 }] }), "饼图的数值不能为负"],
  ])("refuses %s", (_name, text, reason) => {
    expect(parse_chart_directive(text)).toEqual({ ok: false, reason });
  });

  it("refuses non-finite values written as huge numbers", () => {
    expect(parse_chart_directive('{"type":"bar","title":"t","data":[{"label":"a","value":1e400}]}')).toEqual({
      ok: false,
      reason: "data 的 value 必须是数值",
    });
  });

  it("keeps the four fields only, and builds one row per point with series values", () => {
    const parsed = parse_chart_directive(
      json({ type: "bar", title: "销量", data: points, series: [{ name: "去年", values: [3, 4], colour: "red" }], extra: 1 }),
    );
    expect(parsed).toEqual({ ok: true, chart: { type: "bar", title: "销量", data: points, series: [{ name: "去年", values: [3, 4] }] } });
    if (!parsed.ok) return;
    expect(chart_rows(parsed.chart)).toEqual([
      { label: "一月", value: 1, series_0: 3 },
      { label: "二月", value: 2, series_0: 4 },
    ]);
  });

  it.each([
    [{ type: "area", series: [{ name: "s", values: [1, 2] }] }, "line"],
    [{ type: "area" }, "area"],
    [{ type: "area", series: [] }, "area"],
    [{ type: "line" }, "line"],
    [{ type: "bar" }, "bar"],
    [{ type: "pie" }, "pie"],
  ])("draws %j as a %s chart", (fields, kind) => {
    const parsed = parse_chart_directive(json({ title: "t", data: points, ...fields }));
    expect(parsed.ok && chart_kind(parsed.chart)).toBe(kind);
  });
});
