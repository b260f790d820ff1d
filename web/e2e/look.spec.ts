// Screenshots for judging the look by eye; no assertions on pixels.
// Run with: ORVANE_LOOK=1 npx playwright test --grep @look
import path from "node:path";
import { fileURLToPath } from "node:url";
import { test, type Route } from "@playwright/test";
import { GALLERY_PREFIX } from "./global_setup";
import { API_BASE, OBJECT_STORE, PAGE_ORIGIN, PHONES, open_app, open_gallery, open_sidebar, token_for } from "./helpers";

const out = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../test-results");
const shot = (name: string) => ({ path: path.join(out, name), fullPage: false });

test("screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const signed_out = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(signed_out, "/dashboard");
  await open_sidebar(signed_out);
  await signed_out.getByRole("button", { name: "登录", exact: true }).click();
  await signed_out.getByRole("textbox", { name: "手机号" }).fill("13800000001");
  await signed_out.waitForTimeout(400);
  await signed_out.screenshot(shot("look-sign-in.png"));
  await signed_out.close();

  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
  await open_sidebar(page);
  await page.waitForTimeout(400);
  await page.screenshot(shot("look-frame-sidebar.png"));

  await page.getByRole("button", { name: "用户菜单" }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-user-menu.png"));

  await page.getByRole("menuitem", { name: /^通知/ }).click();
  await page.getByRole("dialog", { name: "通知" }).locator("li").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-notifications.png"));

  await page.getByRole("button", { name: "关闭", exact: true }).click();
  await page.getByRole("button", { name: "用户菜单" }).click();
  await page.getByRole("menuitem", { name: "账号与数据" }).click();
  await page.getByRole("dialog", { name: "账号与数据" }).getByText("导出我的数据").waitFor();
  await page.screenshot(shot("look-account-data.png"));
  await page.close();

  const tasks = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(tasks, "/tasks", { token: await token_for(PHONES.admin) });
  await tasks.getByRole("button", { name: "关闭新建会话" }).click();
  await tasks.locator("tbody tr").first().waitFor();
  await tasks.waitForTimeout(300);
  await tasks.screenshot(shot("look-tasks.png"));
  await tasks.locator("tbody tr").filter({ hasText: "技能脚本「批量生成短链」" }).getByRole("button", { name: "查看" }).click();
  await tasks.getByRole("dialog", { name: "任务详情" }).waitFor();
  await tasks.waitForTimeout(300);
  await tasks.screenshot(shot("look-task-detail.png"));
  await tasks.close();

  // The progress cards of a few of the operator's tasks, in several states.
  const operator = await token_for(PHONES.operator);
  const listed = await fetch(`${API_BASE}/tasks?page_size=8`, { headers: { authorization: `Bearer ${operator}` } });
  const ids = ((await listed.json()).data.items as { id: string }[]).map((t) => t.id).join(",");
  const cards = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_gallery(cards, `?task_ids=${ids}`, { token: operator });
  await cards.locator("[data-slot=task-progress-card] [role=progressbar]").first().waitFor();
  await cards.waitForTimeout(500);
  await cards.screenshot(shot("look-task-cards.png"));
  await cards.close();

  const legal = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(legal, "/legal/user_agreement");
  await legal.getByText(/^最近更新/).waitFor();
  await legal.screenshot(shot("look-legal.png"));
  await legal.close();

  const gallery = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await gallery.goto(`${PAGE_ORIGIN}${GALLERY_PREFIX}`);
  await gallery.getByRole("button", { name: "显示提示" }).click();
  await gallery.waitForTimeout(300);
  await gallery.screenshot(shot("look-shared-views.png"));
  await gallery.getByRole("button", { name: "删除示例" }).click();
  await gallery.waitForTimeout(300);
  await gallery.screenshot(shot("look-confirm.png"));
  await gallery.close();
});

test("platform accounts screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
  await open_sidebar(page);
  const accounts = page.locator('[data-nav-group="accounts"]');
  await accounts.locator("[data-account-id]").first().waitFor();
  await page.waitForTimeout(400);
  await page.screenshot(shot("look-accounts-sidebar.png"));
  await accounts.getByText("橙帆增长笔记", { exact: true }).hover();
  await page.getByRole("tooltip").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-accounts-tooltip.png"));

  await accounts.getByRole("button", { name: "添加账号" }).click();
  const add = page.getByRole("dialog", { name: "添加账号" });
  await add.getByRole("button", { name: "微信公众号" }).hover();
  await page.waitForTimeout(400);
  await page.screenshot(shot("look-accounts-add.png"));

  await add.getByRole("button", { name: "微信公众号" }).click();
  const wechat = page.getByRole("dialog", { name: "微信公众号扫码授权" });
  await wechat.getByRole("img", { name: "授权二维码" }).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-accounts-wechat.png"));
  await wechat.getByRole("button", { name: "取消" }).click();

  await add.getByRole("button", { name: "知乎" }).click();
  const zhihu = page.getByRole("dialog", { name: "知乎账号授权" });
  await zhihu.getByText("正在进行授权...").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-accounts-zhihu.png"));

  const url: string = await page.evaluate(
    () => (window as any).__ORVANE_FAKE__.calls.find((c: { cmd: string }) => c.cmd === "opener|open_url").args.url,
  );
  const mock = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await mock.goto(url);
  await mock.screenshot(shot("look-accounts-mock-auth.png"));
  await mock.close();
  await page.close();
});

test("media screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/media", { token });
  const drawer = page.getByRole("complementary", { name: "会话" });
  if (await drawer.isVisible()) await page.keyboard.press("Escape");
  await page.locator("[data-slot=asset-card] img").nth(5).waitFor();
  await page.waitForTimeout(500);
  await page.screenshot(shot("look-media-images.png"));

  // An upload held at the store shows the button's progress state.
  const held: Route[] = [];
  await page.route(`${OBJECT_STORE}/**`, (route) => void held.push(route));
  await page.locator('[data-page=media] input[type="file"]').setInputFiles({ name: "海报.png", mimeType: "image/png", buffer: Buffer.alloc(2048, 1) });
  await page.getByRole("button", { name: /准备上传…|上传中/ }).waitFor();
  await page.screenshot(shot("look-media-uploading.png"));
  // Never let the stand-in bytes reach the library.
  for (const route of held) await route.abort();
  await page.unrouteAll({ behavior: "ignoreErrors" });
  await page.reload();

  await page.getByRole("tab", { name: "视频" }).click();
  await page.locator("[data-slot=asset-card]").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-media-videos.png"));

  await page.getByRole("tab", { name: "图片" }).click();
  await page.getByRole("button", { name: "预览 图片" }).first().click();
  await page.getByRole("img", { name: "素材预览" }).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-media-preview.png"));
  await page.close();

  const gallery = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_gallery(gallery, "#media", { token });
  await gallery.getByRole("button", { name: "选择多个素材" }).click();
  const items = gallery.getByRole("dialog", { name: "选择素材" }).locator("li button");
  await items.nth(2).click();
  await items.nth(0).click();
  await gallery.locator('[role=dialog] img').nth(5).waitFor();
  await gallery.waitForTimeout(300);
  await gallery.screenshot(shot("look-media-picker.png"));
  await gallery.close();
});

test("media generation and editor screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const token = await token_for(PHONES.operator);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/media", { token });
  const drawer = page.getByRole("complementary", { name: "会话" });
  if (await drawer.isVisible()) await page.keyboard.press("Escape");
  await page.locator("[data-slot=asset-card] img").first().waitFor();

  await page.getByRole("button", { name: "生成", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "生成素材" });
  await dialog.getByRole("textbox", { name: "提示词" }).fill("冬日热柠檬茶海报，暖色调，桌面俯拍");
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-media-generate-image.png"));

  // A task held at 40 % shows the status line and the bar.
  await page.route(`${API_BASE}/media-assets/generate`, (route) =>
    route.fulfill({ contentType: "application/json", body: JSON.stringify({ code: 0, message: "", data: { task_id: "look-task" } }) }),
  );
  await page.route(`${API_BASE}/tasks/look-task`, (route) =>
    route.fulfill({
      contentType: "application/json",
      body: JSON.stringify({
        code: 0,
        message: "",
        data: {
          id: "look-task", task_type: "media", business_key: "media_generate:video", stage: "生成视频", progress: 40, status: "running",
          payload: {}, result: null, error_message: null, created_at: new Date().toISOString(), updated_at: new Date().toISOString(),
          finished_at: null, scheduled_at: null,
        },
      }),
    }),
  );
  await dialog.getByRole("button", { name: "生成视频" }).click();
  await dialog.getByRole("textbox", { name: "提示词" }).fill("镜头从柠檬茶杯缓慢推近，蒸汽升起");
  await dialog.getByRole("button", { name: "开始生成" }).click();
  await dialog.getByRole("progressbar").waitFor();
  await page.waitForTimeout(600);
  await page.screenshot(shot("look-media-generate-video-running.png"));
  await page.keyboard.press("Escape");
  await page.unrouteAll({ behavior: "ignoreErrors" });

  await page.locator("[data-slot=asset-card]").first().getByRole("button", { name: "编辑" }).click();
  const editor = page.getByRole("dialog", { name: "编辑图片" });
  const canvas = editor.locator("canvas");
  await canvas.waitFor();
  const box = (await canvas.boundingBox())!;
  await page.mouse.move(box.x + box.width * 0.15, box.y + box.height * 0.2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.8, box.y + box.height * 0.85, { steps: 4 });
  await page.mouse.up();
  await editor.getByRole("slider", { name: "亮度" }).fill("1.2");
  await editor.getByRole("textbox", { name: "文字" }).fill("冬日暖饮🍋☕ 第二杯半价");
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-media-editor.png"));
  await page.close();
});

test("chat screenshots @look", async ({ browser }) => {
  test.setTimeout(60_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/chat", { token: await token_for(PHONES.reader) });
  const drawer = page.locator('aside[aria-label="会话"]');
  await drawer.locator("[data-chat-view=landing]").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-chat-drawer-landing.png"));

  await page.getByRole("button", { name: "关闭新建会话" }).click();
  const main = page.locator("main");
  await main.locator("[data-chat-view=landing]").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-chat-landing.png"));

  await main.getByRole("textbox", { name: "输入消息" }).fill("测试工具 看看本周的点击率");
  await main.getByRole("textbox", { name: "输入消息" }).press("Enter");
  await main.getByText("结论：点击率").waitFor();
  await main.getByRole("textbox", { name: "输入消息" }).fill("测试报错");
  await main.getByRole("textbox", { name: "输入消息" }).press("Enter");
  await main.getByRole("alert").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-chat-conversation.png"));

  await page.getByRole("button", { name: "新建会话" }).click();
  await page.getByRole("button", { name: "会话历史" }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-chat-history-menu.png"));
  await page.close();
});

test("conversation screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  let page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  // A fresh page per state: the gallery reads its state once, and a hash change alone does not reload.
  const open = async (state: string, extra = "", token?: string) => {
    await page.close();
    page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await open_gallery(page, `#conversation?state=${state}${extra}`, { token });
    await page.locator("[data-slot=conversation], [data-slot=empty-state]").first().waitFor();
    await page.waitForTimeout(300);
  };
  await open("history");
  await page.locator("[data-message-id=h-a1]").getByRole("button", { name: /^工具调用/ }).click();
  await page.locator("[data-message-id=h-a1] [data-slot=tool-call-row] > button").first().click();
  await page.locator("[data-message-id=h-a1]").scrollIntoViewIfNeeded();
  await page.screenshot(shot("look-conversation-history.png"));
  await page.getByTestId("scroller").evaluate((el) => (el.scrollTop = el.scrollHeight));
  await page.screenshot(shot("look-conversation-history-end.png"));

  await open("live");
  await page.getByRole("button", { name: "正在思考…" }).click();
  await page.getByRole("button", { name: /^工具调用\s*（2）/ }).click();
  await page.getByTestId("scroller").evaluate((el) => (el.scrollTop = el.scrollHeight));
  await page.screenshot(shot("look-conversation-live.png"));

  await open("choice");
  await page.screenshot(shot("look-conversation-choice.png"));
  await open("multi");
  await page.getByRole("button", { name: /^价格对比/ }).click();
  await page.getByRole("button", { name: /^常见问题/ }).click();
  await page.screenshot(shot("look-conversation-multi.png"));
  await open("report");
  await page.screenshot(shot("look-conversation-report.png"));
  await open("empty");
  await page.screenshot(shot("look-conversation-empty.png"));

  const token = await token_for(PHONES.admin);
  const list = await (await fetch(`${API_BASE}/media-assets?kind=image&page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
  const ids = list.data.items.slice(0, 3).map((asset: { id: string }) => asset.id).join(",");
  await open("media", `&results=${ids}`, token);
  await page.locator("[data-slot=media-result-grid] img").nth(2).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-conversation-media.png"));
  await page.close();
});

test("message rendering screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const token = await token_for(PHONES.admin);
  const list = await (await fetch(`${API_BASE}/media-assets?kind=image&page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
  const images = (list.data.items as { id: string }[]).slice(0, 2).map((asset) => asset.id);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_gallery(page, `#markdown?assets=${images.join(",")}&missing=0f0f0f0f-1111-4222-8333-444444444444`, { token });
  const reply = page.getByRole("article", { name: "示例回复" });
  await reply.locator('[data-slot="chart-block"] svg.recharts-surface').nth(4).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-reply-top.png"));
  await reply.locator('[data-slot="chart-block"]').nth(3).scrollIntoViewIfNeeded();
  await page.screenshot(shot("look-reply-charts.png"));
  await reply.locator('[data-slot="chart-block"]').nth(4).scrollIntoViewIfNeeded();
  await page.screenshot(shot("look-reply-pie.png"));
  const preview = reply.locator('[data-slot="article-preview"]');
  await preview.getByText("1 张图片未加载").waitFor();
  await preview.scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-reply-article.png"));
  await preview.getByRole("tab", { name: "源码" }).click();
  await page.screenshot(shot("look-reply-article-source.png"));
  await page.close();
});

test("report artifact screenshots @look", async ({ browser }) => {
  test.setTimeout(60_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  // The gallery's artifacts are not the service's: hold the ticket so the row stays busy.
  await page.route("**/open-ticket", () => {});
  await open_gallery(page, "#conversation?state=artifacts", { token: await token_for(PHONES.admin) });
  const list = page.locator("[data-slot=artifact-list]");
  await list.waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-artifacts.png"));
  await list.getByRole("button", { name: "下载 线索来源明细.html" }).hover();
  await page.getByRole("tooltip").waitFor();
  await page.screenshot(shot("look-artifacts-tooltip.png"));
  await list.getByRole("button", { name: "在浏览器中打开 本周内容运营周报.html" }).click();
  await page.mouse.move(0, 0);
  await page.waitForTimeout(300);
  await list.screenshot({ path: path.join(out, "look-artifacts-busy.png") });
  await page.close();
});

test("approvals screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/approvals", { token: await token_for(PHONES.admin) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  const rows = page.locator("tbody tr");
  await rows.first().waitFor();
  await rows.nth(0).getByRole("checkbox").click();
  await rows.nth(1).getByRole("checkbox").click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-approvals.png"));
  await page.screenshot({ ...shot("look-approvals-full.png"), fullPage: true });

  await page.getByRole("button", { name: "批量驳回" }).click();
  await page.getByRole("dialog", { name: "批量驳回" }).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-approvals-batch.png"));
  await page.getByRole("button", { name: "取消" }).click();

  await rows.nth(2).getByRole("button", { name: "查看" }).click();
  const dialog = page.getByRole("dialog", { name: "审批详情" });
  await dialog.getByRole("button", { name: "转交" }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-approvals-detail.png"));
  await dialog.getByRole("button", { name: "关闭" }).click();

  await page.getByRole("tab", { name: "我已审批" }).click();
  await page.getByText("已通过").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-approvals-decided.png"));
  await rows.filter({ hasText: "已驳回" }).first().getByRole("button", { name: "查看" }).click();
  await dialog.waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-approvals-decided-detail.png"));
  await page.close();

  const chat = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(chat, "/dashboard", { token: await token_for(PHONES.admin) });
  const field = chat.locator('aside[aria-label="会话"]').getByRole("textbox", { name: "输入消息" });
  await field.fill("审批");
  await field.press("Enter");
  const card = chat.getByRole("region", { name: "待你审批" });
  await card.getByText("待审批").waitFor();
  await card.getByText("变更前 → 变更后 · 回滚方案").click();
  await chat.waitForTimeout(300);
  await chat.screenshot(shot("look-approval-card.png"));
  await chat.close();
});

test("plan, colleague and confirmation screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const open = async (state: string) => {
    await page.goto("about:blank");
    await open_gallery(page, `#conversation?state=${state}`);
    await page.locator("[data-slot=conversation]").waitFor();
    await page.waitForTimeout(300);
  };
  for (const state of ["plan-running", "plan-failed", "plan-interrupted", "plan-completed"]) {
    await open(state);
    await page.screenshot(shot(`look-${state}.png`));
  }
  await open("colleagues");
  for (const key of ["data_analyst", "competitor_researcher", "sa-6"]) {
    await page.locator(`[data-slot=colleague-row][data-row-key="${key}"] > button`).click();
  }
  await page.locator("[data-slot=colleague-panel]").scrollIntoViewIfNeeded();
  await page.screenshot(shot("look-colleagues.png"));
  await page.getByTestId("scroller").evaluate((el) => (el.scrollTop = el.scrollHeight));
  await page.screenshot(shot("look-colleagues-end.png"));
  await open("colleagues-done");
  await page.screenshot(shot("look-colleagues-done.png"));
  await open("confirm");
  await page.getByRole("checkbox").check();
  await page.screenshot(shot("look-confirm.png"));
  await open("confirm-plain");
  await page.screenshot(shot("look-confirm-plain.png"));
  await page.close();
});

test("content page screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/content", { token: await token_for(PHONES.admin) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-content-topics.png"));
  await page.getByRole("tab", { name: "内容", exact: true }).click();
  await page.locator("tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-content-items.png"));
  await page.locator('tbody tr[data-content-id="ct_demo_1_07"]').getByRole("button", { name: "查看" }).click();
  await page.locator("[data-slot=content-detail]").waitFor();
  await page.waitForTimeout(400);
  await page.screenshot(shot("look-content-detail.png"));
  await page.locator("[data-slot=content-detail]").getByRole("button", { name: "关闭", exact: true }).last().click();
  await page.locator('tbody tr[data-content-id="ct_demo_1_04"]').getByRole("button", { name: "查看" }).click();
  await page.locator("[data-slot=content-detail]").getByRole("button", { name: "标识" }).click();
  await page.locator("[data-slot=content-code]").waitFor();
  await page.waitForTimeout(400);
  await page.screenshot(shot("look-content-code.png"));
  await page.close();
});

test("publishing screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const token = await token_for(PHONES.operator);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_gallery(page, "#publishing?view=panel&item=ct_demo_2_05", { token });
  const panel = page.getByRole("region", { name: "发布" });
  await panel.waitFor();
  await panel.getByRole("combobox", { name: "发布方式" }).click();
  await page.getByRole("option", { name: "平台直发" }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-publish-panel.png"));
  await page.getByRole("button", { name: /^定时发布时间：/ }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-date-time-picker.png"));
  await page.close();

  const records = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_gallery(records, "#publishing?view=records", { token });
  await records.locator("[data-slot=publish-records] tbody tr").first().waitFor();
  await records.waitForTimeout(300);
  await records.screenshot(shot("look-publish-records.png"));
  await records.locator("[data-slot=publish-records] [data-slot=table-container]").evaluate((el) => (el.scrollLeft = el.scrollWidth));
  await records.waitForTimeout(200);
  await records.screenshot(shot("look-publish-records-right.png"));
  await records.close();

  const calendar = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_gallery(calendar, "#publishing?view=calendar", { token });
  await calendar.locator("[data-slot=calendar-grid]").waitFor();
  const busy = calendar.locator("[data-slot=calendar-grid] button").filter({ hasText: /\d{2}:\d{2}/ }).first();
  if (await busy.count()) {
    await busy.click();
    await busy.hover();
  }
  await calendar.waitForTimeout(400);
  await calendar.screenshot({ ...shot("look-content-calendar.png"), fullPage: true });
  await calendar.close();
});

test("strategy screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/strategy", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=weights-table] tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ ...shot("look-strategy-feedback.png"), fullPage: true });
  await page.locator("[data-slot=weights-table]").getByRole("button", { name: "历史" }).first().click();
  await page.getByRole("dialog", { name: "权重历史" }).locator("tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-strategy-history.png"));
  await page.getByRole("dialog", { name: "权重历史" }).getByRole("button", { name: "关闭" }).last().click();
  for (const [name, file] of [
    ["A/B", "look-strategy-ab.png"],
    ["节奏", "look-strategy-rhythm.png"],
    ["PDCA", "look-strategy-pdca.png"],
    ["采纳记录", "look-strategy-records.png"],
  ]) {
    await page.getByRole("tab", { name, exact: true }).click();
    await page.waitForTimeout(300);
    await page.screenshot({ ...shot(file), fullPage: true });
  }
  await page.getByRole("tab", { name: "A/B", exact: true }).click();
  await page.getByRole("button", { name: "新建 A/B 测试" }).click();
  await page.getByRole("combobox", { name: "A 版本" }).click();
  await page.getByRole("option").nth(3).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-strategy-new-ab.png"));
  await page.close();
});

test("content versions screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/content", { token: await token_for(PHONES.admin) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.getByRole("tab", { name: "内容", exact: true }).click();
  // Item 12: a passed gate, three snapshots of which v2 no longer matches its hash.
  await page.locator('tbody tr[data-content-id="ct_demo_1_12"]').getByRole("button", { name: "查看" }).click();
  await page.locator("[data-slot=content-detail]").getByRole("button", { name: "产物" }).click();
  const dialog = page.locator("[data-slot=artifact-dialog]");
  await dialog.locator("[data-slot=snapshot-block]").first().waitFor();
  await page.waitForTimeout(400);
  await page.screenshot(shot("look-content-artifacts.png"));
  await dialog.locator("[data-slot=snapshot-block]").nth(1).getByRole("button", { name: "回放快照" }).click();
  await dialog.locator("[data-slot=replay-panel]").waitFor();
  await dialog.locator("[data-slot=replay-panel]").scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-content-artifacts-replay.png"));
  await dialog.locator("[data-slot=artifact-media]").scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-content-artifacts-media.png"));
  await dialog.getByRole("button", { name: "编辑标题" }).click();
  await dialog.getByRole("button", { name: "编辑正文" }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-content-artifacts-editing.png"));
  await dialog.getByRole("button", { name: "重新生成配图" }).click();
  await page.locator("[data-slot=regenerate-dialog]").waitFor();
  await page.waitForTimeout(400);
  await page.screenshot(shot("look-content-regenerate.png"));
  await page.close();
});

test("catch page screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/catch", { token: await token_for(PHONES.operator) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("tr[data-lead-id]").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-catch-leads.png"));
  // The rows with strangers' markup, overlong names and direction marks.
  await page.locator('tr[data-lead-id="ld_demo_2_13"]').scrollIntoViewIfNeeded();
  await page.screenshot(shot("look-catch-leads-hostile.png"));
  await page.locator('tr[data-lead-id="ld_demo_2_11"]').getByRole("button", { name: "查看" }).click();
  await page.getByRole("dialog").getByText("评分依据").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-catch-lead-detail.png"));
  await page.getByRole("dialog").getByRole("button", { name: "关闭" }).first().click();
  await page.locator('tr[data-lead-id="ld_demo_2_13"]').getByRole("button", { name: "查看" }).click();
  await page.getByRole("dialog").getByText("评分依据").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-catch-lead-detail-long.png"));
  await page.getByRole("dialog").getByRole("button", { name: "关闭" }).first().click();

  await page.getByRole("tab", { name: "承接资产" }).click();
  await page.locator("tr[data-asset-id]").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-catch-assets.png"));
  await page.locator("tr[data-asset-id]").filter({ hasText: "冬季热饮试饮" }).getByRole("button", { name: "编辑" }).click();
  await page.getByRole("dialog").getByText("表单字段（手机号与验证码由服务端强制）").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-catch-edit-landing.png"));
  await page.getByRole("dialog").getByRole("button", { name: "取消" }).click();
  await page.getByRole("button", { name: "新建活码" }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-catch-new-qr.png"));
  await page.getByRole("dialog").getByRole("button", { name: "取消" }).click();
  await page.locator("tr[data-asset-id]").filter({ hasText: "门店海报活码" }).getByRole("button", { name: "二维码" }).click();
  await page.getByRole("dialog").getByRole("img", { name: "活码二维码" }).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-catch-qr.png"));
  await page.close();
});

test("attribution screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/attribution", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=contents-table] tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ ...shot("look-attribution-report.png"), fullPage: true });
  await page.locator("[data-slot=contents-table] tr[data-content-id=ct_demo_1_01]").first().click();
  await page.locator("[data-slot=events-table] tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-attribution-content.png"));
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "导出", exact: true }).click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-attribution-export.png"));
  await page.keyboard.press("Escape");

  await open_app(page, "/attribution/codes", { token });
  await page.locator("main table tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ ...shot("look-attribution-codes.png"), fullPage: true });
  await page.getByRole("button", { name: "新建标识" }).first().click();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-attribution-new-code.png"));
  await page.close();
});

test("follow-up screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(300);
  await open_app(page, "/catch", { token: await token_for(PHONES.admin) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.getByRole("tab", { name: "私信账号" }).click();
  await page.locator("[data-slot=bindings-table]").waitFor();
  await settle();
  await page.screenshot(shot("look-followup-channels.png"));
  await page.getByRole("button", { name: "绑定账号" }).click();
  await settle();
  await page.screenshot(shot("look-followup-bind.png"));
  await page.keyboard.press("Escape");
  await page.locator('tr[data-binding="orvane_cn"]').getByRole("button", { name: "私信触达" }).click();
  const dm = page.getByRole("dialog");
  await dm.locator("[data-slot=message]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-followup-messages.png"));
  // The overlong name and its overlong message.
  await dm.locator('[data-slot=recipient][data-user-id="1846100006"]').click();
  await dm.locator("[data-slot=message]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-followup-messages-long.png"));
  await page.keyboard.press("Escape");

  await page.getByRole("tab", { name: "自动跟进" }).click();
  await page.locator("[data-slot=sequences-table]").waitFor();
  await settle();
  await page.screenshot(shot("look-followup-sequences.png"));
  await page.locator("[data-slot=sequences-table] tr").filter({ hasText: "新线索首日问候" }).getByRole("button", { name: "编辑" }).click();
  await page.getByRole("dialog").locator("[data-slot=sequence-step]").nth(2).waitFor();
  await settle();
  await page.screenshot(shot("look-followup-editor.png"));
  await page.keyboard.press("Escape");

  await page.getByRole("tab", { name: "线索池" }).click();
  await page.getByRole("textbox", { name: "关键词" }).fill("Sophie Zhao");
  await page.getByRole("textbox", { name: "关键词" }).press("Enter");
  await page.locator('tr[data-lead-id="ld_demo_1_04"]').getByRole("button", { name: "查看" }).click();
  const section = page.getByRole("dialog").locator("[data-slot=lead-followup]");
  await section.locator("[data-slot=enrollments-table]").waitFor();
  await section.scrollIntoViewIfNeeded();
  await settle();
  await page.screenshot(shot("look-followup-lead-detail.png"));
  await page.close();
});

test("dashboard, today card and date range screenshots @look", async ({ browser }) => {
  test.setTimeout(90_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  // An empty history keeps the operator, who has figures, on the chat's landing view.
  await page.route("**/api/v1/sessions?*", (route: Route) =>
    route.request().method() === "GET"
      ? route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ code: 0, message: "", data: { items: [], total: 0 } }) })
      : route.continue(),
  );
  await open_app(page, "/dashboard", { token: await token_for(PHONES.operator) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=dashboard-kpis]").waitFor();
  await page.locator("[data-slot=dashboard-tasks] tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-dashboard.png"));
  await page.locator("[data-slot=dashboard-tasks]").scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-dashboard-lists.png"));

  await page.goto(page.url().replace(/#.*$/, "#/chat"));
  await page.locator("main [data-slot=today-figures]").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-chat-landing-today.png"));
  await page.close();

  const picker = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_gallery(picker, "#date-range");
  await picker.getByRole("button", { name: /^时间维度/ }).click();
  await picker.getByRole("dialog", { name: "时间维度" }).waitFor();
  await picker.waitForTimeout(300);
  await picker.screenshot(shot("look-date-range.png"));
  await picker.getByRole("button", { name: "2026年11月20日" }).click();
  await picker.getByRole("button", { name: "2026年12月1日" }).hover();
  await picker.waitForTimeout(200);
  await picker.screenshot(shot("look-date-range-custom.png"));
  await picker.close();
});

test("bill view screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/account/bill", { token: await token_for(PHONES.admin) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  const view = page.getByTestId("bill-view");
  await view.locator("tbody tr").first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ ...shot("look-bill-orders.png"), fullPage: true });
  for (const [tab, name] of [["赠送账单", "look-bill-gifts.png"], ["退款管理", "look-bill-refunds.png"]]) {
    await view.getByRole("tab", { name: tab }).click();
    await view.locator("tbody tr").first().waitFor();
    await page.waitForTimeout(300);
    await page.screenshot({ ...shot(name), fullPage: true });
  }
  await view.getByRole("button", { name: "申请退款" }).click();
  await page.getByRole("dialog", { name: "退款管理" }).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot(shot("look-bill-refund-dialog.png"));
  await page.getByRole("dialog").getByRole("button", { name: /^提交/ }).locator("xpath=..").hover();
  await page.getByRole("tooltip").first().waitFor();
  await page.screenshot(shot("look-bill-refund-blocked.png"));
  await page.close();

  const empty = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(empty, "/account/bill", { token: await token_for(PHONES.finance) });
  await empty.getByRole("button", { name: "关闭新建会话" }).click();
  await empty.getByText("暂无充值/订阅记录").waitFor();
  await empty.waitForTimeout(300);
  await empty.screenshot(shot("look-bill-empty.png"));
  await empty.close();
});

test("account pages screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  let page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/account/usage", { token: await token_for(PHONES.admin) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=trend-chart] .recharts-line").first().waitFor();
  await settle();
  await page.screenshot(shot("look-account-usage.png"));
  await page.screenshot({ path: path.join(out, "look-account-usage-full.png"), fullPage: true });
  await page.locator("[data-slot=balance-card]").getByRole("button", { name: "去设置" }).click();
  await settle();
  await page.screenshot(shot("look-account-alert.png"));
  await page.keyboard.press("Escape");
  await page.close();

  page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await open_app(page, "/account/recharge", { token: await token_for(PHONES.finance) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=plan-tile]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-account-recharge.png"));
  await page.getByRole("button", { name: "查看计费与赠送说明" }).click();
  await settle();
  await page.screenshot(shot("look-account-pricing.png"));
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "立即充值" }).click();
  await page.getByRole("img", { name: "付款二维码" }).waitFor();
  await settle();
  await page.screenshot(shot("look-account-payment.png"));
  await page.keyboard.press("Escape");
});

test("finance screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.finance);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/finance/income", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=orders-table] tbody tr").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-finance-income.png"), fullPage: true });
  await open_app(page, "/finance/expense", { token });
  await page.locator("[data-slot=usage-table] tbody tr").first().waitFor();
  await page.waitForTimeout(1000);
  await page.screenshot({ ...shot("look-finance-expense.png"), fullPage: true });
  await open_app(page, "/finance/refund", { token });
  await page.locator("[data-slot=refunds-table] tbody tr").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-finance-refund.png"), fullPage: true });
  await page.locator("tr[data-status=pending]").first().getByRole("button", { name: "驳回" }).click();
  await settle();
  await page.screenshot(shot("look-finance-decision.png"));
  await page.close();
});

test("skills, tools and pricing screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/generation", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("tr[data-skill]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-admin-skills.png"), fullPage: true });
  await page.locator("tr[data-skill=competitor_watch] [data-slot=missing-tools]").focus();
  await page.getByRole("tooltip").waitFor();
  await settle();
  await page.screenshot(shot("look-admin-skills-tip.png"));
  await page.getByRole("tab", { name: "工具" }).click();
  await page.locator("tr[data-tool]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-admin-tools.png"));
  await open_app(page, "/admin/pricing", { token });
  await page.locator("tr[data-plan]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-admin-pricing.png"), fullPage: true });
  await page.getByRole("button", { name: "新增定价" }).click();
  await settle();
  await page.screenshot(shot("look-admin-price-dialog.png"));
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "编辑套餐 标准月卡" }).click();
  await settle();
  await page.screenshot(shot("look-admin-plan-dialog.png"));
  await page.close();
});

test("colleagues and prompts screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/colleagues", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=role-card]").first().waitFor();
  await page.locator("[data-slot=role-card]").first().getByText(/^工具白名单/).click();
  await settle();
  await page.screenshot({ ...shot("look-colleagues-roles.png"), fullPage: true });
  await page.locator('[data-slot=role-card][data-role="copywriter"]').getByRole("button", { name: "提示词" }).click();
  await page.locator("[data-slot=prompt-card]").first().waitFor();
  await page.waitForTimeout(1000);
  await page.screenshot(shot("look-colleagues-prompts-focus.png"));
  await page.getByRole("tab", { name: "岗位" }).click();
  await page.getByRole("tab", { name: "提示词" }).click();
  await page.locator("[data-slot=prompt-card]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-colleagues-prompts.png"));
  await page.locator('[id="prompt-redline.main"]').getByRole("button").click();
  await page.getByRole("dialog").locator("[data-slot=prompt-version]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-prompt-dialog.png"));
  await page.close();
});

test("users, roles and permissions screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/users", { token: await token_for(PHONES.admin) });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("tr[data-user-id]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-admin-users.png"));
  await page.getByRole("textbox", { name: "按昵称或手机号检索" }).fill("13600000002");
  await page.locator("tr[data-user-id]").filter({ hasText: "13600000002" }).getByRole("button", { name: "编辑" }).click();
  await page.locator("[data-slot=user-form]").waitFor();
  await settle();
  await page.screenshot(shot("look-admin-user-form.png"));

  await page.goto(page.url().replace(/#.*$/, "#/admin/roles"));
  await page.locator("tr[data-role-code]").first().waitFor();
  await page.getByRole("button", { name: "新建角色" }).click();
  await page.locator("[data-slot=role-form]").waitFor();
  await settle();
  await page.screenshot({ ...shot("look-admin-roles.png"), fullPage: true });

  await page.goto(page.url().replace(/#.*$/, "#/admin/permissions"));
  await page.locator("[data-role-code=content_operator]").click();
  await page.locator("[data-slot=permission-grid] [data-module]").first().waitFor();
  await settle();
  await page.screenshot(shot("look-admin-permissions.png"));
  await page.locator("[data-role-code=admin]").click();
  await settle();
  await page.screenshot(shot("look-admin-permissions-builtin.png"));
  await page.close();
});

test("models screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/models", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("tr[data-model-id]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-models.png"), fullPage: true });
  await page.locator('tr[data-model-id="mdl_demo_cf_bge"]').getByRole("button", { name: "编辑" }).click();
  await page.getByRole("dialog").getByLabel("字段值 1").waitFor();
  await settle();
  await page.screenshot(shot("look-models-edit.png"));
  await page.keyboard.press("Escape");
  await page.locator('tr[data-settings-id="mdl_demo_qwen_vl_local"]').getByRole("button", { name: "配置" }).click();
  await page.getByRole("dialog").getByText("调用参数（params）").waitFor();
  await settle();
  await page.screenshot(shot("look-models-params.png"));
  await page.keyboard.press("Escape");
  await page.locator('tr[data-model-id="mdl_demo_cf_llama"]').getByRole("button", { name: "删除" }).click();
  await page.getByRole("dialog").getByText("删除模型").waitFor();
  await settle();
  await page.screenshot(shot("look-models-delete.png"));
  await page.keyboard.press("Escape");
  await page.close();
});

test("audit log and agreements screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/audit-logs", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("tr[data-audit-id]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-audit-logs.png"), fullPage: true });
  await page.locator("tr[data-audit-id]").nth(1).getByRole("button", { name: "详情" }).click();
  await page.getByRole("dialog").getByText("变更后").waitFor();
  await settle();
  await page.screenshot(shot("look-audit-detail.png"));
  await page.keyboard.press("Escape");
  await page.evaluate(() => (location.hash = "#/admin/legal"));
  await page.getByRole("textbox", { name: "标题" }).waitFor();
  await settle();
  await page.screenshot(shot("look-legal.png"));
  await page.close();
});

test("platforms and credentials screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/platforms", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("tr[data-platform-id]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-platforms.png"), fullPage: true });
  await page.locator('tr[data-platform-id="plt_demo_wechat_open"]').getByRole("button", { name: "编辑" }).click();
  await page.getByRole("dialog").getByText("编辑平台").waitFor();
  await settle();
  await page.screenshot(shot("look-platforms-edit.png"));
  await page.keyboard.press("Escape");
  await page.getByRole("tab", { name: "凭证" }).click();
  await page.locator("tr[data-credential-id]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-credentials.png"), fullPage: true });
  await page.locator('tr[data-credential-id="crd_demo_wechat_store"]').getByRole("button", { name: "编辑" }).click();
  await page.getByRole("dialog").getByLabel("字段值 5").waitFor();
  await settle();
  await page.screenshot(shot("look-credentials-edit.png"));
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "登记凭证" }).click();
  await page.getByRole("dialog").getByRole("combobox", { name: "平台" }).waitFor();
  await settle();
  await page.screenshot(shot("look-credentials-new.png"));
  await page.keyboard.press("Escape");
  await page.close();
});

test("industry packs and event dictionary screenshots @look", async ({ browser }) => {
  test.setTimeout(120_000);
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/industry-packs", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.locator("[data-slot=industry-pack]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-industry-packs.png"), fullPage: true });
  await page.locator('[data-pack-code="medical_beauty"]').getByRole("button", { name: "编辑预设" }).click();
  await page.getByRole("dialog").getByText("修改行业包预设").waitFor();
  await settle();
  await page.screenshot(shot("look-industry-preset.png"));
  await page.keyboard.press("Escape");
  await page.evaluate(() => {
    location.hash = "#/admin/event-dictionary";
  });
  await page.locator("tr[data-event-code]").first().waitFor();
  await settle();
  await page.screenshot({ ...shot("look-event-dictionary.png"), fullPage: true });
  await page.close();
});

test("compliance and publish policies screenshots @look", async ({ browser }) => {
  const token = await token_for(PHONES.admin);
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const settle = () => page.waitForTimeout(400);
  await open_app(page, "/admin/compliance", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.getByRole("textbox", { name: "广告法绝对化用语正则" }).waitFor();
  await settle();
  await page.screenshot({ ...shot("look-compliance.png"), fullPage: true });
  await open_app(page, "/admin/publish-policies", { token });
  await page.locator("[data-slot=policy-row]").first().waitFor();
  await page.getByRole("button", { name: "新增场景" }).click();
  await page.getByRole("button", { name: "新增场景" }).click();
  await settle();
  await page.screenshot({ ...shot("look-publish-policies.png"), fullPage: true });
  await page.close();
});
