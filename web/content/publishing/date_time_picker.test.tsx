import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { DateTimePicker } from "./date_time_picker";

function Field({ initial, seen }: { initial: string; seen: string[] }) {
  const [value, set_value] = useState(initial);
  return (
    <DateTimePicker
      label="排期时间"
      value={value}
      onChange={(next) => {
        seen.push(next);
        set_value(next);
      }}
    />
  );
}

const field = () => screen.getByRole("button", { name: /^排期时间：/ });
// By label rather than role: role queries over the whole grid are slow in jsdom.
const day = (name: string) => screen.getByLabelText(name, { selector: "button" });

beforeEach(() => {
  process.env.TZ = "Asia/Shanghai";
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 11, 16, 23, 20));
});
afterEach(() => vi.useRealTimers());

describe("the date-time picker", { timeout: 30_000 }, () => {
  it("starts an hour from now, keeps past days out of reach and sets the chosen time", () => {
    const seen: string[] = [];
    render(<Field initial="" seen={seen} />);
    expect(field()).toHaveTextContent("选择日期时间");
    fireEvent.click(field());
    // 23:20 plus an hour is tomorrow.
    expect(screen.getByText("2026年12月")).toBeInTheDocument();
    expect(day("2026年12月17日")).toHaveAttribute("aria-pressed", "true");
    expect(day("2026年12月15日")).toBeDisabled();
    expect(day("2026年12月16日")).toBeEnabled();
    expect(screen.getByRole("combobox", { name: "排期时间（小时）" })).toHaveTextContent("00");
    expect(screen.getByRole("combobox", { name: "排期时间（分钟）" })).toHaveTextContent("20");

    fireEvent.click(screen.getByRole("button", { name: "下一个月" }));
    expect(screen.getByText("2027年1月")).toBeInTheDocument();
    fireEvent.click(day("2027年1月4日"));
    fireEvent.click(screen.getByRole("button", { name: "上一个月" }));
    fireEvent.click(screen.getByRole("button", { name: "上一个月" }));
    expect(screen.getByText("2026年11月")).toBeInTheDocument();
    expect(day("2026年11月30日")).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "确定" }));
    expect(seen).toEqual(["2027-01-04T00:20"]);
    expect(field()).toHaveTextContent("2027-01-04 00:20");
  });

  it.each([
    ["取消", []],
    ["清除", [""]],
  ])("%s leaves the value as it was or empties it", (button, expected) => {
    const seen: string[] = [];
    render(<Field initial="2027-02-03T08:45" seen={seen} />);
    expect(field()).toHaveTextContent("2027-02-03 08:45");
    fireEvent.click(field());
    expect(screen.getByText("2027年2月")).toBeInTheDocument();
    expect(day("2027年2月3日")).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(day("2027年2月9日"));
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(seen).toEqual(expected);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes unchanged on Escape", () => {
    const seen: string[] = [];
    render(<Field initial="" seen={seen} />);
    fireEvent.click(field());
    fireEvent.keyDown(screen.getByRole("dialog", { name: "排期时间" }), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(seen).toEqual([]);
  });
});
