import { describe, expect, it, vi } from "vitest";
import fc from "fast-check";
import { render } from "@testing-library/react";

vi.mock("@/agent/media/media_api", () => ({
  fetch_asset_thumbnail: vi.fn(() => new Promise(() => {})),
}));

import { MarkdownContent } from "../markdown_content";
import { GrowingText } from "./growing_text";
import { split_streaming_markdown } from "./split";

function one_shot(content: string): string {
  const { container, unmount } = render(<MarkdownContent content={content} />);
  const html = container.innerHTML;
  unmount();
  return html;
}

/** The markdown part of a view, without the pending text and the cursor. */
function markdown_part(container: HTMLElement): string {
  const root = container.firstElementChild!.cloneNode(true) as HTMLElement;
  root.querySelector('[data-slot="markdown-pending"]')?.remove();
  root.querySelector('[data-slot="streaming-cursor"]')?.remove();
  return root.outerHTML;
}

// Texts where a naive cut between blocks would change how earlier text reads.
const TRICKY: Record<string, string> = {
  "paragraph then setext underline": "第一段\n\n标题行\n===\n\n正文\n---\n",
  "hash that turns out not to be a heading": "段落\n#不是标题\n\n# 是标题\n后文",
  "loose list across blank lines": "- 一\n\n- 二\n\n  续行\n\n- 三\n\n后文\n",
  "ordered list that resumes": "1. 甲\n2. 乙\n\n3. 丙\n\n段落",
  "block quote with lazy line": "> 引用\n懒惰续行\n\n> 另一段引用\n\n正文",
  "indented code across a blank line": "段落\n\n    代码一\n\n    代码二\n\n段落",
  "fences of both kinds": "前文\n\n````md\n```\n内层\n```\n````\n\n~~~\n```\n~~~\n\n```js\nlet a = 1;\n```\n后文",
  "fence with a longer closing run": "```\nx\n`````\n\n段落",
  "table with rows then a paragraph": "| 名称 | 数量 |\n|---|---:|\n| 甲 | 1 |\n| 乙 | 2 |\n\n表后段落\n| 不是表 |",
  "table interrupting a paragraph": "段落\n| a | b |\n| - | - |\n| 1 | 2 |\n\n尾",
  "link reference defined after use": "见 [官网][site] 与 [^1]。\n\n中间段落\n\n[site]: https://example.com\n[^1]: 脚注内容\n",
  "html block that spans blank lines": "段落\n\n<!--\n\n注释里的段落\n\n-->\n\n<div>\n\n块\n\n</div>\n尾",
  "headings, rules and emphasis": "# 一\n## 二\n### 三\n#### 四\n\n***\n\n**粗** 与 *斜* 与 ~~删~~\n\n- [ ] 待办\n- [x] 完成",
  "chart and article fences": '说明\n\n```chart\n{"type":"bar","title":"销量","data":[{"label":"一月","value":3}]}\n```\n\n```html\n<section><p>正文</p></section>\n```\n\n结束',
  "trailing spaces and hard breaks": "行一  \n行二\\\n行三\n\n\n\n行四",
};

/** The text cut into deltas at random places. */
const splits_of = (text: string) =>
  fc.uniqueArray(fc.integer({ min: 1, max: Math.max(1, text.length - 1) }), { maxLength: Math.min(14, text.length) }).map((cuts) => {
    const points = [0, ...cuts.sort((a, b) => a - b), text.length];
    return points.slice(1).map((end, i) => text.slice(points[i], end));
  });

describe("streaming MarkdownContent", () => {
  // Two ways in: the growing text as a string, and (as a live answer does) also as
  // the deltas it grew by, where only the text's end is read.
  it.each(Object.entries(TRICKY).flatMap(([name, text]) => [[name, "string", text], [name, "deltas", text]] as const))(
    "ends with the one-shot page after any delta split: %s, fed as %s",
    (_name, way, text) => {
      const final_html = one_shot(text);
      fc.assert(
        fc.property(splits_of(text), (deltas) => {
          let shown = "";
          let growing = GrowingText.EMPTY;
          const view_of = (is_streaming: boolean) =>
            way === "deltas" ? (
              <MarkdownContent content={shown} growing={growing} is_streaming={is_streaming} />
            ) : (
              <MarkdownContent content={shown} is_streaming={is_streaming} />
            );
          const view = render(view_of(true));
          for (const delta of deltas) {
            shown += delta;
            growing = growing.append(delta);
            view.rerender(view_of(true));
            // While streaming, the markdown part is the one-shot page of the renderable prefix.
            const renderable = split_streaming_markdown(shown).renderable;
            const expected = document.createElement("div");
            expected.innerHTML = one_shot(renderable);
            expect(markdown_part(view.container)).toBe(expected.firstElementChild!.outerHTML);
            expect(view.container.querySelector('[data-slot="markdown-pending"]')?.textContent ?? "").toBe(
              split_streaming_markdown(shown).pending,
            );
          }
          view.rerender(view_of(false));
          expect(view.container.innerHTML).toBe(final_html);
          view.unmount();
        }),
        { numRuns: 6 },
      );
    },
    60_000,
  );

  it("shows an unfinished fence as pending plain text after the rendered paragraph, with a cursor", () => {
    const view = render(<MarkdownContent content={'先看数据：\n\n```chart\n{"type":"pie",'} is_streaming />);
    expect(view.container.querySelector("p")!.textContent).toBe("先看数据：");
    const pending = view.container.querySelector('[data-slot="markdown-pending"]')!;
    expect(pending.textContent).toBe('```chart\n{"type":"pie",');
    expect(view.container.querySelector('[data-slot="streaming-cursor"]')).not.toBeNull();
    expect(view.container.querySelector('[data-slot="chart-error"]')).toBeNull();
    view.rerender(
      <MarkdownContent content={'先看数据：\n\n```chart\n{"type":"pie","title":"占比","data":[{"label":"甲","value":1}]}\n```'} is_streaming />,
    );
    expect(view.container.querySelector('[data-slot="markdown-pending"]')).toBeNull();
    expect(view.container.querySelector('[data-slot="chart-error"]')!.textContent).toContain("饼图至少需要 2 个数据点");
    view.rerender(<MarkdownContent content="完成" />);
    expect(view.container.querySelector('[data-slot="streaming-cursor"]')).toBeNull();
  });
});
