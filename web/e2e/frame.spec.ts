import fs from "node:fs";
import { expect, test } from "@playwright/test";
import { PHONES, notice, open_app, open_sidebar, route_of, sidebar_of, token_for } from "./helpers";

test.describe("frame", () => {
  test("drawer closing rules", async ({ page }) => {
    await open_app(page, "/", { token: await token_for(PHONES.admin) });
    const drawer = page.getByRole("complementary", { name: "会话" });
    await expect(drawer).toBeVisible();
    await expect(drawer.getByText("按 Esc 关闭会话")).toBeVisible();
    await expect.poll(() => route_of(page)).toBe("/dashboard");

    // Between / and /dashboard the drawer stays; any other route change closes it.
    await page.evaluate(() => (location.hash = "#/"));
    await expect.poll(() => route_of(page)).toBe("/dashboard");
    await expect(drawer).toBeVisible();
    await page.evaluate(() => (location.hash = "#/content"));
    await expect(drawer).toBeHidden();

    // Its own top-right controls do not count as an outside press.
    await page.getByRole("button", { name: "新建会话" }).click();
    await expect(drawer).toBeVisible();
    await page.getByRole("button", { name: "会话历史" }).click();
    await expect(drawer).toBeVisible();

    await page.keyboard.press("Escape");
    await expect(drawer).toBeHidden();

    await page.getByRole("button", { name: "新建会话" }).click();
    await expect(drawer).toBeVisible();
    await page.mouse.click(300, 400);
    await expect(drawer).toBeHidden();

    // An Escape taken by an open menu is not the drawer's.
    await page.getByRole("button", { name: "新建会话" }).click();
    await open_sidebar(page);
    await expect(drawer).toBeHidden(); // the press on the sidebar button was outside the drawer
    await page.getByRole("button", { name: "新建会话" }).click();
    await expect(drawer).toBeVisible();
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(drawer).toBeHidden();
  });

  test("the index redirect holds when the address returns to / while the dashboard still loads", async ({ page }) => {
    // Hold the dashboard's page script, as a loaded machine does, until the address has come back to /.
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    let requested = false;
    await page.route(/\/assets\/dashboard_page-[^/]*\.js$/, async (route) => {
      requested = true;
      await held;
      await route.continue();
    });
    await open_app(page, "/", { token: await token_for(PHONES.admin) });
    await expect.poll(() => route_of(page)).toBe("/dashboard");
    await expect.poll(() => requested).toBe(true);

    await page.evaluate(
      () =>
        new Promise<void>((resolve) => {
          window.addEventListener("popstate", () => setTimeout(resolve, 0), { once: true });
          location.hash = "#/";
        }),
    );
    release();
    await expect.poll(() => route_of(page)).toBe("/dashboard");
    await expect(page.getByRole("heading", { level: 1, name: "数据" })).toBeVisible();
  });

  test("the sidebar closes on a press outside it and the executor's status becomes a notice", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
    await open_sidebar(page);
    await page.mouse.click(640, 700);
    await expect(sidebar_of(page)).toHaveAttribute("data-state", "closed");
    await expect(page.getByRole("button", { name: "显示侧栏" })).toBeVisible();

    // Outside the shell nothing subscribes; with the stand-in shell the root does.
    await expect.poll(() => page.evaluate(() => (window as any).__ORVANE_FAKE__.subscriptions().map((s: any) => s.event))).toContain("local-executor-status");
    await page.evaluate(() => (window as any).__ORVANE_FAKE__.emit("local-executor-status", { record_id: "r1", status: "failed", exit_code: 3, message: null }));
    await expect(notice(page, "本机发布失败")).toBeVisible();
    await page.evaluate(() => (window as any).__ORVANE_FAKE__.emit("local-executor-status", { record_id: "r1", status: "succeeded", exit_code: 0, message: "已发布到知乎" }));
    await expect(notice(page, "已发布到知乎")).toBeVisible();
  });

  test("notifications are marked read and the badge follows", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
    await open_sidebar(page);
    await page.getByRole("button", { name: "用户菜单" }).click();
    const entry = page.getByRole("menuitem", { name: /^通知/ });
    const badge = entry.locator("[data-slot=unread-badge]");
    await expect(badge).toHaveText(/^\d+$/);
    const before = Number(await badge.textContent());
    await entry.click();

    const dialog = page.getByRole("dialog", { name: "通知" });
    await expect(dialog.getByText("共 25 条")).toBeVisible();
    // An unread item without a link: marked read, list and badge refreshed, dialog stays.
    const welcome = dialog.locator("li button").filter({ hasText: "欢迎使用内容运营 AI" }).filter({ hasNotText: "（" });
    await expect(welcome.getByRole("img", { name: "未读" })).toBeVisible();
    await welcome.click();
    await expect(welcome.getByRole("img", { name: "未读" })).toHaveCount(0);
    await expect(dialog).toBeVisible();
    await dialog.getByRole("button", { name: "关闭" }).click();
    await page.getByRole("button", { name: "用户菜单" }).click();
    await expect(page.getByRole("menuitem", { name: /^通知/ }).locator("[data-slot=unread-badge]")).toHaveText(String(before - 1));
    await page.getByRole("menuitem", { name: /^通知/ }).click();

    await dialog.getByRole("button", { name: "全部已读" }).click();
    await expect(notice(page, "已全部标记为已读")).toBeVisible();
    await dialog.getByRole("tab", { name: "仅未读" }).click();
    await expect(dialog.getByText("暂无未读通知")).toBeVisible();
    await expect(dialog.getByRole("button", { name: "全部已读" })).toBeDisabled();
    await dialog.getByRole("button", { name: "关闭" }).click();
    await page.getByRole("button", { name: "用户菜单" }).click();
    await expect(page.getByRole("menuitem", { name: /^通知/ }).locator("[data-slot=unread-badge]")).toHaveCount(0);
  });

  test("a data export is requested and downloaded", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
    await open_sidebar(page);
    await page.getByRole("button", { name: "用户菜单" }).click();
    await page.getByRole("menuitem", { name: "账号与数据" }).click();
    const dialog = page.getByRole("dialog", { name: "账号与数据" });
    await expect(dialog.getByText("导出我的数据")).toBeVisible();
    await dialog.getByRole("button", { name: "申请导出" }).click();
    await expect(notice(page, "已提交导出任务，完成后可在此下载")).toBeVisible();

    // The watch reloads every 3 s until the job is done.
    const download_button = dialog.getByRole("button", { name: "下载" }).first();
    await expect(download_button).toBeVisible({ timeout: 20_000 });
    await expect(dialog.getByText("可下载").first()).toBeVisible();
    const [download] = await Promise.all([page.waitForEvent("download"), download_button.click()]);
    expect(download.suggestedFilename()).toMatch(/\.json$/);
    const file = await download.path();
    const data = JSON.parse(fs.readFileSync(file!, "utf8"));
    expect(typeof data).toBe("object");
  });
});
