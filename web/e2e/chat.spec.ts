// The chat against the real service's scripted agent (no pacing; the extra replies
// of fixtures/chat_scripts.json), plus a few streams routed to bytes of our own
// where the exact framing is the point.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, token_for } from "./helpers";
import { XSS_KEYWORDS } from "./global_setup";

test.describe.configure({ timeout: 60_000 });

const drawer = (page: Page) => page.locator('aside[aria-label="会话"]');
const main = (page: Page) => page.locator("main");
const field = (scope: Locator) => scope.getByRole("textbox", { name: "输入消息" });
const history_menu = (page: Page) => page.getByRole("navigation", { name: "会话历史" });

async function send(scope: Locator, text: string) {
  await field(scope).fill(text);
  await field(scope).press("Enter");
}

/** Opens the page with the drawer's landing view ready. */
async function open_drawer(page: Page, phone: string, route = "/dashboard"): Promise<Locator> {
  const token = await token_for(phone);
  await open_app(page, route, { token });
  await expect(field(drawer(page))).toBeVisible();
  return drawer(page);
}

/** Starts a conversation in the drawer with `text` and waits for the conversation form. */
async function start_in_drawer(page: Page, text: string): Promise<Locator> {
  const scope = drawer(page);
  await send(scope, text);
  await expect(scope.locator("[data-chat-view=conversation]")).toBeVisible();
  return scope;
}

function stream_route(page: Page, answer: { status?: number; body: string | Buffer; content_type?: string }) {
  return page.route("**/messages:stream", (route) =>
    route.fulfill({
      status: answer.status ?? 200,
      headers: {
        "content-type": answer.content_type ?? "text/event-stream",
        "access-control-allow-origin": "*",
      },
      body: answer.body,
    }),
  );
}

const frame = (event: string, data: unknown) => `event: ${event}\ndata: ${JSON.stringify({ code: 0, message: "", data })}\n\n`;

test("landing view → send → the streamed reply in the conversation, then a choice answered", async ({ page }) => {
  const token = await token_for(PHONES.newcomer);
  await open_app(page, "/chat", { token });
  // Close the drawer so only the page's own chat view is on screen.
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  const landing = main(page);
  await expect(landing.getByRole("heading", { name: "内容，本该是一门可复利的生意" })).toBeVisible();
  await expect(landing.getByRole("img", { name: "内容运营 AI" })).toBeVisible();
  await expect_no_serious_a11y_violations(page, "chat landing view");

  await send(landing, "你好，介绍一下你能做什么");
  await expect.poll(() => page.evaluate(() => location.hash)).toMatch(/^#\/chat\/[^/]+$/);
  const conversation = main(page).locator("[data-chat-view=conversation]");
  await expect(conversation.getByText("你好，介绍一下你能做什么")).toBeVisible();
  await expect(conversation.getByText("你好，我是主理人（本机演示版）", { exact: false })).toBeVisible();
  await expect(conversation.getByRole("button", { name: "中断生成" })).toHaveCount(0);
  await expect_no_serious_a11y_violations(page, "chat conversation");

  await send(conversation, "把这篇文章发布到知乎");
  const card = conversation.locator("[data-slot=choice-card]");
  await expect(card).toBeVisible();
  await expect(card.getByText("这篇内容要怎么发布到知乎？")).toBeVisible();
  await card.getByRole("button", { name: /本机发布/ }).click();
  await expect(conversation.getByText("好的，", { exact: false }).last()).toBeVisible();
  await expect(conversation.getByText("本机发布", { exact: true }).first()).toBeVisible();

  // The session is the newest in the history list, titled by the first message.
  const sessions = await (await fetch(`${API_BASE}/sessions?page=1&page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
  expect(sessions.data.items[0].title).toBe("你好，介绍一下你能做什么");
});

test("the drawer keeps its own session, and 新建会话 brings back its landing view", async ({ page }) => {
  await open_drawer(page, PHONES.operator);
  const scope = await start_in_drawer(page, "测试工具 本周数据");
  await expect(scope.getByText("结论：点击率")).toBeVisible();
  // The route did not change: the conversation lives in the drawer.
  expect(await page.evaluate(() => location.hash)).toBe("#/dashboard");
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.getByRole("button", { name: "新建会话" }).click();
  await expect(scope.locator("[data-chat-view=landing]")).toBeVisible();
});

test("abort stops the answer with a notice and keeps no message", async ({ page }) => {
  await open_drawer(page, PHONES.operator);
  const scope = await start_in_drawer(page, "测试长回答");
  await expect(scope.getByText("很长的回答", { exact: false })).toBeVisible();
  await expect(scope.locator("[data-slot=stage-indicator]")).toHaveAttribute("data-stage", "writing");
  await expect_no_serious_a11y_violations(page, "chat while streaming");
  await scope.getByRole("button", { name: "中断生成" }).click();
  await expect(notice(page, "已中断本次回答")).toBeVisible();
  await expect(scope.getByText("很长的回答", { exact: false })).toHaveCount(0);
  await expect(scope.getByRole("button", { name: "发送" })).toBeVisible();
  await expect(scope.locator("[data-slot=stage-indicator]")).toHaveCount(0);
});

test.describe("failures", () => {
  test.beforeEach(async ({ page }) => {
    await open_drawer(page, PHONES.operator);
  });

  test("an error event shows its message in the banner", async ({ page }) => {
    const scope = await start_in_drawer(page, "测试报错");
    await expect(scope.getByRole("alert")).toHaveText("模型额度已用完，请充值后再试");
    await expect_no_serious_a11y_violations(page, "chat error banner");
  });

  test("a stream that ends without done keeps the text and reports the cut", async ({ page }) => {
    const scope = await start_in_drawer(page, "测试断流");
    await expect(scope.getByRole("alert")).toHaveText("连接已中断，报告可能不完整");
    await expect(scope.getByText("报告写到一半")).toBeVisible();
  });

  test("a refused stream request shows the service's message as notice and banner", async ({ page }) => {
    await stream_route(page, {
      status: 429,
      content_type: "application/json",
      body: JSON.stringify({ code: 429, message: "操作过于频繁，请稍后再试", data: null }),
    });
    const scope = await start_in_drawer(page, "你好");
    await expect(scope.getByRole("alert")).toHaveText("操作过于频繁，请稍后再试");
    await expect(notice(page, "操作过于频繁，请稍后再试")).toBeVisible();
  });

  test("framing: a block framed with carriage returns is never split, so its event is lost", async ({ page }) => {
    const lost = `event: message\r\ndata: ${JSON.stringify({ code: 0, message: "", data: { delta: "丢失的段落" } })}\r\n\r\n`;
    await stream_route(page, {
      body: Buffer.from(frame("message", { delta: "增长😀第一段。" }) + lost + frame("done", { finish_reason: "completed" })),
    });
    const scope = await start_in_drawer(page, "你好");
    await expect(scope.getByText("增长😀第一段。")).toBeVisible();
    await expect(scope.getByRole("button", { name: "发送" })).toBeVisible();
    await expect(scope.getByText("丢失的段落")).toHaveCount(0);
    await expect(scope.getByRole("alert")).toHaveCount(0);
  });
});

test("a local_executor event starts the local publish of its record through the shell", async ({ page }) => {
  await open_drawer(page, PHONES.operator);
  await stream_route(page, {
    body: frame("message", { delta: "交给本机执行器。" }) + frame("local_executor", { record_id: "" }) +
      frame("local_executor", { record_id: "pub-e2e-1" }) + frame("done", { finish_reason: "completed" }),
  });
  const scope = await start_in_drawer(page, "本机发布");
  await expect(scope.getByText("交给本机执行器。")).toBeVisible();
  await expect
    .poll(() => page.evaluate(() => (window as any).__ORVANE_FAKE__.executor_calls.map((c: { recordId: string; chromePort: number }) => [c.recordId, c.chromePort])))
    .toEqual([["pub-e2e-1", 9222]]);
});

test("history menu: open, switch, and delete with confirmation", async ({ page }) => {
  await open_drawer(page, PHONES.finance);
  const scope = await start_in_drawer(page, "第一个会话的问题比较长");
  await expect(scope.getByText("你好，我是主理人", { exact: false })).toBeVisible();
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.getByRole("button", { name: "新建会话" }).click();
  await start_in_drawer(page, "第二个");
  await expect(scope.getByText("你好，我是主理人", { exact: false })).toBeVisible();

  await page.getByRole("button", { name: "会话历史" }).click();
  const menu = history_menu(page);
  await expect(menu.getByRole("button", { name: "第二个", exact: true })).toHaveAttribute("aria-current", "true");
  const first = menu.getByRole("button", { name: "第一个会话的问...", exact: true });
  await expect(first).toHaveAttribute("title", "第一个会话的问题比较长");
  await expect_no_serious_a11y_violations(page, "session history menu");
  await first.click();
  await expect(menu).toHaveCount(0);
  await expect(scope.getByText("第一个会话的问题比较长")).toBeVisible();
  await expect(scope.getByText("第二个", { exact: true })).toHaveCount(0);

  await page.getByRole("button", { name: "会话历史" }).click();
  await history_menu(page).getByRole("button", { name: "删除会话 第一个会话的问题比较长" }).click();
  const dialog = page.getByRole("dialog", { name: "删除会话" });
  await expect(dialog).toContainText("确认删除会话「第一个会话的问题比较长」？该操作不可撤销。");
  await expect_no_serious_a11y_violations(page, "delete session dialog");
  await dialog.getByRole("button", { name: "确认删除" }).click();
  await expect(dialog).toHaveCount(0);
  // The drawer showed that session, so it returns to its landing view.
  await expect(scope.locator("[data-chat-view=landing]")).toBeVisible();
  await page.getByRole("button", { name: "会话历史" }).click();
  await expect(history_menu(page).getByRole("button", { name: /第一个/ })).toHaveCount(0);
  await expect(history_menu(page).getByRole("button", { name: "第二个", exact: true })).toBeVisible();
});

test("composer: a template slot is refused, a reference image uploads to a chip", async ({ page }) => {
  const scope = await open_drawer(page, PHONES.operator);
  await scope.getByRole("button", { name: "新品冷启动" }).click();
  await field(scope).press("Enter");
  await expect(notice(page, "请先替换「【请填写自己的商品】」中的内容，再发送")).toBeVisible();
  const selected = await field(scope).evaluate((el: HTMLTextAreaElement) => el.value.slice(el.selectionStart, el.selectionEnd));
  expect(selected).toBe("【请填写自己的商品】");

  await scope.getByRole("button", { name: "添加" }).click();
  await expect(scope.getByRole("menuitem", { name: "上传图片" })).toBeVisible();
  await expect_no_serious_a11y_violations(page, "composer add menu");
  // A tiny valid PNG (1×1).
  const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");
  await scope.locator("[data-reference-chooser]").setInputFiles({ name: "门店海报.png", mimeType: "image/png", buffer: png });
  await expect(scope.getByRole("button", { name: "移除参考图 门店海报.png" })).toBeVisible();
  await scope.locator("[data-reference-chooser]").setInputFiles({ name: "说明.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4") });
  await expect(notice(page, "参考图仅支持图片（jpg / png / webp / avif / heic）")).toBeVisible();
});

test("the XSS corpus streamed through the chat runs nothing and navigates nowhere", async ({ page }) => {
  test.setTimeout(120_000);
  const dialogs: string[] = [];
  const navigations: string[] = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  page.on("popup", (popup) => navigations.push(`popup ${popup.url()}`));
  page.on("framenavigated", (frame) => {
    if (frame === page.mainFrame()) navigations.push(frame.url());
  });
  const scope = await open_drawer(page, PHONES.operator);
  const start = page.url();
  navigations.length = 0;

  await start_in_drawer(page, XSS_KEYWORDS.answer);
  await expect(scope.getByRole("button", { name: "中断生成" })).toHaveCount(0, { timeout: 90_000 });
  const conversation = scope.locator("[data-chat-view=conversation]");
  await expect(conversation.locator('iframe[title="公众号排版预览"]').first()).toBeAttached();
  await expect(conversation.locator("[data-slot=markdown-content]").first()).toContainText("<script>window.__xss=1</script>");
  await send(conversation, XSS_KEYWORDS.choice);
  await expect(conversation.locator("[data-slot=choice-card]").last()).toBeVisible();
  await expect(scope.getByRole("button", { name: "中断生成" })).toHaveCount(0);
  // Opening every tool call shows arguments and summaries, which carry payloads too.
  for (const summary of await conversation.getByRole("button", { name: /^工具调用/ }).all()) await summary.click();

  expect(await page.evaluate(() => (window as unknown as Record<string, unknown>).__xss)).toBeUndefined();
  for (const frame of page.frames()) {
    expect(await frame.evaluate(() => (window as unknown as Record<string, unknown>).__xss).catch(() => undefined)).toBeUndefined();
  }
  expect(dialogs).toEqual([]);
  expect(navigations.filter((url) => url !== start)).toEqual([]);
  expect(page.url()).toBe(start);
});
