// Accessibility audit of every screen the frame offers today: signed out and in,
// each dialog, each route of the navigation and the refused page.
import { expect, test, type Page } from "@playwright/test";
import { PAGE_ROUTES } from "../layout/routes";
import { expect_no_serious_a11y_violations } from "./a11y";
import { GALLERY_PREFIX } from "./global_setup";
import { PAGE_ORIGIN, PHONES, notice, open_app, open_sidebar, route_of, sidebar_of, token_for } from "./helpers";

/** Waits until the route's page has left its loading skeleton. */
async function settled(page: Page) {
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

/** A concrete address for each route of the table (parameters filled in). */
const ROUTE_SAMPLES = PAGE_ROUTES.map((route) =>
  route.path.replace(":session_id", "a11y-session").replace(":code", "privacy_policy"),
);

test.describe("accessibility audit", () => {
  // Each audit reads the whole page; the walks through several screens need more than the default.
  test.describe.configure({ timeout: 120_000 });

  test("signed out: frame, sidebar, sign-in dialog and agreement pages", async ({ page }) => {
    await open_app(page, "/dashboard");
    await settled(page);
    await expect_no_serious_a11y_violations(page, "signed-out frame");

    await open_sidebar(page);
    await expect_no_serious_a11y_violations(page, "signed-out sidebar");

    await sidebar_of(page).getByRole("button", { name: "登录" }).click();
    const dialog = page.getByRole("dialog", { name: "注册 / 登录" });
    await expect(dialog).toBeVisible();
    await expect_no_serious_a11y_violations(page, "sign-in dialog");

    // The agreement reminder is danger-coloured text: audit it on screen.
    await dialog.getByRole("textbox", { name: "手机号" }).fill("13800000001");
    await dialog.getByRole("textbox", { name: "验证码" }).fill("123456");
    await dialog.getByRole("button", { name: "登录" }).click();
    await expect(dialog.getByRole("status")).toHaveText(/^请先阅读并同意/);
    await expect_no_serious_a11y_violations(page, "sign-in dialog with its error line");
    await page.keyboard.press("Escape");

    for (const code of ["user_agreement", "privacy_policy"]) {
      await page.goto(page.url().replace(/#.*$/, `#/legal/${code}`));
      await expect(page.getByText(/^最近更新/)).toBeVisible();
      await expect_no_serious_a11y_violations(page, `agreement ${code}`);
    }
    await page.goto(page.url().replace(/#.*$/, "#/legal/unknown"));
    await expect(page.getByText("协议不存在")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "unknown agreement");
  });

  test("signed in: frame, user menu, notifications and account-and-data dialogs", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
    await settled(page);
    await expect_no_serious_a11y_violations(page, "signed-in frame with the drawer");

    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await open_sidebar(page);
    await expect_no_serious_a11y_violations(page, "signed-in sidebar");

    await page.getByRole("button", { name: "用户菜单" }).click();
    await expect(page.getByRole("menu")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "user menu");

    // Keyboard focus on the sign-out entry puts danger text on the highlight.
    await page.getByRole("menuitem", { name: "退出登录" }).focus();
    await expect_no_serious_a11y_violations(page, "user menu with sign-out focused");

    await page.getByRole("menuitem", { name: /^通知/ }).click();
    const notifications = page.getByRole("dialog", { name: "通知" });
    await expect(notifications.locator("li").first()).toBeVisible();
    await expect_no_serious_a11y_violations(page, "notifications dialog");
    await notifications.getByRole("tab", { name: "仅未读" }).click();
    await expect(notifications.getByRole("tab", { name: "仅未读" })).toHaveAttribute("aria-selected", "true");
    await expect(notifications.getByText("加载中…")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "notifications dialog, unread tab");
    await notifications.getByRole("button", { name: "关闭", exact: true }).click();

    await page.getByRole("button", { name: "用户菜单" }).click();
    await page.getByRole("menuitem", { name: "账号与数据" }).click();
    const account = page.getByRole("dialog", { name: "账号与数据" });
    await expect(account.getByText("导出我的数据")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "account-and-data dialog");
  });

  // One test per route, so a new route is audited with a name that says which.
  for (const route of ROUTE_SAMPLES) {
    test(`route ${route}`, async ({ page }) => {
      await open_app(page, route, { token: await token_for(PHONES.admin) });
      await expect.poll(() => route_of(page)).toBe(route);
      await settled(page);
      await expect_no_serious_a11y_violations(page, `route ${route}`);
    });
  }

  test("the refused page", async ({ page }) => {
    await open_app(page, "/admin/users", { token: await token_for(PHONES.newcomer) });
    await expect(notice(page, "没有访问该页面的权限").first()).toBeVisible();
    await expect.poll(() => route_of(page)).toBe("/dashboard");
    await settled(page);
    await expect_no_serious_a11y_violations(page, "refused page with its notice");
  });

  test("shared views in every variant, notices and the confirm dialog", async ({ page }) => {
    await page.goto(`${PAGE_ORIGIN}${GALLERY_PREFIX}`);
    await expect(page.getByRole("heading", { name: "共享视图" })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "shared views");

    await page.getByRole("button", { name: "显示提示" }).click();
    await expect(page.locator("[data-slot=notice]")).toHaveCount(3);
    await expect_no_serious_a11y_violations(page, "notices of each variant");

    await page.getByRole("button", { name: "删除示例" }).click();
    const dialog = page.getByRole("dialog", { name: "删除会话" });
    await expect(dialog).toBeVisible();
    await expect_no_serious_a11y_violations(page, "confirm dialog");
    await dialog.getByRole("button", { name: "确认删除" }).click();
    await expect(dialog.getByRole("button", { name: "处理中…" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "confirm dialog while pending");
  });
});
