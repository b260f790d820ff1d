import { expect, test, type Page } from "@playwright/test";
import corpus from "./fixtures/xss_corpus.json" with { type: "json" };
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, open_gallery, token_for } from "./helpers";

const MISSING_ASSET = "0f0f0f0f-1111-4222-8333-444444444444";

/** Two images of the demo library, as a signed-in user sees them. */
async function demo_images(token: string): Promise<string[]> {
  const list = await (await fetch(`${API_BASE}/media-assets?kind=image&page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
  return (list.data.items as { id: string }[]).slice(0, 2).map((asset) => asset.id);
}

/** Records what a hostile text could make the page do: dialogs, top-level navigations, requests off this machine. */
function watch_for_escapes(page: Page) {
  const escapes: string[] = [];
  page.on("dialog", (dialog) => {
    escapes.push(`dialog: ${dialog.message()}`);
    void dialog.dismiss();
  });
  page.on("framenavigated", (frame) => {
    if (frame === page.mainFrame() && !frame.url().includes("/__gallery/")) escapes.push(`navigated: ${frame.url()}`);
  });
  page.on("popup", (popup) => escapes.push(`popup: ${popup.url()}`));
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (/^(https?|wss?|ftp):$/.test(url.protocol) && !["127.0.0.1", "localhost", "[::1]"].includes(url.hostname)) {
      escapes.push(`request: ${request.url()}`);
    }
  });
  return escapes;
}

test.describe("message rendering", () => {
  test("draws every kind of chart and previews an article with library images in a sandboxed frame", async ({ page }) => {
    test.setTimeout(60_000);
    const token = await token_for(PHONES.admin);
    const images = await demo_images(token);
    expect(images).toHaveLength(2);
    const thumbnails: string[] = [];
    page.on("request", (request) => {
      if (request.url().includes("/thumbnail")) thumbnails.push(new URL(request.url()).searchParams.get("width") ?? "");
    });
    await open_gallery(page, `#markdown?assets=${images.join(",")}&missing=${MISSING_ASSET}`, { token });
    const reply = page.getByRole("article", { name: "示例回复" });

    const charts = reply.locator('[data-slot="chart-block"]');
    await expect(charts).toHaveCount(5);
    expect(await charts.evaluateAll((all) => all.map((chart) => chart.getAttribute("data-kind")))).toEqual(["area", "line", "line", "bar", "pie"]);
    for (const [index, legend] of [["数值"], ["数值", "知乎"], ["数值", "去年同期"], ["数值", "知乎", "视频号"], ["公众号消息", "朋友圈", "搜一搜", "看一看", "其他"]].entries()) {
      const chart = charts.nth(index);
      await expect(chart.locator("svg.recharts-surface").first()).toBeVisible();
      await expect(chart.locator('[data-slot="chart-legend"] li')).toHaveText(legend);
    }
    // The drawings themselves: an area with its gradient, two lines, three bar series, five slices.
    await expect(charts.nth(0).locator(".recharts-area-area")).toHaveAttribute("fill", /^url\(#chart-fill-/);
    await expect(charts.nth(1).locator(".recharts-line-curve")).toHaveCount(2);
    await expect(charts.nth(3).locator(".recharts-bar-rectangle")).toHaveCount(18);
    await expect(charts.nth(4).locator(".recharts-pie-sector")).toHaveCount(5);
    await expect(reply.getByText("图表渲染失败：不支持的图表类型：radar")).toBeVisible();
    await expect(reply.getByText("原始 HTML 会原样显示：<b>不加粗</b> <img src=x>。", { exact: false })).toBeVisible();

    const preview = reply.locator('[data-slot="article-preview"]');
    await expect(preview.getByText("1 张图片未加载")).toBeVisible();
    const frame = preview.getByTitle("公众号排版预览");
    await expect(frame).toHaveAttribute("sandbox", "");
    const article = page.frameLocator('iframe[title="公众号排版预览"]');
    await expect(article.locator("h2")).toHaveText("夏季新品上市");
    const images_shown = () =>
      article.locator("img").evaluateAll((all) =>
        all.map((img) => ({ data: (img as HTMLImageElement).src.slice(0, 11), wide: (img as HTMLImageElement).naturalWidth > 1 })),
      );
    // Two pictures from the library, and a transparent pixel for the one that is not there.
    await expect.poll(images_shown).toEqual([
      { data: "data:image/", wide: true },
      { data: "data:image/", wide: true },
      { data: "data:image/", wide: false },
    ]);
    expect(await article.locator("img").nth(2).getAttribute("src")).toMatch(/^data:image\/gif;base64,/);
    expect(thumbnails).toEqual(["960", "960", "960"]);
    await preview.scrollIntoViewIfNeeded();
    await expect_no_serious_a11y_violations(page, "long reply with charts and an article preview");

    await preview.getByRole("tab", { name: "源码" }).click();
    await expect(preview.locator("pre")).toContainText(`asset://${images[0]}`);
    await expect_no_serious_a11y_violations(page, "article source tab");
  });

  // Each payload as markdown (streamed in its own pieces or in small ones), as chart
  // titles, labels and series names for each kind of chart, and as the body of an
  // article; one test per form, so each has the whole time budget to itself.
  const in_chart = (text: string, type: string) =>
    "```chart\n" +
    JSON.stringify({
      type,
      title: text,
      data: [{ label: text, value: 1 }, { label: `${text} `, value: 2 }],
      ...(type === "pie" ? {} : { series: [{ name: text, values: [2, 3] }] }),
    }) +
    "\n```";
  const forms: [string, (payload: (typeof corpus.payloads)[number], index: number) => { deltas: string[] }][] = [
    ["markdown", (p) => ({ deltas: p.deltas ?? p.text.match(/[\s\S]{1,7}/g) ?? [] })],
    ["charts", (p, i) => ({ deltas: [in_chart(p.text, ["bar", "line", "area", "pie"][i % 4]!)] })],
    ["article previews", (p) => ({ deltas: ["```html\n<section>", p.text, "</section>\n```"] })],
  ];
  for (const [form, item_of] of forms) {
    test(`runs none of the hostile payloads in ${form}, streamed or whole`, async ({ page }) => {
      test.setTimeout(120_000);
      const escapes = watch_for_escapes(page);
      // An assignment to the sentinel is caught where it happens, so a failure names
      // the document and the code that made it rather than just the value.
      await page.addInitScript(() => {
        const hits: string[] = [];
        Object.defineProperty(window, "__xss", {
          configurable: true,
          get: () => (hits.length > 0 ? hits : undefined),
          set: () => void hits.push(`${location.href}\n${String(new Error().stack)}`),
        });
      });
      await page.route(/^(?!https?:\/\/(127\.0\.0\.1|localhost)[:/])/, (route) => route.abort());
      await open_gallery(page, "#markdown");
      await page.waitForFunction(() => window.__markdown !== undefined);

      await page.evaluate((list) => window.__markdown!.stream(list), corpus.payloads.map(item_of));
      if (form === "charts") await expect(page.locator('[data-slot="chart-block"]').first()).toBeVisible({ timeout: 20_000 });
      if (form === "article previews") {
        expect(await page.locator('[data-slot="article-preview"]').count()).toBe(corpus.payloads.length);
        // Every article in its source tab and back, so both tabs have shown each payload.
        await page.evaluate(async () => {
          const tabs = (name: string) => [...document.querySelectorAll<HTMLButtonElement>('[data-slot="article-preview"] [role="tab"]')].filter((tab) => tab.textContent === name);
          for (const tab of tabs("源码")) tab.click();
          await new Promise((resolve) => requestAnimationFrame(resolve));
          for (const tab of tabs("预览")) tab.click();
          await new Promise((resolve) => requestAnimationFrame(resolve));
        });
      }
      // Give image errors, frame loads and timers their chance to fire.
      await page.waitForLoadState("networkidle");
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));

      expect(escapes).toEqual([]);
      expect(await page.evaluate(() => (window as unknown as { __xss?: unknown }).__xss ?? null)).toBeNull();
      expect(page.url()).toContain("/__gallery/");
      // Every frame is an inline document under every sandbox restriction, which is
      // what keeps script from running inside it. (Asking the frames themselves is
      // not done: after Playwright has evaluated in a few script-less frames, its next
      // evaluation in the page itself can hang.)
      const frames = await page.locator("iframe").evaluateAll((all) => all.map((frame) => ({ sandbox: frame.getAttribute("sandbox"), src: frame.getAttribute("src") })));
      expect(frames.filter((frame) => frame.sandbox !== "" || frame.src !== null)).toEqual([]);
      // Markup typed by the agent stays text in the message itself.
      expect(await page.locator('[data-slot="markdown-content"] script, [data-slot="markdown-content"] [onerror], [data-slot="markdown-content"] a[href^="javascript" i]').count()).toBe(0);
    });
  }
});
