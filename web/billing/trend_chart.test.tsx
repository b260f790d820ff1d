import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { day_label, TrendChart } from "./trend_chart";

const SERIES = [
  { key: "text", label: "文本" },
  { key: "image", label: "图片" },
];

describe("TrendChart", () => {
  it.each([
    ["2026-12-05", "12/05"],
    ["2026-12-31", "12/31"],
    ["2027-01-01", "01/01"],
    ["not a day", "not a day"],
  ])("labels the UTC day %s as %s", (stat_date, label) => {
    expect(day_label(stat_date)).toBe(label);
  });

  it("shows the legend and the unit note when there is data", () => {
    render(<TrendChart title="消费金额" description="按 UTC 日期切日，单位：元" series={SERIES} data={[{ label: "12/05", text: 1, image: 2 }]} has_data unit_note="单位：元" />);
    const legend = document.querySelector("[data-slot=trend-legend]");
    expect(legend?.textContent).toBe("文本图片· 单位：元");
    expect(screen.queryByText("暂无趋势数据")).toBeNull();
  });

  it("shows the note alone without a legend, and the empty state without data", () => {
    const { rerender } = render(
      <TrendChart title="文本" description="按 UTC 日期切日" series={SERIES} data={[]} has_data show_legend={false} unit_note="单位：Token" />,
    );
    expect(document.querySelector("[data-slot=trend-legend]")?.textContent).toBe("单位：Token");
    rerender(<TrendChart title="文本" description="按 UTC 日期切日" series={SERIES} data={[]} has_data={false} unit_note="单位：Token" />);
    expect(screen.getByText("暂无趋势数据")).toBeTruthy();
    expect(screen.getByText("产生用量或成本后按 UTC 日期展示")).toBeTruthy();
    expect(document.querySelector("[data-slot=trend-legend]")).toBeNull();
  });
});
