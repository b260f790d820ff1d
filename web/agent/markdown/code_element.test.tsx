import { describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";

vi.mock("@/agent/media/media_api", () => ({ fetch_asset_thumbnail: vi.fn(() => new Promise(() => {})) }));

import { MarkdownContent } from "../markdown_content";

const CHART = '{"type":"bar","title":"销量","data":[{"label":"一月","value":3},{"label":"二月","value":5}]}';
const SECTION = '<section style="padding:8px" data-x="1"><p>正文</p></section>';

function shown(content: string) {
  const { container } = render(<MarkdownContent content={content} />);
  const code = container.querySelector("code");
  return {
    container,
    chart: container.querySelector('[data-slot="chart-block"], [data-slot="chart-loading"]'),
    chart_error: container.querySelector('[data-slot="chart-error"]')?.firstElementChild?.textContent ?? null,
    preview: container.querySelector('[data-slot="article-preview"]'),
    block: code?.classList.contains("block") ? code.className.split(" ").filter((name) => name.startsWith("language-")) : null,
    inline: code !== null && !code.classList.contains("block") && !container.querySelector('[data-slot="chart-error"]'),
  };
}

describe("code element dispatch", () => {
  it("draws a valid chart directive and explains an invalid one above its source", () => {
    expect(shown("```chart\n" + CHART + "\n```").chart).not.toBeNull();
    const invalid = shown("```chart\n{\"type\":\"radar\"}\n```");
    expect(invalid.chart).toBeNull();
    expect(invalid.chart_error).toBe("图表渲染失败：不支持的图表类型：radar");
    expect(invalid.container.querySelector('[data-slot="chart-error"] code')!.textContent).toBe('{"type":"radar"}');
  });

  it.each([
    ["an html block holding a section", "```html\n" + SECTION + "\n```", "preview"],
    ["an upper-case section tag across a line break", "```html\n<SECTION\nclass=a>x</Section>\n```", "preview"],
    ["inline code holding a section", "看 `" + SECTION + "` 这段", "preview"],
    ["a fenced block without language holding a section", "```\n" + SECTION + "\n```", "preview"],
    ["the same section in an xml block", "```xml\n" + SECTION + "\n```", "block"],
    ["a section without its closing tag", "```html\n<section><p>x</p>\n```", "block"],
    ["a sections tag, not a section", "```html\n<sections>x</section>\n```", "block"],
    ["a fenced block of a language", "```ts\nconst a = 1;\n```", "block"],
    ["a fenced block without language", "```\nplain\n```", "inline"],
    ["inline code", "`x`", "inline"],
  ])("shows %s as %s", (_name, content, kind) => {
    const result = shown(content);
    expect(result.preview !== null ? "preview" : result.block !== null ? "block" : result.inline ? "inline" : "other").toBe(kind);
  });

  it("keeps the language class on a code block and drops the one trailing line feed", () => {
    const { container } = render(<MarkdownContent content={"```python\nprint(1)\n\n```"} />);
    const code = container.querySelector("code")!;
    expect(code).toHaveClass("language-python", "overflow-x-auto");
    expect(code.textContent).toBe("print(1)\n");
  });
});
