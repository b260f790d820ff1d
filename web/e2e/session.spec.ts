import { expect, test } from "@playwright/test";
import { PHONES, open_app, open_sidebar, route_of, sidebar_of, sms_codes, wait_for_sms_code } from "./helpers";

test.describe("sign-in", () => {
  test("signs in with the SMS code from the service log", async ({ page }) => {
    await open_app(page, "/content");
    await open_sidebar(page);
    await sidebar_of(page).getByRole("button", { name: "登录" }).click();

    const dialog = page.getByRole("dialog", { name: "注册 / 登录" });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByText("未注册手机号验证后将自动创建账号")).toBeVisible();
    await expect(dialog.getByRole("img", { name: "内容运营 AI" })).toBeVisible();

    const phone = dialog.getByRole("textbox", { name: "手机号" });
    await phone.fill("138-0000-0002");
    await expect(phone).toHaveValue("13800000002");
    const seen = sms_codes(PHONES.operator).length;
    await dialog.getByRole("button", { name: "获取验证码" }).click();
    await expect(dialog.getByRole("button", { name: /s 后重发$/ })).toBeDisabled();
    const code = await wait_for_sms_code(PHONES.operator, seen);
    await dialog.getByRole("textbox", { name: "验证码" }).fill(code);

    // Without the agreement nothing is sent.
    await dialog.getByRole("button", { name: "登录" }).click();
    await expect(dialog.getByRole("status")).toHaveText("请先阅读并同意《用户协议》和《隐私政策》");
    await expect(dialog).toBeVisible();

    await dialog.getByRole("checkbox", { name: "同意协议" }).click();
    await dialog.getByRole("button", { name: "登录" }).click();
    await expect(dialog).toBeHidden();
    await expect.poll(() => route_of(page)).toBe("/dashboard");
    await expect(page.getByRole("button", { name: "用户菜单" })).toBeVisible();
    expect(await page.evaluate(() => (window as any).__ORVANE_FAKE__.token())).toMatch(/\S+/);

    // The vault keeps the sign-in across a reload, as the credential store does across starts.
    await page.reload();
    await open_sidebar(page);
    await expect(page.getByRole("button", { name: "用户菜单" })).toBeVisible();

    // Signing out empties the vault and brings the sign-in button back.
    await page.getByRole("button", { name: "用户菜单" }).click();
    await page.getByRole("menuitem", { name: "退出登录" }).click();
    await expect(sidebar_of(page).getByRole("button", { name: "登录" })).toBeVisible();
    expect(await page.evaluate(() => (window as any).__ORVANE_FAKE__.token())).toBeNull();
  });

  test("a revoked token ends signed out with the login dialog open", async ({ page }) => {
    await open_app(page, "/dashboard", { token: "revoked-or-made-up" });
    await expect(page.getByRole("dialog", { name: "注册 / 登录" })).toBeVisible();
    expect(await page.evaluate(() => (window as any).__ORVANE_FAKE__.token())).toBeNull();
  });

  test("reads an agreement signed out, also through the login form's link", async ({ page }) => {
    await open_app(page, "/legal/privacy_policy");
    await expect(page.getByText(/^最近更新：\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}$/)).toBeVisible();
    await expect(page.locator("[data-slot=markdown-content]")).toContainText("隐私");

    await open_sidebar(page);
    await sidebar_of(page).getByRole("button", { name: "登录" }).click();
    const dialog = page.getByRole("dialog", { name: "注册 / 登录" });
    await dialog.getByRole("link", { name: "《用户协议》" }).click();
    await expect(dialog).toBeHidden();
    await expect.poll(() => route_of(page)).toBe("/legal/user_agreement");
    await expect(page.locator("[data-slot=markdown-content]")).toContainText("用户协议");

    await page.goto(page.url().replace(/#.*$/, "#/legal/unknown"));
    await expect(page.getByText("协议不存在")).toBeVisible();
  });
});
