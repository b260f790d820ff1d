// The pricing page against the real service: new price versions for model codes made in
// the test, the dialog's refusals, a new plan on and off sale (the seeded plans are never
// touched) and the finance user's read-only view.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, token_for } from "./helpers";

test.describe.configure({ timeout: 90_000 });

async function open_pricing(page: Page, token: string) {
  await open_app(page, "/admin/pricing", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "计费定价" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton-list]")).toHaveCount(0);
}

async function choose(page: Page, trigger: string, option: string) {
  await page.getByRole("combobox", { name: trigger }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

const unique = (prefix: string) => `${prefix}-${Date.now().toString(36)}${Math.floor(Math.random() * 1000)}`;

test.describe("pricing page", () => {
  test("a new model's price, then a second save shows v2", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const model = unique("e2e-model");
    await open_pricing(page, token);
    await expect_no_serious_a11y_violations(page, "pricing page");

    await page.getByRole("button", { name: "新增定价" }).click();
    const dialog = page.getByRole("dialog", { name: "新增或修改定价" });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByRole("textbox", { name: "缓存命中单价", exact: true })).toHaveAttribute("placeholder", "选填");
    await expect_no_serious_a11y_violations(page, "price dialog");
    await dialog.getByRole("textbox", { name: "模型编码", exact: true }).fill(model);
    await dialog.getByRole("textbox", { name: "输入单价", exact: true }).fill("1.5");
    await dialog.getByRole("textbox", { name: "输出单价", exact: true }).fill("6");
    await dialog.getByRole("textbox", { name: "成本输入单价", exact: true }).fill("0.8");
    await dialog.getByRole("button", { name: "保存" }).click();
    await expect(notice(page, "定价版本已新增")).toBeVisible();
    await expect(dialog).toBeHidden();
    const row = page.locator(`tr[data-price="${model}:dialogue"]`);
    await expect(row).toContainText("v1");
    await expect(row).toContainText("输入 ¥1.50 · 输出 ¥6.00 / 百万 Token");
    await expect(row).toContainText("输入 ¥0.80 · 输出 ¥0.00 / 百万 Token");
    await expect(row).toContainText("生效");

    // The dialog starts empty again; the same model and item make the next version.
    await page.getByRole("button", { name: "新增定价" }).click();
    await expect(dialog.getByRole("textbox", { name: "模型编码", exact: true })).toHaveValue("");
    await dialog.getByRole("textbox", { name: "模型编码", exact: true }).fill(model);
    await dialog.getByRole("textbox", { name: "输入单价", exact: true }).fill("0");
    await dialog.getByRole("textbox", { name: "输出单价", exact: true }).fill("2");
    await dialog.getByRole("button", { name: "保存" }).click();
    await expect(notice(page, "定价版本已新增")).toHaveCount(2);
    await expect(row).toContainText("v2");
    await expect(row).toContainText("输入 ¥0.00 · 输出 ¥2.00 / 百万 Token");
    await expect(page.locator(`tr[data-price^="${model}:"]`)).toHaveCount(1);
    const saved = (await read_api(token, "/pricing/prices")).find((p: any) => p.model_code === model);
    expect(saved).toMatchObject({ version: 2, input_price: "0.00", output_price: "2.00", cached_input_price: "0.00" });

    // An image price: one unit field per side, the token prices sent as 0.
    await page.getByRole("button", { name: "新增定价" }).click();
    await dialog.getByRole("textbox", { name: "模型编码", exact: true }).fill(model);
    await choose(page, "计费项", "图片");
    await expect(dialog.getByRole("textbox", { name: "输入单价", exact: true })).toHaveCount(0);
    await dialog.getByRole("textbox", { name: "单价（元 / 张）", exact: true }).fill("0.3");
    await dialog.getByRole("textbox", { name: "成本（元 / 张）", exact: true }).fill("0.2");
    await expect_no_serious_a11y_violations(page, "price dialog, image item");
    await dialog.getByRole("button", { name: "保存" }).click();
    await expect(page.locator(`tr[data-price="${model}:image"]`)).toContainText("¥0.30 / 张");
  });

  test("the price dialog refuses bad input and stays open", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const model = unique("e2e-refused");
    await open_pricing(page, token);
    await page.getByRole("button", { name: "新增定价" }).click();
    const dialog = page.getByRole("dialog", { name: "新增或修改定价" });
    const cases: Array<[Record<string, string>, string | null, string]> = [
      [{ 输入单价: "1" }, null, "请填写模型编码（通用定价键用 default）"],
      [{ 模型编码: model, 输入单价: "0.1234567", 输出单价: "1" }, null, "单价必须是非负金额（单位：元，最多 6 位小数）"],
      [{ 输入单价: "0", 输出单价: "" }, null, "对话 / 文本定价的输入与输出单价不能同时为 0"],
      [{ "单价（元 / 秒）": "", "成本（元 / 秒）": "2" }, "视频", "图片 / 视频定价的单价不能为 0"],
    ];
    for (const [fields, item, message] of cases) {
      if (item) await choose(page, "计费项", item);
      for (const [label, value] of Object.entries(fields)) {
        await dialog.getByRole("textbox", { name: label, exact: true }).fill(value);
      }
      await dialog.getByRole("button", { name: "保存" }).click();
      await expect(notice(page, message)).toBeVisible();
      await expect(dialog).toBeVisible();
    }
    const prices = await read_api(token, "/pricing/prices");
    expect(prices.some((p: any) => p.model_code === model)).toBe(false);
  });

  test("a new plan on sale shows on the account page; off sale it leaves", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const code = unique("e2e_plan");
    try {
      await open_pricing(page, token);
      await page.getByRole("button", { name: "新增套餐" }).click();
      const dialog = page.getByRole("dialog", { name: "订阅套餐" });
      await expect(dialog.getByRole("combobox", { name: "周期" })).toHaveText("月卡");
      await expect(dialog.getByRole("switch", { name: "在售（关闭后账户页不展示该套餐）" })).toBeChecked();
      await expect(dialog).toContainText("填写价格后保存");
      await expect_no_serious_a11y_violations(page, "plan dialog");

      await dialog.getByRole("textbox", { name: "套餐编码", exact: true }).fill(code);
      await dialog.getByRole("textbox", { name: "套餐名称", exact: true }).fill("测试月卡");
      await dialog.getByRole("textbox", { name: "价格（元）", exact: true }).fill("0");
      await expect(dialog).toContainText("填写价格后保存");
      await dialog.getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "套餐价格必须是大于 0 的金额（元）")).toBeVisible();
      await dialog.getByRole("textbox", { name: "价格（元）", exact: true }).fill("59.9");
      await expect(dialog).toContainText("套餐价格 ¥59.90，到账余额由后端按价格换算");
      await dialog.getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "套餐已保存")).toBeVisible();
      const row = page.locator(`tr[data-plan="${code}"]`);
      await expect(row).toContainText("测试月卡");
      await expect(row).toContainText("在售");
      await expect(row).toContainText("¥59.90");
      let credits = await read_api(token, "/billing/credits");
      expect(credits.plans.map((p: any) => p.code)).toContain(code);

      // Editing prefills the row; switching it off sale overwrites the same code.
      await row.getByRole("button", { name: "编辑套餐 测试月卡" }).click();
      await expect(dialog.getByRole("textbox", { name: "套餐编码", exact: true })).toHaveValue(code);
      await expect(dialog.getByRole("textbox", { name: "价格（元）", exact: true })).toHaveValue("59.90");
      await dialog.getByRole("switch", { name: "在售（关闭后账户页不展示该套餐）" }).click();
      await dialog.getByRole("button", { name: "保存" }).click();
      await expect(row).toContainText("下架");
      await expect(page.locator(`tr[data-plan="${code}"]`)).toHaveCount(1);
      credits = await read_api(token, "/billing/credits");
      expect(credits.plans.map((p: any) => p.code)).not.toContain(code);
    } finally {
      await fetch(`${API_BASE}/pricing/plans`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: JSON.stringify({ code, name: "测试月卡", cycle: "month", price_amount: "59.9", active: false }),
      });
    }
  });

  test("the finance user reads prices and plans but changes nothing", async ({ page }) => {
    const token = await token_for(PHONES.finance);
    await open_pricing(page, token);
    await expect(page.locator("tr[data-price='default:video']")).toContainText("¥3.08 / 秒");
    await expect(page.locator("tr[data-price='glm-4-plus:dialogue']")).toContainText("归档");
    await expect(page.locator("tr[data-plan=week_lite]")).toContainText("下架");
    await expect(page.locator("tr[data-plan=week_standard]")).toContainText("在售");
    await expect(page.getByRole("button", { name: "新增定价" })).toBeDisabled();
    await expect(page.getByRole("button", { name: "新增套餐" })).toBeDisabled();
    await expect(page.getByRole("button", { name: "编辑套餐 标准周卡" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "pricing page, read-only");
  });
});
