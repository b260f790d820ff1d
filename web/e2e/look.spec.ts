// Screenshots for judging the look by eye; no assertions on pixels.
// Run with: ORVANE_LOOK=1 npx playwright test --grep @look
import path from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "@playwright/test";
import { GALLERY_PREFIX } from "./global_setup";
import { API_BASE, PAGE_ORIGIN, PHONES, open_app, open_gallery, open_sidebar, token_for } from "./helpers";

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
