import { expect, test } from "@playwright/test";
import { PHONES, notice, open_app, open_sidebar, route_of, sidebar_shape, token_for } from "./helpers";

test.describe("navigation by permission", () => {
  test("an administrator sees every group and item except the event dictionary", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.admin) });
    await open_sidebar(page);
    const shape = await sidebar_shape(page);
    expect(shape.map(([key]) => key)).toEqual(["accounts", "tallow", "resources", "execute", "account", "admin", "finance"]);
    expect(Object.fromEntries(shape)["tallow"]).toEqual(["数据", "内容", "获客", "效果", "策略"]);
    expect(Object.fromEntries(shape)["admin"]).not.toContain("事件字典");
    await expect(page.getByRole("link", { name: "数据", exact: true })).toHaveAttribute("aria-current", "page");

    await page.getByRole("link", { name: "用户", exact: true }).click();
    await expect.poll(() => route_of(page)).toBe("/admin/users");
    await expect(page.getByRole("heading", { level: 1, name: "用户" })).toBeVisible();

    // Hidden from the sidebar, yet open to whoever holds event:read.
    await page.goto(page.url().replace(/#.*$/, "#/admin/event-dictionary"));
    await expect(page.getByRole("heading", { level: 1, name: "事件字典" })).toBeVisible();
    expect(await route_of(page)).toBe("/admin/event-dictionary");
  });

  test("a user with only skill:read sees the configuration group with one item", async ({ page }) => {
    await open_app(page, "/dashboard", { token: await token_for(PHONES.reader) });
    await open_sidebar(page);
    expect(await sidebar_shape(page)).toEqual([["accounts", []], ["admin", ["技能/工具"]]]);
  });

  test("a user without permissions sees the accounts group only and is refused other pages", async ({ page }) => {
    await open_app(page, "/admin/users", { token: await token_for(PHONES.newcomer) });
    await expect(notice(page, "没有访问该页面的权限").first()).toBeVisible();
    await expect.poll(() => route_of(page)).toBe("/dashboard");
    await open_sidebar(page);
    expect(await sidebar_shape(page)).toEqual([["accounts", []]]);
    // Sent on to a dashboard closed to them too, they are still told only once.
    expect(await notice(page, "没有访问该页面的权限").count()).toBe(1);
  });

  test("the guard refuses the event dictionary without event:read", async ({ page }) => {
    await open_app(page, "/admin/event-dictionary", { token: await token_for(PHONES.reader) });
    await expect(notice(page, "没有访问该页面的权限").first()).toBeVisible();
    await expect.poll(() => route_of(page)).toBe("/dashboard");
  });

  test("redirects follow the route table", async ({ page }) => {
    await open_app(page, "/finance", { token: await token_for(PHONES.admin) });
    await expect.poll(() => route_of(page)).toBe("/finance/income");
    for (const [from, to] of [["/admin/prompts", "/admin/colleagues"], ["/account", "/account/usage"], ["/no/such/page", "/dashboard"], ["/", "/dashboard"]]) {
      await page.goto(page.url().replace(/#.*$/, `#${from}`));
      await expect.poll(() => route_of(page)).toBe(to);
    }
  });
});
