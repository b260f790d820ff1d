// The attribution report and the identifier page against the real service, as the
// administrator. The report is read only; identifiers are created here and only those
// change status, so the demo codes stay as other tests expect them.
import fs from "node:fs";
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { E2E_EXPORT_MAX_ROWS } from "./global_setup";
import { API_BASE, notice, open_app, PHONES, read_api, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_page(page: Page, route: string, heading: string) {
  const token = await token_for(PHONES.admin);
  await open_app(page, route, { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: heading })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton-list]")).toHaveCount(0);
  return token;
}

const today_utc = () => new Date().toISOString().slice(0, 10);
const kpi = (page: Page, label: string) =>
  page.locator("[data-slot=attribution-kpis] [data-slot=kpi-card]").filter({ has: page.getByText(label, { exact: true }) });

async function choose_range(page: Page, label: string) {
  await page.getByRole("combobox", { name: "时间范围" }).click();
  await page.getByRole("option", { name: label }).click();
}

async function no_script_ran(page: Page) {
  expect(await page.evaluate(() => (window as unknown as { __xss?: unknown }).__xss)).toBeUndefined();
}

async function first_line_of(path: string): Promise<string> {
  const text = fs.readFileSync(path, "utf8");
  expect(text.charCodeAt(0)).toBe(0xfeff);
  return text.slice(1).split("\r\n")[0];
}

test.describe("attribution report", () => {
  test("each range shows the service's figures; rows open their touchpoints as text", async ({ page }) => {
    const token = await open_page(page, "/attribution", "效果");
    for (const [range, label] of [
      ["30d", null],
      ["7d", "近 7 天"],
      ["90d", "近 90 天"],
    ] as const) {
      if (label) await choose_range(page, label);
      const report = await read_api(token, `/attribution/report?range=${range}`);
      await expect(kpi(page, "点击").locator("[data-slot=kpi-value]")).toHaveText(report.kpi.clicks.toLocaleString("en-US"));
      await expect(kpi(page, "曝光").locator("[data-slot=kpi-value]")).toHaveText(
        report.kpi.impressions.toLocaleString("en-US"),
      );
      await expect(kpi(page, "触点覆盖率").locator("[data-slot=kpi-value]")).toHaveText(
        `${(report.kpi.coverage * 100).toFixed(2)}%`,
      );
      await expect(page.locator("[data-slot=contents-table] tbody tr")).toHaveCount(report.contents.length);
      await expect(page.locator("[data-slot=trend-table] tbody tr")).toHaveCount(report.trend.length);
      await expect(page.locator("main [data-slot=inline-alert][data-variant=info]")).toContainText("未关联到内容");
    }
    await expect(page.locator("[data-slot=channels-table]")).toContainText("douyin_ads");
    await expect(page.locator("[data-slot=channels-table]")).toContainText("自然流量");
    await expect(page.locator("main canvas, main svg.recharts-surface")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "attribution report");

    // A content the service does not store: its id names the row and the dialog.
    const legacy = page.locator("[data-slot=contents-table] tr[data-content-id=ct_legacy_1_01]");
    await expect(legacy.getByRole("button")).toHaveText("ct_legacy_1_01");
    await legacy.getByRole("button").click();
    const legacy_dialog = page.getByRole("dialog", { name: "ct_legacy_1_01" });
    await expect(legacy_dialog.getByText("内容 KPI 与最近触点事件")).toBeVisible();
    await expect(legacy_dialog.locator("[data-slot=events-table] tbody tr").first()).toBeVisible();
    await legacy_dialog.getByRole("button", { name: "关闭" }).click();

    // Item 1 carries sources written by strangers: they show as text, nothing runs.
    const item = await read_api(token, "/attribution/contents/ct_demo_1_01?range=90d");
    const row = page.locator("[data-slot=contents-table] tr[data-content-id=ct_demo_1_01]").first();
    const title = (await row.getByRole("button").textContent()) ?? "";
    await row.click();
    const dialog = page.getByRole("dialog", { name: title });
    const events = dialog.locator("[data-slot=events-table] tbody tr");
    await expect(events).toHaveCount(item.events.length);
    await expect(dialog.locator("[data-slot=events-table]")).toContainText('<img src=x onerror="window.__xss=1">');
    await expect(dialog.locator("[data-slot=events-table]")).toContainText("<script>window.__xss=1</script>");
    await expect(dialog.locator("[data-slot=kpi-value]").nth(1)).toHaveText(item.kpi.clicks.toLocaleString("en-US"));
    await no_script_ran(page);
    await expect_no_serious_a11y_violations(page, "content dialog");
  });

  test("an export runs as a task, then downloads the CSV of the range; the dialog remembers it", async ({ page }) => {
    const token = await open_page(page, "/attribution", "效果");
    const rows = (await read_api(token, "/attribution/report?range=7d")).contents.length;
    expect(rows, "the 7-day rows fit under the service's export limit (E2E_EXPORT_MAX_ROWS)").toBeLessThanOrEqual(
      E2E_EXPORT_MAX_ROWS,
    );
    await choose_range(page, "近 7 天");
    await page.getByRole("button", { name: "导出", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "导出内容效果" });
    await expect(dialog.getByText("近 7 天")).toBeVisible();
    await expect(dialog.getByRole("button", { name: "下载 CSV" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "export dialog");
    await dialog.getByRole("button", { name: "提交导出" }).click();
    await expect(notice(page, "导出任务已提交")).toBeVisible();
    await expect(dialog.locator("[data-slot=export-task-status]")).toContainText("任务状态：");
    await expect(dialog.locator("[data-slot=export-task-status]")).toHaveText("任务状态：succeeded · 进度 100%", {
      timeout: 20_000,
    });

    await dialog.getByRole("button", { name: "关闭" }).last().click();
    await page.getByRole("button", { name: "导出", exact: true }).click();
    const download_button = page.getByRole("dialog", { name: "导出内容效果" }).getByRole("button", { name: "下载 CSV" });
    await expect(download_button).toBeVisible();
    await expect_no_serious_a11y_violations(page, "export dialog, task succeeded");
    const [download] = await Promise.all([page.waitForEvent("download"), download_button.click()]);
    expect(download.suggestedFilename()).toBe(`attribution-contents-${today_utc()}.csv`);
    expect(await first_line_of(await download.path())).toBe("内容ID,内容标题,渠道,曝光,点击,留资,加微,咨询,点击率,留资率");
  });

  test("an export too large for the service fails as a task and keeps 提交导出", async ({ page }) => {
    const token = await open_page(page, "/attribution", "效果");
    const rows = (await read_api(token, "/attribution/report?range=90d")).contents.length;
    expect(rows, "the 90-day rows exceed the service's export limit (E2E_EXPORT_MAX_ROWS)").toBeGreaterThan(E2E_EXPORT_MAX_ROWS);
    await choose_range(page, "近 90 天");
    await page.getByRole("button", { name: "导出", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "导出内容效果" });
    await dialog.getByRole("button", { name: "提交导出" }).click();
    await expect(dialog.locator("[data-slot=export-task-status]")).toContainText("任务状态：failed", { timeout: 20_000 });
    await expect(dialog.getByRole("alert")).toContainText("超过上限");
    await expect(dialog.getByRole("button", { name: "提交导出" })).toBeEnabled();
    await expect(dialog.getByRole("button", { name: "下载 CSV" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "export dialog, task failed");
  });
});

test.describe("identifiers", () => {
  test("a new identifier goes through its lifecycle; copy gives the full short link", async ({ page, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await open_page(page, "/attribution/codes", "标识管理");
    await expect(page.getByText(/^共 \d+ 条；/)).toBeVisible();
    // Identifiers the demo gives strangers' values: shown as text.
    const table = page.locator("main table");
    await expect(table).toContainText('<img src=x onerror="window.__xss=1">');
    await expect(table).toContainText("javascript:alert(1)");
    await expect(page.locator("tr[data-code=Prv1mp002]")).toContainText("wechat_mp / private");
    await expect(page.locator("tr[data-code=Arc1tk004]").getByRole("button")).toHaveText(["复制"]);
    await no_script_ran(page);
    await expect_no_serious_a11y_violations(page, "identifier list");

    await page.getByRole("button", { name: "新建标识" }).first().click();
    const dialog = page.getByRole("dialog", { name: "新建标识" });
    const generate = dialog.getByRole("button", { name: "生成标识" });
    await expect(generate).toBeDisabled();
    await dialog.getByLabel("内容 ID（必填）").fill("  ct_e2e_attribution  ");
    await expect(generate).toBeDisabled();
    await dialog.getByLabel("目标地址（必填）").fill("https://www.orvane.cn/e2e?utm_source=test");
    await dialog.getByRole("combobox", { name: "渠道" }).click();
    await page.getByRole("option", { name: "私域" }).click();
    await expect_no_serious_a11y_violations(page, "new identifier dialog");
    await generate.click();
    const made = notice(page, "标识已生成：");
    await expect(made).toBeVisible();
    const code = ((await made.textContent()) ?? "").match(/标识已生成：(\w+)/)![1];
    await expect(dialog).toHaveCount(0);

    const row = page.locator(`tr[data-code="${code}"]`);
    await expect(row).toContainText("ct_e2e_attribution");
    await expect(row).toContainText("xiaohongshu / private");
    for (const [button, said, badge] of [
      ["启用", "标识已恢复", "生效中"],
      ["失效", "标识已失效", "已失效"],
      ["恢复", "标识已恢复", "生效中"],
      ["归档", "标识已归档", "已归档"],
    ] as const) {
      await row.getByRole("button", { name: button, exact: true }).click();
      await expect(notice(page, said).last()).toBeVisible();
      await expect(row.locator("[data-slot=badge]")).toHaveText(badge);
    }
    await expect(row.getByRole("button")).toHaveText(["复制"]);

    await row.getByRole("button", { name: "复制" }).click();
    await expect(notice(page, "短链已复制")).toBeVisible();
    const origin = new URL(API_BASE).origin;
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`${origin}/r/${code}`);
  });

  test("the list downloads as CSV", async ({ page }) => {
    await open_page(page, "/attribution/codes", "标识管理");
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "导出 CSV" }).click()]);
    expect(download.suggestedFilename()).toBe(`unique-codes-${today_utc()}.csv`);
    expect(await first_line_of(await download.path())).toBe("标识,短链,内容ID,内容标题,平台,渠道,状态,目标地址,创建时间");
    await expect(notice(page, "标识已导出")).toBeVisible();
  });
});
