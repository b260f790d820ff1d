import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";

vi.mock("@/core/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/core/bridge")>()),
  open_external: vi.fn(async () => {}),
}));

import { open_external } from "@/core/bridge";
import { notice_store } from "@/core/notify";
import { MarkdownContent } from "./markdown_content";

beforeEach(() => {
  vi.mocked(open_external).mockClear();
  notice_store.set_state([]);
});

describe("MarkdownContent", () => {
  it("shows raw HTML as text and never creates its elements", () => {
    const { container } = render(<MarkdownContent content={'前文 <img src=x onerror="alert(1)"> 后文\n\n<script>alert(2)</script>'} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("script")).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(container.textContent).toContain("<script>alert(2)</script>");
  });

  it.each([
    ["javascript:alert(1)", ""],
    ["data:text/html,hi", ""],
    ["https://example.com/a", "https://example.com/a"],
    ["mailto:a@b.cn", "mailto:a@b.cn"],
    ["/relative/path", "/relative/path"],
  ])("link address %s becomes %j", (href, expected) => {
    const { container } = render(<MarkdownContent content={`[链接](${href})`} />);
    expect(container.querySelector("a")!.getAttribute("href") ?? "").toBe(expected);
  });

  it("opens links through the shell's opener in a new window", () => {
    render(<MarkdownContent content="见 [官网](https://example.com)" />);
    const link = screen.getByRole("link", { name: "官网" });
    expect(link).toHaveAttribute("target", "_blank");
    expect(link).toHaveAttribute("rel", "noopener noreferrer");
    fireEvent.click(link);
    expect(open_external).toHaveBeenCalledWith("https://example.com");
  });

  it.each([
    ["the shell's refusal", "不支持的操作：opener|open_url", "不支持的操作：opener|open_url"],
    ["a refusal without a text", "", "无法打开系统浏览器，请检查默认浏览器设置"],
  ])("handles %s to open a link and says so", async (_name, refusal, shown) => {
    const unhandled: unknown[] = [];
    const on_unhandled = (reason: unknown) => unhandled.push(reason);
    process.on("unhandledRejection", on_unhandled);
    vi.mocked(open_external).mockRejectedValueOnce(refusal);
    render(<MarkdownContent content="见 [官网](https://example.com)" />);
    fireEvent.click(screen.getByRole("link", { name: "官网" }));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    process.off("unhandledRejection", on_unhandled);
    expect(unhandled).toEqual([]);
    expect(notice_store.get_state().map((notice) => [notice.variant, notice.message])).toEqual([["error", shown]]);
  });

  it.each([
    ["an unsafe address with a description", "![示意图](javascript:alert(1))", "示意图"],
    ["an unsafe address without a description", "![](data:image/svg+xml,<svg>)", ""],
  ])("renders no image for %s", (_name, content, text) => {
    const { container } = render(<MarkdownContent content={content} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("[src]")).toBeNull();
    expect(container.textContent).toBe(text);
  });

  it("keeps an image with a safe address", () => {
    const { container } = render(<MarkdownContent content="![图](https://example.com/a.png)" />);
    expect(container.querySelector("img")).toMatchObject({ src: "https://example.com/a.png", alt: "图" });
  });

  it("renders GitHub tables inside a scrolling box, and fenced code as a block", () => {
    const { container } = render(<MarkdownContent content={"| a | b |\n|---|---|\n| 1 | 2 |\n\n```ts\nconst x = 1;\n```\n\n`inline`"} />);
    expect(container.querySelector("div.overflow-x-auto > table")).not.toBeNull();
    expect(screen.getAllByRole("columnheader").map((cell) => cell.textContent)).toEqual(["a", "b"]);
    const block = container.querySelector("code.language-ts")!;
    expect(block.textContent).toBe("const x = 1;");
    expect(container.querySelector("pre")).toBeNull();
    expect(screen.getByText("inline").tagName).toBe("CODE");
  });
});
