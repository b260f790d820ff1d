import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";

vi.mock("@/core/bridge", () => ({ open_external: vi.fn(async () => {}) }));

import { open_external } from "@/core/bridge";
import { MarkdownContent } from "./markdown_content";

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
