// The account pages against the real service. Payments are made as the finance user,
// whose recharge balance starts at nothing and whom no other browser test pays for;
// the usage view reads the admin's demo usage.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";
import { read_qr } from "./qr";

test.describe.configure({ timeout: 150_000 });

async function open_account(page: Page, route: string, token: string, heading: string | RegExp) {
  await open_app(page, route, { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: heading })).toBeVisible();
  await expect(page.locator("main [aria-busy=true]")).toHaveCount(0);
}

const dialog = (page: Page, name: string) => page.getByRole("dialog", { name });
const micros = (yuan: string) => Math.round(Number(yuan) * 100) * 10_000;
const money = (yuan: string) => `¥${new Intl.NumberFormat("zh-CN", { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(Number(yuan))}`;

async function pay_through_mock_page(page: Page) {
  const qr = page.getByRole("img", { name: "付款二维码" });
  await expect(qr).toBeVisible();
  const address = read_qr(await qr.screenshot());
  expect(address).toMatch(/\/mock-pay\/[0-9a-f]{64}$/);
  const phone = await page.context().newPage();
  await phone.goto(address!);
  await expect(phone.getByRole("heading", { name: "模拟支付" })).toBeVisible();
  await phone.getByRole("button", { name: "确认支付" }).click();
  await expect(phone.getByRole("heading", { name: "支付成功" })).toBeVisible();
  await phone.close();
}

test.describe("account pages", () => {
  test("usage view: balance, cards and charts; a new range reads usage again; the alert setting", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const account = await read_api(token, "/billing/account");
    const urls: string[] = [];
    page.on("request", (r) => {
      if (new URL(r.url()).pathname.endsWith("/billing/usage")) urls.push(r.url());
    });
    await open_account(page, "/account/usage", token, "用量");
    const card = page.locator("[data-slot=balance-card]");
    await expect(card).toContainText("充值余额");
    await expect(card).toContainText(money(account.recharge_amount));
    await expect(card).toContainText("余额预警已开启");
    await expect(page.locator("[data-slot=consumed-value]")).toHaveText(money(account.total_consumed_amount));
    await expect(page.getByText(/统计窗口：近 30 天 · \d\d\/\d\d - \d\d\/\d\d · 单位：元/)).toBeVisible();
    await expect(page.locator("[data-slot=trend-chart] .recharts-line").first()).toBeVisible();
    await expect_no_serious_a11y_violations(page, "usage view");

    const before = urls.length;
    await page.getByRole("button", { name: /时间维度/ }).click();
    await page.getByRole("button", { name: "近 7 天" }).click();
    await expect.poll(() => urls.length).toBeGreaterThan(before);
    const last = new URL(urls[urls.length - 1]);
    const days = (Date.parse(last.searchParams.get("end_at")!) - Date.parse(last.searchParams.get("start_at")!)) / 86_400_000;
    expect(Math.round(days)).toBe(7);
    await expect(page.getByText(/统计窗口：近 7 天 · \d\d\/\d\d - \d\d\/\d\d · 单位：元/)).toBeVisible();

    // The subscription tab shows the monthly card's balance instead.
    await page.getByRole("tab", { name: "订阅" }).click();
    await expect(card).toContainText("月卡");
    await expect(card).not.toContainText("去设置");
    await page.getByRole("tab", { name: "充值" }).click();

    // Alert setting: a bad threshold is refused and nothing is kept; a good one is.
    await card.getByRole("button", { name: "去设置" }).click();
    const alert = dialog(page, "余额预警设置");
    await expect(alert.getByRole("textbox", { name: "预警阈值" })).toHaveValue("15");
    await expect_no_serious_a11y_violations(page, "balance alert dialog");
    for (const bad of ["0", "5000001", "12.5", "abc"]) {
      await alert.getByRole("textbox", { name: "预警阈值" }).fill(bad);
      await alert.getByRole("button", { name: "保存设置" }).click();
      await expect(notice(page, "请输入 1 元至 5000000 元之间的金额").first()).toBeVisible();
      await expect(alert).toBeVisible();
    }
    await alert.getByRole("button", { name: "取消" }).click();
    await card.getByRole("button", { name: "去设置" }).click();
    await expect(alert.getByRole("textbox", { name: "预警阈值" })).toHaveValue("15");
    await alert.getByRole("switch", { name: "预警开关" }).click();
    await alert.getByRole("textbox", { name: "预警阈值" }).fill("80");
    await alert.getByRole("button", { name: "保存设置" }).click();
    await expect(notice(page, "余额预警设置已保存")).toBeVisible();
    await expect(alert).toBeHidden();
    await expect(card).toContainText("余额预警未开启");
    await card.getByRole("button", { name: "去设置" }).click();
    await expect(alert.getByRole("textbox", { name: "预警阈值" })).toHaveValue("80");
    await expect(alert.getByRole("switch", { name: "预警开关" })).toHaveAttribute("aria-checked", "false");
  });

  test("recharge ¥50 through the 模拟支付 page: one order for a double click, the balance and the notice", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    const before = await read_api(token, "/billing/account");
    const orders = sent_bodies(page, "POST", /\/billing\/recharge-orders$/);
    await open_account(page, "/account/recharge", token, /充值\/订阅/);
    await expect(page.getByRole("button", { name: "订阅标准周卡" })).toBeEnabled();
    await expect_no_serious_a11y_violations(page, "recharge view");

    await page.getByRole("button", { name: "¥50", exact: true }).click();
    await expect(page.getByText("当前金额预计到账 ¥50.00 余额")).toBeVisible();
    await page.getByRole("radio", { name: "微信支付" }).click();
    await page.getByRole("button", { name: "立即充值" }).dblclick();
    const pay = dialog(page, "扫码支付");
    await expect(pay).toBeVisible();
    await expect(pay).toContainText("微信支付");
    await expect(pay).toContainText("¥50.00");
    await expect(pay).toContainText("二维码有效期 15 分钟");
    expect(orders).toHaveLength(1);
    expect(orders[0]).toMatchObject({ amount: "50", channel: "wechat_pay" });
    expect(orders[0].idempotency_key).toMatch(/^[0-9a-f-]{36}$/);
    await expect_no_serious_a11y_violations(page, "payment dialog, pending");

    const credited = new Promise<boolean>((resolve) => {
      void page.evaluate(
        () => new Promise<boolean>((done) => window.addEventListener("billing:credits-changed", () => done(true), { once: true })),
      ).then(resolve);
    });
    await pay_through_mock_page(page);
    await expect(dialog(page, "支付成功")).toBeVisible({ timeout: 15_000 });
    await expect(notice(page, "充值已到账")).toBeVisible();
    expect(await credited).toBe(true);
    await expect_no_serious_a11y_violations(page, "payment dialog, paid");

    const after = await read_api(token, "/billing/account");
    expect(micros(after.recharge_amount) - micros(before.recharge_amount)).toBe(50_000_000);
    await expect(page.getByText(`当前可用余额 ${money(after.available_amount)}`)).toBeVisible();
    // A paid order is not cancelled by closing its dialog; "查看账单" goes to the bill.
    const cancels = sent_bodies(page, "POST", /\/cancel$/);
    await dialog(page, "支付成功").getByRole("button", { name: "查看账单" }).click();
    await expect(page.getByRole("heading", { level: 1, name: "账单" })).toBeVisible();
    expect(cancels).toHaveLength(0);
  });

  test("amount rules, closing a pending payment cancels it, and an expired one says so", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    const orders = sent_bodies(page, "POST", /\/billing\/recharge-orders$/);
    const cancels: string[] = [];
    page.on("request", (r) => {
      if (r.method() === "POST" && r.url().endsWith("/cancel")) cancels.push(r.url());
    });
    await open_account(page, "/account/recharge", token, /充值\/订阅/);
    await page.getByRole("button", { name: "自定义", exact: true }).click();
    const field = page.getByRole("textbox", { name: "自定义充值金额" });
    await expect(field).toHaveAttribute("placeholder", "最低 5 元");
    await field.pressSequentially("4a.-");
    await expect(field).toHaveValue("4");
    await page.getByRole("button", { name: "立即充值" }).click();
    await expect(notice(page, "充值金额最低为5元")).toBeVisible();
    await field.fill("");
    await field.pressSequentially("50001");
    await page.getByRole("button", { name: "立即充值" }).click();
    await expect(notice(page, "充值金额最低为5元").first()).toBeVisible();
    expect(orders).toHaveLength(0);

    // Closing the dialog of a pending order cancels it.
    await field.fill("");
    await field.pressSequentially("6");
    await page.getByRole("button", { name: "立即充值" }).click();
    await expect(dialog(page, "扫码支付")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect.poll(() => cancels.length).toBe(1);
    const order_id = cancels[0].split("/").slice(-2)[0];
    const status_now = () =>
      fetch(cancels[0].replace(/\/cancel$/, "/query"), { method: "POST", headers: { authorization: `Bearer ${token}` } })
        .then((r) => r.json())
        .then((body) => `${body.data.id}:${body.data.status}`);
    await expect.poll(status_now).toBe(`${order_id}:closed`);

    // An order left alone expires on the service clock; the poll then shows it closed.
    await page.getByRole("button", { name: "立即充值" }).click();
    const pay = dialog(page, "扫码支付");
    await expect(pay.getByRole("img", { name: "付款二维码" })).toBeVisible();
    await expect(pay.getByText("订单已取消，请重新下单")).toBeVisible({ timeout: 60_000 });
    await expect(pay).toContainText("¥6.00");
    await expect_no_serious_a11y_violations(page, "payment dialog, closed");
    await pay.getByRole("button").filter({ hasText: /^关闭$/ }).click();
    await expect(pay).toBeHidden();
    expect(cancels).toHaveLength(1);
  });

  test("with no payment channel available recharging is greyed out; the pricing dialog", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    await page.route(/\/billing\/payment-channels$/, (route) =>
      route.fulfill({
        json: {
          code: 0,
          message: "ok",
          data: [
            { channel: "alipay", available: false, reason: "支付宝商户号待签约" },
            { channel: "wechat_pay", available: false, reason: null },
          ],
        },
      }),
    );
    const orders = sent_bodies(page, "POST", /\/billing\/(recharge|subscription)-orders$/);
    await open_account(page, "/account/recharge", token, /充值\/订阅/);
    await expect(page.getByText("在线充值暂不可用：支付宝商户号待签约。")).toBeVisible();
    await expect(page.getByRole("button", { name: "立即充值" })).toBeDisabled();
    await expect(page.getByRole("radio", { name: "支付宝" })).toHaveAttribute("aria-disabled", "true");
    await expect(page.getByRole("radio", { name: "微信支付" })).toHaveAttribute("aria-disabled", "true");
    await page.getByRole("radio", { name: "微信支付" }).hover();
    await expect(page.getByRole("tooltip")).toContainText("渠道不可用");
    await expect_no_serious_a11y_violations(page, "recharge view, channels closed");

    await page.getByRole("button", { name: "订阅标准月卡" }).click();
    const method = dialog(page, "选择支付方式");
    await expect(method).toContainText("标准月卡 ¥169.00 · 到账 ¥169.00 余额");
    await method.getByRole("radio", { name: "支付宝" }).click({ force: true });
    await expect(method.getByRole("radio", { name: "支付宝" })).toHaveAttribute("aria-checked", "false");
    await expect(method.getByRole("button", { name: "确认支付" })).toBeDisabled();
    await method.getByRole("button", { name: "取消" }).click();
    expect(orders).toHaveLength(0);

    await page.getByRole("button", { name: "查看计费与赠送说明" }).click();
    const pricing = dialog(page, "计费与赠送说明");
    await expect(pricing.getByRole("cell", { name: "输出图 · 261～463 万像素" })).toBeVisible();
    await expect(pricing.getByRole("cell", { name: "1 个自然月" })).toBeVisible();
    await expect(pricing.getByRole("cell", { name: "首次充值" })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "pricing dialog");
    await pricing.getByRole("button", { name: "关闭", exact: true }).last().click();
    await expect(pricing).toBeHidden();
  });
});
