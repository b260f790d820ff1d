import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import corpus from "@/e2e/fixtures/xss_corpus.json";

vi.mock("@/agent/media/media_api", () => ({ fetch_asset_thumbnail: vi.fn() }));

import { fetch_asset_thumbnail } from "@/agent/media/media_api";
import { MarkdownContent } from "../markdown_content";
import { article_frame_document, sanitize_article_html, TRANSPARENT_PIXEL } from "./article";

const A = "0b9c4a3e-1f2d-4c5b-8a7e-6d5c4b3a2f10";
const B = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

beforeEach(() => {
  vi.mocked(fetch_asset_thumbnail).mockReset();
});

describe("sanitize_article_html", () => {
  it.each([
    ["removes script elements with their content, any case, space before >", "<p>a</p><SCRIPT type=x>bad()</script ><p>b</p><script>x</script\n>", "<p>a</p><p>b</p>"],
    ["removes style elements", "<style>p{color:red}</style><Style media=x>\n</STYLE><p>a</p>", "<p>a</p>"],
    ["removes embedding tags, the tag alone", '<iframe src="x">内</iframe><OBJECT data=y></object><embed src=z><link rel=x><meta charset=utf-8>', "内</iframe></object>"],
    ["removes event attributes in every quoting", `<img src="a.png" onerror="x()" OnLoad='y()' onclick = z><p onmouseover="w">t</p>`, '<img src="a.png"><p>t</p>'],
    ["removes javascript: anywhere", '<a href="JavaScript:go()">x</a> javascript:', '<a href="go()">x</a> '],
    ["removes again after a removal that would splice a new match", "<scr<script>x</script>ipt>bad()</script><a href=\"javajavascript:script:x\">", '<a href="x">'],
    ["keeps a section as it is", '<section style="margin:0 auto"><p><img src="asset://x"></p></section>', '<section style="margin:0 auto"><p><img src="asset://x"></p></section>'],
  ])("%s", (_name, html, expected) => {
    expect(sanitize_article_html(html)).toBe(expected);
  });

  it("leaves nothing of its kinds in any corpus payload", () => {
    for (const { id, text } of corpus.payloads) {
      const clean = sanitize_article_html(text);
      expect(clean, id).not.toMatch(/javascript:/i);
      expect(clean, id).not.toMatch(/\son[a-z]+\s*=/i);
      expect(clean, id).not.toMatch(/<(iframe|object|embed|link|meta)\b/i);
      expect(clean, id).not.toMatch(/<script\b[^>]*>[\s\S]*?<\/script\s*>/i);
      expect(clean, id).not.toMatch(/<style\b[^>]*>[\s\S]*?<\/style\s*>/i);
      // A second pass finds nothing left to take away.
      expect(sanitize_article_html(clean), id).toBe(clean);
    }
  });
});

function frame_document(): string {
  return screen.getByTitle("公众号排版预览").getAttribute("srcdoc") ?? "";
}

describe("the article preview", () => {
  const article = `<section><p>正文</p><img src="asset://${A}"><img src="asset://${B}"><img src="asset://${A}" onerror="x()"><script>bad()</script><a href="javascript:go()">链</a></section>`;

  it("fetches each asset once at 960 wide, inlines it everywhere, and counts the failure", async () => {
    vi.mocked(fetch_asset_thumbnail).mockImplementation(async (id) => {
      if (id === B) throw new Error("缩略图不存在");
      return new Blob(["png"], { type: "image/png" });
    });
    render(<MarkdownContent content={"```html\n" + article + "\n```"} />);
    expect(screen.getByRole("status")).toHaveTextContent("加载正文图片…");
    expect(await screen.findByText("1 张图片未加载")).toBeInTheDocument();
    expect(screen.queryByRole("status")).toBeNull();
    expect(vi.mocked(fetch_asset_thumbnail).mock.calls.map(([id, , width]) => [id, width])).toEqual([
      [A, 960],
      [B, 960],
    ]);
    const frame = screen.getByTitle("公众号排版预览");
    expect(frame.getAttribute("sandbox")).toBe("");
    const doc = frame_document();
    expect(doc.match(/data:image\/png;base64,cG5n/g)).toHaveLength(2);
    expect(doc).toContain(`src="${TRANSPARENT_PIXEL}"`);
    expect(doc).not.toContain("asset://");
    expect(doc).not.toMatch(/onerror|<script|javascript:/i);
    expect(doc.startsWith(article_frame_document("").slice(0, -"</body></html>".length))).toBe(true);
    // The source tab shows the text as received.
    fireEvent.click(screen.getByRole("tab", { name: "源码" }));
    expect(screen.getByText(/<script>bad\(\)<\/script>/)).toHaveTextContent(article);
    expect(screen.getByText(/onerror="x\(\)"/)).toBeInTheDocument();
  });

  it("drops the images of a text that has since changed", async () => {
    const answers: ((blob: Blob) => void)[] = [];
    vi.mocked(fetch_asset_thumbnail).mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    const first = `<section><img src="asset://${A}"></section>`;
    const second = `<section><p>新</p><img src="asset://${B}"></section>`;
    const view = render(<MarkdownContent content={"`" + first + "`"} />);
    view.rerender(<MarkdownContent content={"`" + second + "`"} />);
    await act(async () => {
      answers[1]!(new Blob(["new"], { type: "image/png" }));
      answers[0]!(new Blob(["old"], { type: "image/png" }));
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    await vi.waitFor(() => expect(frame_document()).toContain("data:image/png;base64,bmV3"));
    expect(frame_document()).not.toContain("b2xk");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("fetches the images once while the reply around the article keeps streaming", async () => {
    vi.mocked(fetch_asset_thumbnail).mockResolvedValue(new Blob(["png"], { type: "image/png" }));
    const reply = `前文\n\n\`\`\`html\n<section><img src="asset://${A}"><img src="asset://${B}"></section>\n\`\`\`\n\n后文一\n\n后文二\n\n## 小结\n\n完。`;
    const view = render(<MarkdownContent content="" is_streaming />);
    for (let end = 1; end <= reply.length; end += 3) {
      view.rerender(<MarkdownContent content={reply.slice(0, end)} is_streaming />);
      await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    }
    view.rerender(<MarkdownContent content={reply} />);
    await vi.waitFor(() => expect(frame_document()).toContain("data:image/png;base64,cG5n"));
    expect(vi.mocked(fetch_asset_thumbnail).mock.calls.map(([id]) => id)).toEqual([A, B]);
  });

  it("needs no fetch without asset references", () => {
    render(<MarkdownContent content={"```html\n<section class=\"a\"><p>无图</p></section>\n```"} />);
    expect(fetch_asset_thumbnail).not.toHaveBeenCalled();
    expect(screen.queryByRole("status")).toBeNull();
    expect(frame_document()).toContain("<p>无图</p>");
  });
});
