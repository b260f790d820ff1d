import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Pagination, page_list } from "./pagination";

describe("page_list", () => {
  it.each([
    [1, 1, "1"],
    [3, 7, "1 2 3 4 5 6 7"],
    [1, 10, "1 2 3 4 5 … 10"],
    [3, 10, "1 2 3 4 5 … 10"],
    [5, 10, "1 … 3 4 5 6 7 … 10"],
    [8, 10, "1 … 6 7 8 9 10"],
    [9, 10, "1 … 6 7 8 9 10"],
    [10, 10, "1 … 6 7 8 9 10"],
    [4, 8, "1 2 3 4 5 6 … 8"],
    [5, 8, "1 … 3 4 5 6 7 8"],
    [6, 8, "1 … 4 5 6 7 8"],
    [4, 9, "1 2 3 4 5 6 … 9"],
  ])("page %d of %d → %s", (c, t, expected) => {
    expect(page_list(c, t).map((e) => (e === "gap" ? "…" : String(e))).join(" ")).toBe(expected);
  });
});

function setup(props: { page?: number; page_size?: number; total?: number } = {}) {
  const onChange = vi.fn();
  const onPageSizeChange = vi.fn();
  render(
    <Pagination
      page={props.page ?? 1}
      page_size={props.page_size ?? 20}
      total={props.total ?? 0}
      onChange={onChange}
      onPageSizeChange={onPageSizeChange}
    />,
  );
  return { onChange, onPageSizeChange, field: screen.getByRole("textbox", { name: "跳至页码" }) };
}

describe("Pagination", () => {
  it("with no rows shows a total of 0, one page and both arrows disabled", () => {
    setup({ total: 0 });
    expect(screen.getByText("共 0 条")).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: /^第 \d+ 页$/ })).toHaveLength(1);
    expect(screen.getByRole("button", { name: "上一页" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "下一页" })).toBeDisabled();
  });

  it("marks the current page and moves with the arrows and page buttons", () => {
    const { onChange } = setup({ page: 5, total: 200 });
    expect(screen.getByRole("button", { name: "第 5 页" })).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("button", { name: "第 4 页" })).not.toHaveAttribute("aria-current");
    fireEvent.click(screen.getByRole("button", { name: "上一页" }));
    fireEvent.click(screen.getByRole("button", { name: "下一页" }));
    fireEvent.click(screen.getByRole("button", { name: "第 10 页" }));
    expect(onChange.mock.calls).toEqual([[4], [6], [10]]);
    expect(screen.getByRole("textbox", { name: "跳至页码" })).toHaveAttribute("placeholder", "5");
  });

  it.each([
    ["3.5", null],
    ["abc", null],
    ["   ", null],
    ["999", 12],
    ["0", 1],
    [" 7 ", 7],
    ["4", null], // the current page
  ])("go-to field: %j on a 12-page list at page 4 → %s", (typed, expected) => {
    const { onChange, field } = setup({ page: 4, total: 240 });
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange.mock.calls).toEqual(expected === null ? [] : [[expected]]);
    expect(field).toHaveValue("");
  });

  it("go-to field also acts when it loses focus", () => {
    const { onChange, field } = setup({ page: 1, total: 100 });
    fireEvent.change(field, { target: { value: "3" } });
    fireEvent.blur(field);
    expect(onChange).toHaveBeenCalledWith(3);
  });

  it.each([
    [3, [[50]], [[1]]],
    [1, [[50]], []],
  ])("choosing a page size on page %d", async (page, size_calls, page_calls) => {
    const { onChange, onPageSizeChange } = setup({ page, total: 500 });
    const user = userEvent.setup();
    await user.click(screen.getByRole("combobox", { name: "每页条数" }));
    await user.click(await screen.findByRole("option", { name: "50" }));
    expect(onPageSizeChange.mock.calls).toEqual(size_calls);
    expect(onChange.mock.calls).toEqual(page_calls);
  });
});
