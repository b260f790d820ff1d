// The industry packs and event dictionary pages as the administrator, against the real
// service and its demo packs. Every pack a test changes is put back as it was.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_page(page: Page, token: string, route: string, heading: string) {
  await open_app(page, route, { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: heading })).toBeVisible();
}

async function open_packs(page: Page, token: string) {
  await open_page(page, token, "/admin/industry-packs", "行业包");
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

const card = (page: Page, code: string) => page.locator(`[data-slot=industry-pack][data-pack-code="${code}"]`);
const dialog = (page: Page) => page.getByRole("dialog");

async function api(token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${API_BASE}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await response.json()) as { code: number; message: string; data: any };
}

const pack_of = async (token: string, code: string) =>
  ((await read_api(token, "/industry/packs")) as any[]).find((p) => p.code === code);

test.describe("industry packs page", () => {
  test("cards in every state; switching a ready pack on and off; a rollout saved", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    try {
      await open_packs(page, token);
      await expect(page.locator("[data-slot=industry-pack]")).toHaveCount(6);

      const beauty = card(page, "medical_beauty");
      await expect(beauty).toContainText("已启用");
      await expect(beauty).toContainText("v3");
      await expect(beauty).toContainText("v2 ↔ v3");
      await expect(beauty).toContainText("命中分桶的用户使用 v3，其余用户仍用 v2");
      await expect(beauty).toContainText("45 天");
      await expect(beauty.getByText("内容平台·xiaohongshu")).toBeVisible();
      await expect(beauty.getByRole("slider")).toHaveAttribute("aria-valuenow", "30");

      // Off and not ready: the switch cannot turn it on, and the missing adapters are named.
      const food = card(page, "food_beverage");
      await expect(food.getByRole("switch")).toBeDisabled();
      await expect(food.getByText("内容平台·dianping（缺失）")).toBeVisible();
      // Whether the registry lists the SMS channel or not, it cannot report receipts.
      await expect(food.getByRole("note")).toHaveText(/^启用前需注册：内容平台·dianping、承接通道·sms/);
      // On but no longer ready: it can still be switched off.
      await expect(card(page, "local_retail").getByRole("switch")).toBeEnabled();
      await expect(card(page, "local_retail").getByRole("switch")).toBeChecked();

      // Without a previous version neither a rollout nor a rollback is offered.
      const saas = card(page, "saas");
      await expect(saas).toContainText("暂无上一版本");
      await expect(saas).toContainText("保存一次预设后才产生上一版本，可用于按比例灰度与回退");
      await expect(saas.locator("[data-slot=slider]")).toHaveAttribute("data-disabled", "");
      await expect(saas.getByRole("button", { name: "回退上一版本" })).toBeDisabled();
      await expect(saas.getByRole("button", { name: "保存灰度" })).toBeDisabled();
      await expect_no_serious_a11y_violations(page, "industry packs page");

      const education = card(page, "education");
      // A registered lead-capture channel that can send and report receipts counts as connected.
      await expect(education.getByText("承接通道·wecom_kf", { exact: true })).toBeVisible();
      await education.getByRole("switch", { name: "启用「教育培训」" }).click();
      await expect(notice(page, "已启用「教育培训」")).toBeVisible();
      await expect(education).toContainText("启用中");
      await expect(education.getByRole("switch")).toBeChecked();
      await education.getByRole("switch").click();
      await expect(notice(page, "已停用「教育培训」")).toBeVisible();
      await expect(education.getByRole("switch")).not.toBeChecked();
      expect((await pack_of(token, "education")).status).toBe("disabled");

      // Two steps of 5 on the keyboard, then saved.
      const skincare = card(page, "skincare");
      const save = skincare.getByRole("button", { name: "保存灰度" });
      await expect(save).toBeDisabled();
      await skincare.getByRole("slider", { name: "「美妆护肤」灰度比例" }).focus();
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowRight");
      await expect(save).toBeEnabled();
      await save.click();
      await expect(notice(page, "「美妆护肤」灰度已设为 10%")).toBeVisible();
      await expect(skincare.locator("[data-slot=badge]").filter({ hasText: "10%" })).toBeVisible();
      await expect(save).toBeDisabled();
      expect((await pack_of(token, "skincare")).rollout_percent).toBe(10);
    } finally {
      await api(token, "PATCH", "/industry/packs/education", { enabled: false });
      await api(token, "PUT", "/industry/packs/skincare/rollout", { percent: 0 });
    }
  });

  test("preset dialog: field errors, a refused save, a save, then the rollback restores it", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const original = await pack_of(token, "education");
    // Relative to what the pack reads now, so a retry against the same service still holds.
    const v: number = original.version;
    const sent = sent_bodies(page, "PUT", /\/industry\/packs\/education\/preset$/);
    try {
      await open_packs(page, token);
      const education = card(page, "education");
      await education.getByRole("button", { name: "编辑预设" }).click();
      await expect(dialog(page).getByRole("heading", { name: "修改行业包预设" })).toBeVisible();
      await expect(dialog(page).getByLabel("统计窗口（天）")).toHaveValue("60");
      await expect(dialog(page)).toContainText("已接入适配器：gzh / zhihu / wechat_channels / wecom_kf（由平台注册表推导，不在本处编辑）");
      await expect_no_serious_a11y_violations(page, "preset dialog");

      await dialog(page).getByLabel("名称").fill("   ");
      await dialog(page).getByLabel("统计窗口（天）").fill("7.5");
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(dialog(page).getByText("名称不能为空")).toBeVisible();
      await expect(dialog(page).getByText("统计窗口需为 1–365 的整数天")).toBeVisible();
      await expect_no_serious_a11y_violations(page, "preset dialog, field errors");
      expect(sent).toHaveLength(0);

      await dialog(page).getByLabel("名称").fill("教育培训");
      await dialog(page).getByLabel("统计窗口（天）").fill("30 ");
      await dialog(page).getByLabel("核心指标（一行一项）").fill("a\n\na\nb");
      await expect(dialog(page).getByText("名称不能为空")).toHaveCount(0);

      // The service refuses once: its message shows twice and the dialog stays.
      await page.route("**/api/v1/industry/packs/education/preset", (route) =>
        route.fulfill({ status: 409, json: { code: 409, message: "预设正在被其他管理员修改", data: null } }),
      );
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "预设正在被其他管理员修改")).toBeVisible();
      await expect(dialog(page).getByRole("alert")).toHaveText("预设正在被其他管理员修改");
      await expect_no_serious_a11y_violations(page, "preset dialog, save failed");
      await dialog(page).getByRole("button", { name: "关闭提示" }).click();
      await expect(dialog(page).getByRole("alert")).toHaveCount(0);
      await page.unroute("**/api/v1/industry/packs/education/preset");

      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, `已保存「教育培训」（v${v + 1}）`)).toBeVisible();
      await expect(dialog(page)).toHaveCount(0);
      expect(sent.at(-1)).toMatchObject({
        name: "教育培训",
        core_metrics: ["a", "b"],
        attribution_window_days: 30,
        required_adapters: original.required_adapters.map((a: any) => ({ category: a.category, key: a.key })),
      });
      await expect(education).toContainText(`v${v} ↔ v${v + 1}`);
      await expect(education).toContainText("a / b");
      await expect(education).toContainText("30 天");
      // A disabled pack offers no rollout, but the rollback.
      await expect(education.locator("[data-slot=slider]")).toHaveAttribute("data-disabled", "");

      await education.getByRole("button", { name: "回退上一版本" }).click();
      await expect(dialog(page).getByRole("heading", { name: "回退到上一版本？" })).toBeVisible();
      await expect(dialog(page)).toContainText(
        `将把「教育培训」恢复到 v${v}，版本号继续递增并关闭灰度；当前 v${v + 1} 的预设会被覆盖。`,
      );
      await expect_no_serious_a11y_violations(page, "rollback confirmation");
      await dialog(page).getByRole("button", { name: "回退" }).click();
      await expect(notice(page, `已回退「教育培训」到上一版本（v${v + 2}）`)).toBeVisible();
      await expect(dialog(page)).toHaveCount(0);
      await expect(education).toContainText("暂无上一版本");
      await expect(education).toContainText(original.core_metrics.join(" / "));
      await expect(education).toContainText(`${original.attribution_window_days} 天`);
    } finally {
      // A failure half way leaves a saved preset: roll it back so the demo pack reads as before.
      const now = await pack_of(token, "education");
      if (now.previous_version !== null) await api(token, "POST", "/industry/packs/education/rollback");
    }
  });

  test("read-only without industry:write, a failed load and no packs", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await page.route("**/api/v1/auth/profile", async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.data.permissions = body.data.permissions.filter((code: string) => code !== "industry:write");
      await route.fulfill({ response, json: body });
    });
    await open_packs(page, token);
    const beauty = card(page, "medical_beauty");
    await expect(beauty.getByText("当前账号无启用权限")).toBeVisible();
    await expect(beauty.getByRole("button", { name: "编辑预设" })).toHaveCount(0);
    await expect(beauty.getByRole("switch")).toBeDisabled();
    await expect(beauty.locator("[data-slot=slider]")).toHaveAttribute("data-disabled", "");
    await expect(beauty.getByRole("button", { name: "回退上一版本" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "industry packs page, read-only");

    await page.unroute("**/api/v1/auth/profile");
    await page.route("**/api/v1/industry/packs", (route) =>
      route.fulfill({ status: 500, json: { code: 500, message: "行业包服务暂不可用", data: null } }),
    );
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByRole("alert")).toHaveText("行业包加载失败：行业包服务暂不可用");
    await expect(page.locator("[data-slot=industry-pack]")).toHaveCount(0);
    await expect(page.getByText("暂无行业包")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "industry packs page, load failed");

    await page.unroute("**/api/v1/industry/packs");
    await page.route("**/api/v1/industry/packs", (route) => route.fulfill({ json: { code: 0, message: "", data: [] } }));
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByText("暂无行业包")).toBeVisible();
    await expect(page.getByText("后端初始化行业包预设后会在此展示")).toBeVisible();
    await expect(page.getByRole("alert")).toHaveCount(0);
  });
});

test.describe("event dictionary page", () => {
  test("envelope versions and both event tables; failure and empty states", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_page(page, token, "/admin/event-dictionary", "事件字典");
    const envelope = page.locator("[data-slot=envelope-version]");
    await expect(envelope).toContainText("v3");
    await expect(envelope).toContainText("v2 / v3");
    await expect(envelope).toContainText("6 基础 / 7 行业扩展");
    const base = page.locator("[data-slot=base-events]");
    await expect(base.locator("tr[data-event-code]")).toHaveCount(6);
    await expect(base.locator('tr[data-event-code="email_reach"]')).toContainText("邮件触达");
    await expect(base.locator('tr[data-event-code="email_reach"]')).toContainText("全行业");
    const coupon = page.locator('[data-slot=industry-events] tr[data-event-code="store_coupon_claim"]');
    await expect(coupon).toContainText("餐饮茶饮");
    await expect(coupon).toContainText("本地零售");
    await expect(coupon).toContainText("coupon_id");
    await expect_no_serious_a11y_violations(page, "event dictionary page");

    await page.route("**/api/v1/events/dictionary", (route) =>
      route.fulfill({ status: 503, json: { code: 503, message: "事件网关维护中", data: null } }),
    );
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByRole("alert")).toHaveText("事件字典加载失败：事件网关维护中");
    await expect(page.locator("tr[data-event-code]")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "event dictionary page, load failed");

    await page.unroute("**/api/v1/events/dictionary");
    await page.route("**/api/v1/events/dictionary", (route) =>
      route.fulfill({
        json: {
          code: 0,
          message: "",
          data: {
            schema_version: 3,
            supported_schema_versions: [3],
            events: [
              { code: "trial_signup", name: "试用开通", category: "industry", industry_names: ["企业软件"], key_fields: [], description: "x" },
            ],
          },
        },
      }),
    );
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByText("暂无基础事件")).toBeVisible();
    await expect(page.getByText("字典缺少基础事件时请检查后端配置")).toBeVisible();
    await expect(page.locator("[data-slot=envelope-version]")).toContainText("0 基础 / 1 行业扩展");
  });
});
