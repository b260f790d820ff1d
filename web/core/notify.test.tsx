import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { NoticeHost } from "./notice_host";
import { notice_store, notify } from "./notify";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "./ui/dialog";

beforeEach(() => {
  vi.useFakeTimers();
  notice_store.set_state([]);
});
afterEach(() => {
  vi.useRealTimers();
});

const shown = () => notice_store.get_state().map((n) => n.message);

describe("notify", () => {
  it("keeps each variant for its own display time", () => {
    notify.success("保存成功");
    notify.error("保存失败");
    notify.info("请稍候");
    expect(shown()).toEqual(["保存成功", "保存失败", "请稍候"]);

    vi.advanceTimersByTime(2999);
    expect(shown()).toEqual(["保存成功", "保存失败", "请稍候"]);
    vi.advanceTimersByTime(1);
    expect(shown()).toEqual(["保存失败", "请稍候"]);
    vi.advanceTimersByTime(1000);
    expect(shown()).toEqual(["保存失败"]);
    vi.advanceTimersByTime(1999);
    expect(shown()).toEqual(["保存失败"]);
    vi.advanceTimersByTime(1);
    expect(shown()).toEqual([]);
  });

  it("returns distinct ids and neither merges nor limits equal messages", () => {
    const ids = Array.from({ length: 12 }, () => notify.info("同一条"));
    expect(new Set(ids).size).toBe(12);
    expect(notice_store.get_state()).toHaveLength(12);
  });

  it("a notice closed by hand leaves the others alone when its timer fires", () => {
    const first = notify.success("一");
    notify.success("二");
    notify.dismiss(first);
    expect(shown()).toEqual(["二"]);
    notify.dismiss("no-such-id");
    expect(shown()).toEqual(["二"]);
    vi.advanceTimersByTime(3000);
    expect(shown()).toEqual([]);
  });
});

describe("NoticeHost", () => {
  it("stacks notices top-down in the order shown and closes one with its button", () => {
    render(
      <NoticeHost>
        <p>应用</p>
      </NoticeHost>,
    );
    expect(screen.getByText("应用")).toBeInTheDocument();
    act(() => {
      notify.success("第一条");
      notify.error("第二条");
      notify.info("第三条");
    });
    const cards = screen.getAllByRole("status");
    expect(cards.map((c) => c.textContent)).toEqual(["第一条", "第二条", "第三条"]);
    expect(cards[1]).toHaveAttribute("data-variant", "error");
    // The layer hangs off the body, not inside the application's tree.
    expect(cards[0].closest("[data-slot=notice-host]")?.parentElement).toBe(document.body);

    fireEvent.click(within(cards[1]).getByRole("button", { name: "关闭提示" }));
    expect(screen.getAllByRole("status").map((c) => c.textContent)).toEqual(["第一条", "第三条"]);

    act(() => vi.advanceTimersByTime(6000));
    expect(screen.queryAllByRole("status")).toHaveLength(0);
  });

  it("stays reachable while a modal dialog hides the rest of the page", () => {
    render(
      <NoticeHost>
        <Dialog open>
          <DialogContent>
            <DialogTitle>对话框</DialogTitle>
            <DialogDescription>说明</DialogDescription>
          </DialogContent>
        </Dialog>
      </NoticeHost>,
    );
    act(() => {
      notify.error("验证码错误");
    });
    expect(screen.getByRole("status")).toHaveTextContent("验证码错误");
  });
});
