import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test, type Locator, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, open_gallery, token_for } from "./helpers";

const here = path.dirname(fileURLToPath(import.meta.url));

async function open_state(page: Page, state: string, extra = "", options: { token?: string } = {}): Promise<void> {
  await open_gallery(page, `#conversation?state=${state}${extra}`, options);
  await expect(page.getByTestId("scroller").or(page.getByTestId("bench-scroller"))).toBeVisible();
}

const live_turn = (page: Page) => page.locator("[data-slot=live-turn]");
const submitted = (page: Page) => page.getByTestId("submitted");
const summary_header = (scope: Locator) => scope.getByRole("button", { name: /^工具调用/ });

test.describe("conversation view", () => {
  test("history: user bubbles, tool summaries that open row by row, a signed colleague answer", async ({ page }) => {
    await open_state(page, "history");
    const first_user = page.locator("[data-message-id=h-u1]");
    await expect(first_user.locator("[data-slot=user-bubble]")).toHaveText("分析本月各渠道的点击率与留资率\n重点看公众号");
    await expect(first_user.getByText("数据分析", { exact: true })).toBeVisible();
    // The bubble keeps to 86 % of the column, aligned right.
    const column = await page.locator("[data-slot=conversation]").boundingBox();
    const bubble = await page.locator("[data-message-id=h-u2] [data-slot=user-bubble]").boundingBox();
    expect(bubble!.x + bubble!.width).toBeCloseTo(column!.x + column!.width, 0);
    expect(bubble!.width).toBeLessThanOrEqual(column!.width * 0.86 + 1);

    const reply = page.locator("[data-message-id=h-a1]");
    const header = summary_header(reply);
    await expect(header).toHaveText(/工具调用（3）部分失败共 3\.2s展开/);
    await expect(reply.locator("table")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "conversation history");
    await header.click();
    await expect(header).toHaveAttribute("aria-expanded", "true");
    const rows = reply.locator("[data-slot=tool-call-row]");
    await expect(rows).toHaveText([/query_channel_metrics已完成420ms/, /读取网页已完成1\.8s/, /生成 HTML 报告失败999ms/]);
    await rows.nth(0).getByRole("button").click();
    await expect(rows.nth(0)).toContainText('入参{\n  "month": "2026-12",');
    await expect(rows.nth(0)).toContainText("返回摘要返回 3 个渠道、31 天的数据");
    await expect_no_serious_a11y_violations(page, "conversation history, tool calls expanded");
    await header.click();
    await expect(rows).toHaveCount(0);

    await expect(page.locator("[data-message-id=h-a2] [data-slot=colleague-signature]")).toHaveText("小林（内容策划）");
    // The last message's prompt can be answered: a single choice sends its label.
    await page.locator("[data-message-id=h-a3]").getByRole("button", { name: /^知乎/ }).click();
    await expect(submitted(page)).toHaveText("已发送：知乎");
  });

  test("live turn: narration folded into thinking, two summaries, the streaming answer", async ({ page }) => {
    await open_state(page, "live");
    const live = live_turn(page);
    await expect(live.locator("[data-slot=tool-call-summary]")).toHaveCount(2);
    await expect(summary_header(live).first()).toHaveText(/工具调用（2）已完成共 1\.0s/);
    await expect(summary_header(live).nth(1)).toHaveText(/工具调用（1）进行中/);
    await expect(live.locator("[data-slot=answer-card]")).toHaveCount(1);
    await expect(live.locator("[data-slot=answer-card] h2")).toHaveText("初步结论");
    const thinking = live.getByRole("button", { name: "正在思考…" });
    await expect(live).not.toContainText("先读取本月各渠道");
    await thinking.click();
    await expect(live.locator("[data-slot=thinking-block]")).toContainText("先读取本月各渠道的投放与线索数据。\n\n数据到齐了");
    await expect(live).not.toContainText("正在生成分析报告");
    await expect_no_serious_a11y_violations(page, "conversation live turn");
  });

  test("report pending: tools done and no text yet", async ({ page }) => {
    await open_state(page, "report");
    await expect(live_turn(page).getByText("正在生成分析报告......")).toBeVisible();
    await expect(live_turn(page).locator("[data-slot=answer-card]")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "conversation report pending");
  });

  test("pending choice: every text is thinking; free text goes by Enter and by the button", async ({ page }) => {
    await open_state(page, "choice");
    const card = live_turn(page).locator("[data-slot=choice-card]");
    await expect(card).toContainText("需要你拍板");
    await expect(card).toContainText("下周的预算优先投到哪个渠道？");
    await expect(live_turn(page).locator("[data-slot=answer-card]")).toHaveCount(0);
    await expect(live_turn(page).getByRole("button", { name: "思考过程" })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "conversation pending choice");
    const input = card.getByPlaceholder("也可以直接输入你的想法");
    const send = card.getByRole("button", { name: "发送" });
    await expect(send).toBeDisabled();
    await input.fill("  公众号和知乎各一半  ");
    await input.press("Enter");
    await expect(submitted(page)).toHaveText("已发送：公众号和知乎各一半");
    await send.click();
    await expect(submitted(page)).toHaveText("已发送：公众号和知乎各一半 | 公众号和知乎各一半");
    await expect(input).toHaveValue("  公众号和知乎各一半  ");
    await card.getByRole("button", { name: /^公众号/ }).click();
    await expect(submitted(page)).toHaveText(/\| 公众号$/);
  });

  test("multiple choice: toggles, then confirms the labels in option order", async ({ page }) => {
    await open_state(page, "multi");
    const card = live_turn(page).locator("[data-slot=choice-card]");
    await expect(card).toContainText("需要补充一点信息");
    const confirm = card.getByRole("button", { name: "确认选择" });
    await expect(confirm).toBeDisabled();
    await card.getByRole("button", { name: /^使用指南/ }).click();
    await card.getByRole("button", { name: /^价格对比/ }).click();
    await card.getByRole("button", { name: /^客户案例/ }).click();
    await card.getByRole("button", { name: /^客户案例/ }).click();
    await expect(card.getByRole("button", { name: /^价格对比/ })).toHaveAttribute("aria-pressed", "true");
    await expect_no_serious_a11y_violations(page, "conversation multiple choice selected");
    await confirm.click();
    await expect(submitted(page)).toHaveText("已发送：价格对比、使用指南");
  });

  test("empty conversation invites a first question", async ({ page }) => {
    await open_state(page, "empty");
    await expect(page.getByText("向它提一个内容运营问题")).toBeVisible();
    await expect(page.getByText("例如：分析本月各渠道的点击率与留资率")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "conversation empty");
  });

  test("media results: the generated demo images of a get_task result", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const list = await (await fetch(`${API_BASE}/media-assets?kind=image&page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
    const ids: string[] = list.data.items.slice(0, 2).map((asset: { id: string }) => asset.id);
    expect(ids).toHaveLength(2);
    await open_state(page, "media", `&results=${ids.join(",")}`, { token });
    const grid = page.locator("[data-message-id=m-a1] [data-slot=media-result-grid]");
    await expect(grid).toContainText("生成结果（鼠标悬浮图片可保存到素材）");
    await expect(grid.getByRole("button", { name: "预览生成图片" })).toHaveCount(2);
    await expect(grid.locator("img").first()).toHaveAttribute("src", /^blob:/);
    await expect(page.locator("[data-message-id=m-u1] [data-slot=reference-thumbnails] button")).toHaveCount(1);
    await expect_no_serious_a11y_violations(page, "conversation media results");
  });

  test("a long history opens at its newest messages and brings older ones in, holding the position", async ({ page }) => {
    await open_state(page, "long", "&count=500");
    const scroller = page.getByTestId("scroller");
    const messages = page.locator("[data-message-id]");
    await expect(messages.last()).toHaveAttribute("data-message-id", "long-500");
    const shown_first = await messages.count();
    expect(shown_first).toBeLessThan(100);
    // Opened at the bottom.
    expect(await scroller.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight)).toBeLessThan(2);
    await expect_no_serious_a11y_violations(page, "conversation long history");

    // Scroll up to the oldest shown message, note where it stands, then let older ones come in.
    const oldest_id = await messages.first().getAttribute("data-message-id");
    const oldest = page.locator(`[data-message-id="${oldest_id}"]`);
    await scroller.evaluate((el) => {
      el.scrollTop = 0;
    });
    await expect.poll(() => messages.count()).toBeGreaterThan(shown_first);
    const offset = () => oldest.evaluate((el) => el.getBoundingClientRect().top - el.closest("[data-testid=scroller]")!.getBoundingClientRect().top);
    // The message that was at the top stays where it was (scrollTop 0 put it at the top, less padding).
    const settled = await offset();
    expect(Math.abs(settled - 16)).toBeLessThan(4);
    expect(await scroller.evaluate((el) => el.scrollTop)).toBeGreaterThan(500);

    // Reading upwards all the way reaches the first message.
    for (let i = 0; i < 60 && (await page.locator("[data-message-id=long-1]").count()) === 0; i++) {
      await scroller.evaluate((el) => {
        el.scrollTop = 0;
      });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    }
    await expect(page.locator("[data-message-id=long-1]")).toHaveCount(1);
    await expect(messages).toHaveCount(500);
  });
});

test.describe("agent text in tool calls and choices", () => {
  function corpus(): string[] {
    const shared = JSON.parse(fs.readFileSync(path.join(here, "fixtures", "xss_corpus.json"), "utf8"));
    return (shared.payloads as { text: string }[]).map((payload) => payload.text);
  }

  test("renders as text: nothing executes and nothing navigates", async ({ page }) => {
    // Well over a hundred inputs are filled one by one; a loaded runner needs the time.
    test.setTimeout(300_000);
    const payloads = corpus();
    expect(payloads.length).toBeGreaterThan(10);
    const dialogs: string[] = [];
    page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    const navigations: string[] = [];
    page.on("framenavigated", (frame) => navigations.push(frame.url()));
    await page.addInitScript((list) => {
      window.__CONVERSATION_PAYLOADS__ = list;
    }, payloads);
    await open_state(page, "xss");
    const start_url = page.url();
    navigations.length = 0;

    // Open the thinking block, every summary and every row, so all agent text is drawn.
    await page.getByRole("button", { name: "思考过程" }).click();
    for (const header of await page.getByRole("button", { name: /^工具调用/ }).all()) await header.click();
    for (const row of await page.locator("[data-slot=tool-call-row] > button").all()) await row.click();
    // Press options of the last (enabled) prompts and send their free text; every
    // option is drawn either way, and pressing a few hundred would only cost time.
    const last = page.locator("[data-message-id=x-a1]");
    for (const option of (await last.locator("[data-slot=choice-card] button:not([disabled])").all()).slice(0, 24)) await option.click();
    for (const input of await last.getByPlaceholder("也可以直接输入你的想法").all()) {
      await input.fill(payloads[0]);
      await input.press("Enter");
    }

    const text = (await page.locator("[data-slot=conversation]").textContent()) ?? "";
    for (const payload of payloads) expect(text, `shown as text: ${payload}`).toContain(payload);
    expect(await page.locator("[data-slot=conversation] :is(script, iframe, object, embed, svg:not([class*=lucide]), math, form, meta, style)").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __xss?: unknown }).__xss)).toBeUndefined();
    expect(dialogs).toEqual([]);
    expect(page.url()).toBe(start_url);
    expect(navigations).toEqual([]);
  });
});
