// The catch page as the operator, against the real service and its demo leads and
// capture assets. Only operator leads from ld_demo_2_06 on and assets made here are
// changed, so the other spec files read the demo data they expect.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_catch(page: Page, token: string) {
  await open_app(page, "/catch", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "获客" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

const row = (page: Page, id: string) => page.locator(`tr[data-lead-id="${id}"]`);
const dialog = (page: Page) => page.getByRole("dialog");
const no_script_ran = (page: Page) => page.evaluate(() => (window as unknown as { __xss?: unknown }).__xss);

async function choose(page: Page, trigger: string, option: string, scope = page.locator("body")) {
  await scope.getByRole("combobox", { name: trigger }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

test.describe("catch page", () => {
  test("lead pool: cards, filters back to page 1, hostile values as text, detail", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    const summary = await read_api(token, "/catch/summary");
    await open_catch(page, token);
    const cards = page.locator("[data-slot=kpi-card]");
    await expect(cards.nth(0)).toContainText(String(summary.leads_total));
    await expect(cards.nth(0)).toContainText(`承接资产 ${summary.assets} 个`);
    await expect(cards.nth(1)).toContainText("待首次跟进");

    // The pool has two pages of demo leads; a status filter starts over from the first.
    await page.getByRole("button", { name: "第 2 页", exact: true }).click();
    await expect(row(page, "ld_demo_2_28")).toBeVisible();
    await choose(page, "线索状态", "已流失");
    await expect(page.locator("tr[data-lead-id]").first()).toBeVisible();
    const lost = await read_api(token, "/leads?status=lost&page=1&page_size=20");
    await expect(page.locator("tr[data-lead-id]")).toHaveCount(lost.items.length);
    await expect(page.locator("tr[data-lead-id]").first()).toHaveAttribute("data-lead-id", lost.items[0].id);

    await choose(page, "线索状态", "全部状态");
    await page.getByRole("textbox", { name: "关键词" }).fill("  王芳 ");
    await page.getByRole("textbox", { name: "关键词" }).press("Enter");
    await expect(page.locator("tr[data-lead-id]")).toHaveCount(1);
    await expect(row(page, "ld_demo_2_08")).toContainText("139****0081");
    await page.getByRole("textbox", { name: "关键词" }).fill("没有这个人");
    await page.getByRole("button", { name: "查询" }).click();
    await expect(page.getByText("暂无线索")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "lead pool, empty");

    // Strangers' markup and direction marks show as typed, and nothing of it runs.
    await page.getByRole("textbox", { name: "关键词" }).fill("");
    await page.getByRole("button", { name: "查询" }).click();
    await expect(row(page, "ld_demo_2_11")).toContainText('<img src=x onerror="window.__xss=1">');
    await expect(row(page, "ld_demo_2_12")).toContainText("<script>window.__xss=1</script>");
    await expect(row(page, "ld_demo_2_12")).toContainText("<b>粗体负责人</b>");
    // No name: the first 12 characters of the customer identifier.
    await expect(row(page, "ld_demo_2_15").locator("td").first()).toHaveText("<img src=x o");
    const table_width = await page.locator("main table").first().evaluate((t) => t.getBoundingClientRect().width);
    const main_width = await page.locator("main").evaluate((m) => m.getBoundingClientRect().width);
    expect(table_width).toBeLessThanOrEqual(main_width);
    expect(await no_script_ran(page)).toBeUndefined();
    await expect_no_serious_a11y_violations(page, "lead pool");

    await row(page, "ld_demo_2_11").getByRole("button", { name: "查看" }).click();
    await expect(dialog(page).getByRole("heading", { name: '<img src=x onerror="window.__xss=1">' })).toBeVisible();
    await expect(dialog(page)).toContainText("客户标识：cu_demo_2_11_7f3a9c");
    await expect(dialog(page)).toContainText("提交表单留资");
    await expect(dialog(page)).toContainText("短链点击");
    await expect(dialog(page).getByRole("button", { name: "保存" })).toBeDisabled();
    expect(await no_script_ran(page)).toBeUndefined();
    await expect_no_serious_a11y_violations(page, "lead detail");
    await dialog(page).getByRole("button", { name: "关闭" }).first().click();
  });

  test("a failed summary load empties cards and assets; the lead pool loads on its own", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    await page.route("**/api/v1/catch/summary", (route) =>
      route.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ code: 503, message: "统计服务暂不可用", data: null }) }),
    );
    await open_app(page, "/catch", { token });
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(page.getByRole("alert")).toHaveText("统计服务暂不可用");
    await expect(page.locator("[data-slot=kpi-value]").first()).toHaveText("—");
    await expect(page.locator("[data-slot=kpi-card]").first()).toContainText("承接资产 0 个");
    await expect(page.locator("tr[data-lead-id]").first()).toBeVisible();
    await page.getByRole("tab", { name: "承接资产" }).click();
    await expect(page.getByText("暂无承接资产")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "catch page, summary failed");
  });

  test("lead detail: a failed save keeps the dialog; a good one sends only the changes", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    await open_catch(page, token);
    const patches = sent_bodies(page, "PATCH", /\/leads\/ld_demo_2_07$/);
    await row(page, "ld_demo_2_07").getByRole("button", { name: "查看" }).click();
    const d = dialog(page);
    await expect(d.getByRole("heading", { name: "陈思远" })).toBeVisible();

    // Ticking the mark alone is a change; ticking it back is none.
    const unsubscribe = d.getByRole("checkbox", { name: "标记退订，不再参与自动化序列触达" });
    await unsubscribe.click();
    await expect(d.getByRole("button", { name: "保存" })).toBeEnabled();
    await unsubscribe.click();
    await expect(d.getByRole("button", { name: "保存" })).toBeDisabled();

    await choose(page, "状态", "跟进中", d);
    await d.getByPlaceholder("客服 / 销售账号").fill("  小吴 ");
    await unsubscribe.click();

    await page.route("**/api/v1/leads/ld_demo_2_07", (route) =>
      route.request().method() === "PATCH"
        ? route.fulfill({ status: 409, contentType: "application/json", body: JSON.stringify({ code: 409, message: "线索已被他人更新", data: null }) })
        : route.fallback(),
    );
    await d.getByRole("button", { name: "保存" }).click();
    await expect(d.getByRole("alert")).toContainText("线索已被他人更新");
    await expect(d.getByPlaceholder("客服 / 销售账号")).toHaveValue("  小吴 ");
    await expect_no_serious_a11y_violations(page, "lead detail, save failed");
    await page.unroute("**/api/v1/leads/ld_demo_2_07");

    await d.getByRole("button", { name: "保存" }).click();
    await expect(notice(page, "线索已更新")).toBeVisible();
    await expect(d).toBeHidden();
    expect(patches.at(-1)).toEqual({ status: "following", assigned_to: "小吴", unsubscribed: true });
    const saved = await read_api(token, "/leads/ld_demo_2_07");
    expect(saved.status).toBe("following");
    expect(saved.assigned_to).toBe("小吴");
    expect(saved.unsubscribed_at).not.toBeNull();
    await expect(row(page, "ld_demo_2_07")).toContainText("跟进中");

    // Clearing the owner sends an empty owner and nothing else.
    await row(page, "ld_demo_2_07").getByRole("button", { name: "查看" }).click();
    await expect(d).toContainText("退订时间：");
    await d.getByPlaceholder("客服 / 销售账号").fill("");
    await d.getByRole("button", { name: "保存" }).click();
    await expect(d).toBeHidden();
    expect(patches.at(-1)).toEqual({ assigned_to: "" });
    expect((await read_api(token, "/leads/ld_demo_2_07")).assigned_to).toBeNull();
  });

  test("capture assets: landing page create, edit with A/B, publish, copy; live QR code", async ({ page, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const token = await token_for(PHONES.operator);
    const slug = `e2e-${Date.now().toString(36)}`;
    await open_catch(page, token);
    await page.getByRole("tab", { name: "承接资产" }).click();
    await expect(page.locator("tr[data-asset-id]").first()).toBeVisible();
    // The hostile demo page's name shows as typed.
    await expect(page.locator("main table")).toContainText('<img src=x onerror="window.__xss=1">活动页');
    await expect_no_serious_a11y_violations(page, "capture assets");

    await page.getByRole("button", { name: "新建落地页" }).click();
    const d = dialog(page);
    await d.getByPlaceholder("官网需求表单").fill("E2E 活动页");
    await d.getByPlaceholder("website").fill("-bad");
    await d.getByRole("button", { name: "创建" }).click();
    await expect(d.getByRole("alert")).toHaveText("公开路径只能用 2–64 位小写字母、数字或连字符");
    await expect_no_serious_a11y_violations(page, "new landing page, bad slug");
    await d.getByPlaceholder("website").fill(`  ${slug.toUpperCase()} `);
    await d.getByRole("button", { name: "创建" }).click();
    await expect(notice(page, "落地页已创建")).toBeVisible();
    const created = (await read_api(token, "/catch/assets")).find((a: any) => a.slug === slug);
    expect(created).toMatchObject({ type: "landing_page", name: "E2E 活动页", config: {} });
    const asset_row = page.locator(`tr[data-asset-id="${created.id}"]`);
    await expect(asset_row).toContainText("未发布");

    await asset_row.getByRole("button", { name: "编辑" }).click();
    await expect(d.getByRole("heading", { name: "编辑落地页" })).toBeVisible();
    await d.getByRole("checkbox", { name: "姓名" }).click();
    await d.getByRole("checkbox", { name: "公司" }).click();
    await d.getByRole("checkbox", { name: /启用 A\/B/ }).click();
    await d.getByRole("textbox", { name: "B 版权重" }).fill("0");
    await d.getByRole("button", { name: "保存" }).click();
    await expect(d.getByRole("alert")).toHaveText("A/B 权重必须是 1–100 的整数");
    await expect_no_serious_a11y_violations(page, "edit landing page");
    await d.getByRole("textbox", { name: "B 版权重" }).fill("30");
    await d.getByRole("button", { name: "保存" }).click();
    await expect(notice(page, "落地页已保存")).toBeVisible();
    const edited = (await read_api(token, "/catch/assets")).find((a: any) => a.id === created.id);
    expect(edited.config).toEqual({
      template: "simple_form",
      fields: ["name", "company"],
      sms_required: true,
      variants: [
        { key: "a", name: "A 版", weight: 100 },
        { key: "b", name: "B 版", weight: 30 },
      ],
    });
    await expect(asset_row).toContainText("姓名、公司");

    await asset_row.getByRole("button", { name: "发布" }).click();
    await expect(notice(page, `已发布：${API_BASE}/p/${slug}`)).toBeVisible();
    await expect(asset_row).toContainText("已发布");
    await asset_row.getByRole("button", { name: "复制地址" }).click();
    await expect(notice(page, `已复制：${API_BASE}/p/${slug}`)).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`${API_BASE}/p/${slug}`);
    const public_page = await fetch(`${API_BASE}/p/${slug}`);
    expect(public_page.status).toBe(200);
    expect(await public_page.text()).toContain("E2E 活动页");

    // The demo page without a slug can be neither published nor copied.
    const no_slug = (await read_api(token, "/catch/assets")).find((a: any) => a.type === "landing_page" && a.slug === null);
    await expect(page.locator(`tr[data-asset-id="${no_slug.id}"]`).getByRole("button", { name: "发布" })).toBeDisabled();
    await expect(page.locator(`tr[data-asset-id="${no_slug.id}"]`).getByRole("button", { name: "复制地址" })).toBeDisabled();

    await page.getByRole("button", { name: "新建活码" }).click();
    await d.getByPlaceholder("展会物料活码").fill("E2E 活码");
    await d.getByPlaceholder("expo-2026").fill(`${slug}-qr`);
    await d.getByRole("button", { name: "创建" }).click();
    await expect(d.getByRole("alert")).toHaveText("请填写归因短码（扫码才可归因到内容）");
    await d.getByPlaceholder("取自内容详情 / 发布记录中的短码").fill("Lm7q2b");
    await d.getByRole("button", { name: "创建" }).click();
    await expect(d.getByRole("alert")).toHaveText("请填写至少一个目标链接");
    await d.getByRole("textbox", { name: "目标链接 1" }).fill("https://example.com/one");
    await d.getByRole("textbox", { name: "次数上限" }).first().fill("3次");
    await d.getByRole("textbox", { name: "目标链接 2（可选）" }).fill("javascript:alert(1)");
    await d.getByRole("button", { name: "创建" }).click();
    // The service refuses any target that is not a web address.
    await expect(d.getByRole("alert")).toContainText("http");
    await expect_no_serious_a11y_violations(page, "new live QR code, refused");
    await d.getByRole("textbox", { name: "目标链接 2（可选）" }).fill("https://example.com/two");
    await d.getByRole("button", { name: "创建" }).click();
    await expect(notice(page, "活码已创建")).toBeVisible();
    const qr = (await read_api(token, "/catch/assets")).find((a: any) => a.slug === `${slug}-qr`);
    expect(qr.config).toEqual({
      code: "Lm7q2b",
      targets: [
        { url: "https://example.com/one", limit: 3 },
        { url: "https://example.com/two", limit: 0 },
      ],
    });

    await page.locator(`tr[data-asset-id="${qr.id}"]`).getByRole("button", { name: "二维码" }).click();
    await expect(d.getByRole("heading", { name: "E2E 活码 · 二维码" })).toBeVisible();
    await expect(d.getByRole("img", { name: "活码二维码" })).toBeVisible();
    await expect(d.getByTestId("qr-scan-url")).toHaveText(`${API_BASE}/q/${slug}-qr`);
    await expect(d.getByRole("row").nth(2)).toContainText("不限");
    await expect_no_serious_a11y_violations(page, "QR code");
    await d.getByRole("button", { name: "关闭" }).first().click();

    // The hostile demo target shows as text in the QR dialog.
    const poster = (await read_api(token, "/catch/assets")).find((a: any) => a.name === "门店海报活码");
    await page.locator(`tr[data-asset-id="${poster.id}"]`).getByRole("button", { name: "二维码" }).click();
    await expect(d).toContainText('javascript:alert(1)&q=<img src=x onerror="window.__xss=1">');
    expect(await no_script_ran(page)).toBeUndefined();
  });
});
