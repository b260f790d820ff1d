// Platform accounts in the sidebar, the add dialog and the three authorisation
// dialogs, against the real service and its 模拟授权 page.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, open_sidebar, sidebar_of, token_for } from "./helpers";

async function open_accounts(page: Page, phone: string): Promise<void> {
  await open_app(page, "/dashboard", { token: await token_for(phone) });
  await open_sidebar(page);
}

const group = (page: Page) => sidebar_of(page).locator('[data-nav-group="accounts"]');
const row = (page: Page, name: string) => group(page).getByRole("listitem").filter({ hasText: name });

async function open_add_dialog(page: Page) {
  await group(page).getByRole("button", { name: "添加账号" }).click();
  const dialog = page.getByRole("dialog", { name: "添加账号" });
  await expect(dialog.getByRole("button", { name: "知乎" })).toBeVisible();
  return dialog;
}

/** Addresses the page handed to the shell's URL opener, in order. */
async function opened_urls(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    (window as any).__ORVANE_FAKE__.calls
      .filter((c: { cmd: string }) => c.cmd === "opener|open_url")
      .map((c: { args: { url: string } }) => c.args.url),
  );
}

async function tooltip_of(page: Page, name: string): Promise<string> {
  await row(page, name).getByText(name, { exact: true }).hover();
  const tip = page.getByRole("tooltip");
  await expect(tip).toBeVisible();
  const text = (await tip.textContent()) ?? "";
  await page.mouse.move(900, 700, { steps: 4 });
  await expect(tip).toHaveCount(0);
  return text;
}

test("the sidebar lists the accounts with health dots and tooltips, and rechecks their health", async ({ page }) => {
  await open_accounts(page, PHONES.admin);
  await expect(row(page, "橙帆科技服务号")).toBeVisible();
  const dots = await group(page).locator("[data-account-id]").evaluateAll((rows) =>
    rows.map((r) => [r.querySelector("span.truncate")?.textContent, r.querySelector("[data-health]")?.getAttribute("data-health")]),
  );
  expect(dots).toEqual(
    expect.arrayContaining([
      ["橙帆科技服务号", "healthy"],
      ["橙帆增长笔记", "warning"],
      ["橙帆会员小程序", "healthy"],
      ["orvane_global", "error"],
      ["橙帆生活研究所", "unknown"],
    ]),
  );
  await expect(row(page, "橙帆会员小程序")).toContainText("微信小程序");
  await expect(row(page, "橙帆生活研究所").locator("[data-slot=account-avatar]")).toHaveText("橙");
  expect(await tooltip_of(page, "橙帆增长笔记")).toMatch(/^授权将于 3 天后过期检查于 \d{4}\/\d\d\/\d\d \d\d:\d\d$/);
  expect(await tooltip_of(page, "橙帆科技服务号")).toMatch(/^正常检查于/);
  expect(await tooltip_of(page, "橙帆生活研究所")).toBe("未知");
  await expect_no_serious_a11y_violations(page, "sidebar accounts");

  // The recheck spins while it runs and its answer replaces the list.
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route("**/api/v1/accounts/health", async (route) => {
    await held;
    await route.continue();
  });
  const recheck = group(page).getByRole("button", { name: "重新检查账号健康度" });
  await recheck.click();
  await expect(recheck).toBeDisabled();
  await expect(recheck.locator("svg")).toHaveClass(/animate-spin/);
  release();
  await expect(recheck).toBeEnabled();
  await expect(recheck.locator("svg")).not.toHaveClass(/animate-spin/);
  expect(await tooltip_of(page, "橙帆生活研究所")).toMatch(/^未知检查于/);
});

test("a generic platform is added from the dialog and deleted again", async ({ page }) => {
  await open_accounts(page, PHONES.operator);
  const dialog = await open_add_dialog(page);
  await expect(dialog.getByRole("button", { name: "知乎" })).toHaveAttribute("aria-disabled", "true");
  await expect(dialog.getByRole("button", { name: "微信小程序" })).toHaveCount(0);
  await expect(dialog.getByRole("button", { name: "飞书机器人" })).toHaveCount(0);
  await dialog.getByRole("button", { name: "知乎" }).hover();
  await expect(page.getByRole("tooltip")).toHaveText("知乎已授权");
  await dialog.getByRole("button", { name: "微信公众号" }).hover();
  await expect(page.getByRole("tooltip")).toHaveText("微信公众号（可继续添加其他公众号）");
  await expect_no_serious_a11y_violations(page, "add account dialog");

  await dialog.getByRole("button", { name: "小红书" }).click();
  await expect(notice(page, "账号已添加")).toBeVisible();
  await expect(dialog).toBeHidden();
  await expect(row(page, "小红书")).toBeVisible();

  await row(page, "小红书").getByRole("button", { name: "解绑 小红书" }).click();
  const confirm = page.getByRole("dialog", { name: "解绑账号" });
  await expect(confirm).toContainText("将在本平台解除「小红书」的绑定并停止展示；解绑只解除本平台绑定，微信侧授权不会取消");
  await expect_no_serious_a11y_violations(page, "unbind confirmation");
  await confirm.getByRole("button", { name: "解绑" }).click();
  await expect(notice(page, "账号已删除")).toBeVisible();
  await expect(confirm).toBeHidden();
  await expect(row(page, "小红书")).toHaveCount(0);
});

test("a WeChat account is unbound through its authoriser", async ({ page }) => {
  await open_accounts(page, PHONES.operator);
  const calls: string[] = [];
  page.on("request", (r) => {
    if (r.method() !== "GET") calls.push(`${r.method()} ${r.url().replace(API_BASE, "")}`);
  });
  await row(page, "林间运营手记").getByRole("button", { name: "解绑 林间运营手记" }).click();
  await page.getByRole("dialog", { name: "解绑账号" }).getByRole("button", { name: "解绑" }).click();
  await expect(notice(page, "已解除绑定")).toBeVisible();
  await expect(row(page, "林间运营手记")).toHaveCount(0);
  expect(calls.filter((c) => c.includes("unbind") || c.startsWith("DELETE"))).toEqual([
    expect.stringMatching(/^POST \/wechat\/authorizers\/[0-9a-f]{32}\/unbind$/),
  ]);
});

test("Zhihu: the address opens in the system browser and the 模拟授权 page's confirmation adds the account", async ({ page, context }) => {
  await open_accounts(page, PHONES.admin);
  const dialog = await open_add_dialog(page);
  await dialog.getByRole("button", { name: "知乎" }).click();
  const zhihu = page.getByRole("dialog", { name: "知乎账号授权" });
  await expect(zhihu).toContainText("正在进行授权...");
  await expect(zhihu).toContainText("链接 10 分钟内有效");
  await expect.poll(() => opened_urls(page)).toHaveLength(1);
  const [url] = await opened_urls(page);
  expect(url).toMatch(/\/mock-auth\/zhihu\/[0-9a-f]{64}$/);
  await expect_no_serious_a11y_violations(page, "zhihu dialog");

  const mock = await context.newPage();
  await mock.goto(url);
  await expect(mock).toHaveTitle("模拟授权");
  await expect(mock.getByText("演示管理员（138****0001）")).toBeVisible();
  await expect(mock.getByLabel("账号名称")).toHaveValue("知乎·增长实验室");
  await mock.getByRole("button", { name: "确认授权" }).click();
  await expect(mock.getByRole("heading", { name: "授权成功" })).toBeVisible();
  await mock.close();

  await expect(notice(page, "已授权：知乎·增长实验室")).toBeVisible({ timeout: 10_000 });
  await expect(zhihu).toBeHidden();
  await expect(page.getByRole("dialog", { name: "添加账号" })).toBeHidden();
  await expect(row(page, "知乎·增长实验室")).toBeVisible();
  // Now authorised, Zhihu is no longer offered.
  const again = await open_add_dialog(page);
  await expect(again.getByRole("button", { name: "知乎" })).toHaveAttribute("aria-disabled", "true");
});

test("WeChat: the QR code shows the address and a sync brings in the WeChat-side authorisations", async ({ page }) => {
  await open_accounts(page, PHONES.admin);
  let dialog = await open_add_dialog(page);
  await dialog.getByRole("button", { name: "微信公众号" }).click();
  const wechat = page.getByRole("dialog", { name: "微信公众号扫码授权" });
  await expect(wechat.getByRole("img", { name: "授权二维码" })).toBeVisible();
  await expect(wechat.getByRole("img", { name: "授权二维码" })).toHaveAttribute("width", "128");
  await expect(wechat).toContainText("二维码 10 分钟内有效，扫码后选择公众号进行「授权」");
  expect(await opened_urls(page)).toEqual([]);
  await expect_no_serious_a11y_violations(page, "wechat qr dialog");

  await wechat.getByRole("button", { name: "同步已有授权" }).click();
  await expect(notice(page, "已从微信同步 2 个已授权账号")).toBeVisible();
  await expect(wechat).toBeHidden();
  await expect(row(page, "橙帆活动订阅号")).toBeVisible();
  await expect(row(page, "橙帆商城小程序")).toBeVisible();

  dialog = await open_add_dialog(page);
  await dialog.getByRole("button", { name: "微信公众号" }).click();
  await wechat.getByRole("button", { name: "同步已有授权" }).click();
  await expect(notice(page, "已刷新 3 个已授权账号")).toBeVisible();
  await expect(wechat).toBeVisible();
});

test("X: a gateway failure is retried and the address then opens", async ({ page }) => {
  await open_accounts(page, PHONES.operator);
  let requests = 0;
  await page.route("**/api/v1/x/authorization-url", async (route) => {
    requests += 1;
    if (requests === 1) {
      await route.fulfill({ status: 503, contentType: "text/html", body: "<html>Service Unavailable</html>" });
      return;
    }
    await route.continue();
  });
  const dialog = await open_add_dialog(page);
  await dialog.getByRole("button", { name: "X", exact: true }).click();
  const x = page.getByRole("dialog", { name: "X 账号授权" });
  await expect(x).toContainText("正在进行授权...");
  expect(requests).toBe(2);
  await expect.poll(() => opened_urls(page)).toEqual([expect.stringMatching(/\/mock-auth\/x\//)]);
  await expect_no_serious_a11y_violations(page, "x dialog");
  await x.getByRole("button", { name: "取消" }).click();
  await expect(x).toBeHidden();
});

test("an address that runs out shows the expired text and offers a new one", async ({ page }) => {
  await page.clock.install();
  await open_accounts(page, PHONES.operator);
  const dialog = await open_add_dialog(page);
  await dialog.getByRole("button", { name: "X", exact: true }).click();
  const x = page.getByRole("dialog", { name: "X 账号授权" });
  await expect(x).toContainText("链接 10 分钟内有效");
  await page.clock.fastForward(9 * 60_000 + 30_000);
  await expect(x).toContainText("链接 1 分钟内有效");
  await page.clock.fastForward(31_000);
  await expect(x).toContainText("授权链接已过期，请重新生成");
  await x.getByRole("button", { name: "重新生成" }).click();
  await expect(x).toContainText("链接 10 分钟内有效");
  await expect(x.getByRole("button", { name: "刷新链接" })).toBeVisible();
  await expect.poll(() => opened_urls(page)).toHaveLength(2);
});

test("a failed address request is shown in the dialog's body", async ({ page }) => {
  await open_accounts(page, PHONES.operator);
  await page.route("**/api/v1/x/authorization-url", (route) =>
    route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ code: 400, message: "X 应用凭证未配置", data: null }) }),
  );
  const dialog = await open_add_dialog(page);
  await dialog.getByRole("button", { name: "X", exact: true }).click();
  const x = page.getByRole("dialog", { name: "X 账号授权" });
  await expect(x.getByText("X 应用凭证未配置")).toBeVisible();
  await expect(x.getByText("X 应用凭证未配置")).toHaveClass(/text-danger/);
  expect(await opened_urls(page)).toEqual([]);
});

test("without account:write the add and unbind buttons are disabled; signed out, adding asks to sign in", async ({ page, browser }) => {
  await open_accounts(page, PHONES.finance);
  await expect(row(page, "橙帆财务公告")).toBeVisible();
  await expect(group(page).getByRole("button", { name: "添加账号" })).toBeDisabled();
  await expect(row(page, "橙帆财务公告").getByRole("button", { name: "解绑 橙帆财务公告" })).toBeDisabled();
  await expect(group(page).getByRole("button", { name: "重新检查账号健康度" })).toBeEnabled();

  const reader = await browser.newPage();
  await open_accounts(reader, PHONES.reader);
  await expect(group(reader).getByText("尚未添加账号")).toBeVisible();
  await expect(group(reader).getByRole("button", { name: "添加账号" })).toBeDisabled();
  await expect(group(reader).getByRole("button", { name: "重新检查账号健康度" })).toBeDisabled();
  await reader.close();

  const visitor = await browser.newPage();
  await open_app(visitor, "/dashboard");
  await open_sidebar(visitor);
  await expect(group(visitor).getByText("尚未添加账号")).toHaveCount(0);
  await group(visitor).getByRole("button", { name: "添加账号" }).click();
  await expect(visitor.getByRole("dialog", { name: /登录/ })).toBeVisible();
  await visitor.close();
});
