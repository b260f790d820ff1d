import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { DateRangePicker } from "./date_range_picker";
import { preset_range, type DateRange } from "./date_range";

// 17:30 UTC on the 16th is the 17th in Shanghai; the picker's today is the UTC day.
const NOW = new Date("2026-12-16T17:30:00.000Z");

function Field({ initial, seen }: { initial: DateRange; seen: DateRange[] }) {
  const [value, set_value] = useState(initial);
  return (
    <DateRangePicker
      now={NOW}
      value={value}
      onChange={(next) => {
        seen.push(next);
        set_value(next);
      }}
    />
  );
}

const trigger = () => screen.getByRole("button", { name: /^时间维度/ });
// By label rather than role: role queries over two month grids are slow in jsdom.
const day = (name: string) => screen.getByLabelText(name, { selector: "button" });
const popup = () => screen.queryByRole("dialog", { name: "时间维度" });
const preset = (name: string) => screen.getByRole("button", { name });

describe("the date range picker", { timeout: 30_000 }, () => {
  it("shows the window on its button and opens on the range's months with future days disabled", () => {
    render(<Field initial={preset_range("last30", NOW)} seen={[]} />);
    expect(trigger()).toHaveTextContent("时间维度近 30 天11/17 - 12/16");
    fireEvent.click(trigger());
    expect(popup()).toBeInTheDocument();
    expect(screen.getByText("2026年11月")).toBeInTheDocument();
    expect(screen.getByText("2026年12月")).toBeInTheDocument();
    expect(preset("近 30 天")).toHaveAttribute("aria-pressed", "true");
    expect(preset("近 7 天")).toHaveAttribute("aria-pressed", "false");
    expect(day("2026年11月17日")).toHaveAttribute("aria-pressed", "true");
    expect(day("2026年12月16日")).toHaveAttribute("aria-pressed", "true");
    expect(day("2026年12月1日")).toHaveAttribute("data-in-range");
    expect(day("2026年11月16日")).not.toHaveAttribute("data-in-range");
    expect(day("2026年12月16日")).toBeEnabled();
    // Shanghai's today is not yet a day in UTC.
    expect(day("2026年12月17日")).toBeDisabled();
    expect(day("2026年12月31日")).toBeDisabled();
  });

  it("applies a preset at once and closes", () => {
    const seen: DateRange[] = [];
    render(<Field initial={preset_range("last30", NOW)} seen={seen} />);
    fireEvent.click(trigger());
    fireEvent.click(preset("上月"));
    expect(seen).toEqual([preset_range("last_month", NOW)]);
    expect(popup()).toBeNull();
    expect(trigger()).toHaveTextContent("上月11/01 - 11/30");
  });

  it("takes two clicked days as a custom range, earlier first, whatever the click order", () => {
    const seen: DateRange[] = [];
    render(<Field initial={preset_range("last7", NOW)} seen={seen} />);
    fireEvent.click(trigger());
    // Both ends are set: the first click starts a new range and leaves the pop-up open.
    fireEvent.click(day("2026年12月12日"));
    expect(seen).toEqual([]);
    expect(screen.getByText("请选择结束日期")).toBeInTheDocument();
    expect(preset("自定义")).toHaveAttribute("aria-pressed", "true");
    expect(day("2026年12月16日")).toHaveAttribute("aria-pressed", "false");
    fireEvent.click(screen.getByRole("button", { name: "上一个月" }));
    expect(screen.getByText("2026年11月")).toBeInTheDocument();
    fireEvent.click(day("2026年11月3日"));
    expect(seen).toEqual([{ start: "2026-11-03T00:00:00.000Z", end: "2026-12-12T23:59:59.999Z", preset: "custom" }]);
    expect(popup()).toBeNull();
    expect(trigger()).toHaveTextContent("自定义11/03 - 12/12");
  });

  it("after 自定义 keeps the start and completes the range with the next day", () => {
    const seen: DateRange[] = [];
    render(<Field initial={preset_range("this_month", NOW)} seen={seen} />);
    fireEvent.click(trigger());
    // One month: that month and the next.
    expect(screen.getByText("2026年12月")).toBeInTheDocument();
    expect(screen.getByText("2027年1月")).toBeInTheDocument();
    fireEvent.click(preset("自定义"));
    expect(seen).toEqual([]);
    expect(day("2026年12月1日")).toHaveAttribute("aria-pressed", "true");
    expect(day("2026年12月16日")).toHaveAttribute("aria-pressed", "false");
    fireEvent.click(day("2026年12月9日"));
    expect(seen).toEqual([{ start: "2026-12-01T00:00:00.000Z", end: "2026-12-09T23:59:59.999Z", preset: "custom" }]);
  });

  it("moves both months with the month buttons", () => {
    render(<Field initial={preset_range("today", NOW)} seen={[]} />);
    fireEvent.click(trigger());
    fireEvent.click(screen.getByRole("button", { name: "下一个月" }));
    expect(screen.getByText("2027年1月")).toBeInTheDocument();
    expect(screen.getByText("2027年2月")).toBeInTheDocument();
    expect(screen.queryByText("2026年12月")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "上一个月" }));
    fireEvent.click(screen.getByRole("button", { name: "上一个月" }));
    expect(screen.getByText("2026年11月")).toBeInTheDocument();
    expect(screen.getByText("2026年12月")).toBeInTheDocument();
  });

  it("closes on Escape half way through a custom range and keeps the old range", () => {
    const seen: DateRange[] = [];
    const initial = preset_range("last7", NOW);
    render(<Field initial={initial} seen={seen} />);
    fireEvent.click(trigger());
    fireEvent.click(day("2026年12月2日"));
    fireEvent.keyDown(popup() as HTMLElement, { key: "Escape" });
    expect(popup()).toBeNull();
    expect(seen).toEqual([]);
    expect(trigger()).toHaveTextContent("近 7 天12/10 - 12/16");
    // Opening again starts from the range in force, not the abandoned click.
    fireEvent.click(trigger());
    expect(day("2026年12月10日")).toHaveAttribute("aria-pressed", "true");
    expect(day("2026年12月2日")).toHaveAttribute("aria-pressed", "false");
  });

  it("closes on a press outside without changing the range", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const seen: DateRange[] = [];
    render(
      <div>
        <p>页面其他位置</p>
        <Field initial={preset_range("yesterday", NOW)} seen={seen} />
      </div>,
    );
    fireEvent.click(trigger());
    fireEvent.click(preset("自定义"));
    // The pop-up listens for outside presses from the next task on.
    act(() => vi.runAllTimers());
    const outside = screen.getByText("页面其他位置");
    fireEvent.pointerDown(outside);
    fireEvent.click(outside);
    // The close is settled in a microtask after the click.
    await act(async () => {});
    expect(popup()).toBeNull();
    expect(seen).toEqual([]);
    expect(trigger()).toHaveTextContent("昨天12/15 - 12/15");
  });
});

afterEach(() => vi.useRealTimers());
