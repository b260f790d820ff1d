import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { Button } from "@/core/ui/button";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { ConfirmDialog } from "./confirm_dialog";
import { InlineAlert } from "./inline_alert";

describe("ConfirmDialog", () => {
  function setup(is_pending: boolean) {
    const onOpenChange = vi.fn();
    const onConfirm = vi.fn();
    render(
      <ConfirmDialog
        open
        onOpenChange={onOpenChange}
        title="删除内容"
        description="确定删除「春季新品」吗？"
        is_pending={is_pending}
        onConfirm={onConfirm}
      />,
    );
    return { onOpenChange, onConfirm };
  }

  it("confirms without closing itself, and cancels through onOpenChange(false)", () => {
    const { onOpenChange, onConfirm } = setup(false);
    fireEvent.click(screen.getByRole("button", { name: "确认删除" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onOpenChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(onOpenChange.mock.calls).toEqual([[false], [false]]);
  });

  it("while pending disables both buttons and reads 处理中…", () => {
    setup(true);
    expect(screen.getByRole("button", { name: "取消" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "处理中…" })).toBeDisabled();
  });
});

describe("Tabs", () => {
  const strip = (props: Record<string, unknown>) => (
    <Tabs {...props}>
      <TabsList>
        <TabsTrigger value="a">甲</TabsTrigger>
        <TabsTrigger value="b">乙</TabsTrigger>
      </TabsList>
      <TabsContent value="a">甲内容</TabsContent>
      <TabsContent value="b">乙内容</TabsContent>
    </Tabs>
  );

  it("uncontrolled: renders only the current content and switches on click", () => {
    render(strip({ defaultValue: "a" }));
    expect(screen.getByText("甲内容")).toBeInTheDocument();
    expect(screen.queryByText("乙内容")).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "乙" }));
    expect(screen.getByText("乙内容")).toBeInTheDocument();
    expect(screen.queryByText("甲内容")).toBeNull();
  });

  it("controlled: reports the choice and waits for the owner to change value", () => {
    const onValueChange = vi.fn();
    render(strip({ value: "a", onValueChange }));
    fireEvent.click(screen.getByRole("tab", { name: "乙" }));
    expect(onValueChange).toHaveBeenCalledWith("b");
    expect(screen.getByText("甲内容")).toBeInTheDocument();
  });

  it("a tab part outside a tab set is refused", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<TabsContent value="a">x</TabsContent>)).toThrow("Tabs 子组件必须位于 <Tabs> 内");
    vi.restoreAllMocks();
  });
});

describe("building blocks", () => {
  it("a button does not submit its form unless asked", () => {
    const submit = vi.fn((e: Event) => e.preventDefault());
    render(
      <form onSubmit={(e) => submit(e.nativeEvent)}>
        <Button>普通</Button>
        <Button type="submit">提交</Button>
      </form>,
    );
    fireEvent.click(screen.getByRole("button", { name: "普通" }));
    expect(submit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "提交" }));
    expect(submit).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "普通" })).toHaveAttribute("data-slot", "button");
  });

  it.each([
    ["error", "alert"],
    ["success", "status"],
    ["info", "status"],
  ] as const)("InlineAlert %s has role %s and closes only when asked", (variant, role) => {
    const on_close = vi.fn();
    const { rerender } = render(<InlineAlert variant={variant} message="提示" />);
    expect(screen.getByRole(role)).toHaveTextContent("提示");
    expect(screen.queryByRole("button", { name: "关闭提示" })).toBeNull();
    rerender(<InlineAlert variant={variant} message="提示" on_close={on_close} />);
    fireEvent.click(screen.getByRole("button", { name: "关闭提示" }));
    expect(on_close).toHaveBeenCalledTimes(1);
  });
});
