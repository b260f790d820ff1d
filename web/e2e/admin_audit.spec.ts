// The audit log page as the administrator, against the service's seeded trail.
// Nothing here changes shared state: the page only reads.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { open_app, PHONES, read_api, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

const rows = (page: Page) => page.locator("tr[data-audit-id]");
const card = (page: Page) => page.locator("[data-slot=audit-trace-list]");

async function open_audit(page: Page, token: string) {
  await open_app(page, "/admin/audit-logs", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "审计日志" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

test.describe("audit log page", () => {
  test("pages, filters by trimmed action and decision, and shows an entry's details", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const queries: URLSearchParams[] = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.endsWith("/audit-logs")) queries.push(url.searchParams);
    });
    const first = await read_api(token, "/audit-logs?page=1&page_size=20");
    await open_audit(page, token);
    await expect(card(page)).toContainText(`共 ${first.total} 条；按创建时间倒序`);
    await expect(rows(page)).toHaveCount(20);
    await expect(rows(page).first()).toHaveAttribute("data-audit-id", first.items[0].id);
    await expect_no_serious_a11y_violations(page, "audit log, first page");

    await page.getByRole("button", { name: "下一页" }).click();
    const second = await read_api(token, "/audit-logs?page=2&page_size=20");
    await expect(rows(page).first()).toHaveAttribute("data-audit-id", second.items[0].id);

    // The action code applies on Enter, trimmed, and goes back to page 1.
    const retries = await read_api(token, "/audit-logs?page=1&page_size=20&action=task:retry");
    await page.getByRole("textbox", { name: "动作码" }).fill("  task:retry ");
    await page.getByRole("textbox", { name: "动作码" }).press("Enter");
    await expect(card(page)).toContainText(`共 ${retries.total} 条`);
    await expect(rows(page)).toHaveCount(retries.items.length);
    for (const cell of await rows(page).locator("td:nth-child(2)").allTextContents()) expect(cell).toBe("task:retry");
    expect(queries.at(-1)?.get("action")).toBe("task:retry");
    expect(queries.at(-1)?.get("page")).toBe("1");

    // The decision applies at once, on top of the action.
    await page.getByRole("combobox", { name: "判定筛选" }).click();
    await page.getByRole("option", { name: "拒绝" }).click();
    const denied = await read_api(token, "/audit-logs?page=1&page_size=20&action=task:retry&decision=denied");
    await expect(card(page)).toContainText(`共 ${denied.total} 条`);
    for (const cell of await rows(page).locator("td:nth-child(7)").allTextContents()) expect(cell).toBe("拒绝");
    // An entry with an error code and no outcome shows the code as its result.
    await expect(rows(page).first().locator("td").nth(7)).toHaveText(denied.items[0].error_code);

    // Cleared action via "查询": every action, still only denials.
    await page.getByRole("textbox", { name: "动作码" }).fill("   ");
    await page.getByRole("button", { name: "查询" }).click();
    const all_denied = await read_api(token, "/audit-logs?page=1&page_size=20&decision=denied");
    await expect(card(page)).toContainText(`共 ${all_denied.total} 条`);
    expect(queries.at(-1)?.has("action")).toBe(false);

    // Details of an allowed entry with before and after values.
    await page.getByRole("combobox", { name: "判定筛选" }).click();
    await page.getByRole("option", { name: "放行" }).click();
    const allowed = await read_api(token, "/audit-logs?page=1&page_size=20&decision=allowed");
    const entry = allowed.items.find((e: any) => e.before !== null && e.after !== null);
    await expect(rows(page).first()).toHaveAttribute("data-audit-id", allowed.items[0].id);
    await page.locator(`tr[data-audit-id="${entry.id}"]`).getByRole("button", { name: "详情" }).click();
    const dialog = page.getByRole("dialog", { name: "留痕详情" });
    await expect(dialog).toContainText(`审计 ID：${entry.id}`);
    await expect(dialog.getByLabel("变更前")).toHaveText(JSON.stringify(entry.before, null, 2));
    await expect(dialog.getByLabel("变更后")).toHaveText(JSON.stringify(entry.after, null, 2));
    await expect(dialog).toContainText(`${entry.target_type}·${entry.target_id}`);
    await expect_no_serious_a11y_violations(page, "audit entry details");
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);

    // A denial without values shows "—" for both.
    await page.getByRole("combobox", { name: "判定筛选" }).click();
    await page.getByRole("option", { name: "拒绝" }).click();
    await expect(card(page)).toContainText(`共 ${all_denied.total} 条`);
    const bare = all_denied.items.find((e: any) => e.before === null && e.after === null);
    await page.locator(`tr[data-audit-id="${bare.id}"]`).getByRole("button", { name: "详情" }).click();
    await expect(dialog.getByLabel("变更前")).toHaveText("—");
    await expect(dialog.getByLabel("变更后")).toHaveText("—");
  });

  test("no entries, then a failed load, then a refresh that recovers", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    let answer: "empty" | "fail" | "real" = "empty";
    await page.route("**/api/v1/audit-logs?**", (route) => {
      if (answer === "empty") return route.fulfill({ json: { code: 0, message: "", data: { items: [], total: 0 } } });
      if (answer === "fail") return route.fulfill({ status: 500, json: { code: 500, message: "审计存储暂不可用", data: null } });
      return route.fallback();
    });
    await open_audit(page, token);
    await expect(page.getByText("暂无审计留痕")).toBeVisible();
    await expect(page.getByText("内容审核、发布、审批、任务重试等动作会在此留痕")).toBeVisible();
    await expect(card(page)).toContainText("共 0 条");
    await expect(page.getByRole("navigation", { name: /分页/ })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "audit log, empty");

    answer = "fail";
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.locator("main [data-slot=inline-alert][data-variant=error]")).toContainText("审计存储暂不可用");
    await expect(rows(page)).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "audit log, load failed");

    answer = "real";
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(rows(page)).toHaveCount(20);
    await expect(page.locator("main [data-slot=inline-alert]")).toHaveCount(0);
  });
});
