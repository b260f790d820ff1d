// The platforms page against the real service and its demo registry. Platforms and
// credentials the tests make are removed again (credentials through their deletion
// form, approved), and every approval form they raise is decided before they end.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_platforms(page: Page, token: string) {
  await open_app(page, "/admin/platforms", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "平台" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

const dialog = (page: Page) => page.getByRole("dialog");
const platform_row = (page: Page, id: string) => page.locator(`tr[data-platform-id="${id}"]`);
const credential_row = (page: Page, id: string) => page.locator(`tr[data-credential-id="${id}"]`);

async function api(token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${API_BASE}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await response.json()) as { code: number; message: string; data: any };
}

async function choose(page: Page, trigger: string, option: string) {
  await dialog(page).getByRole("combobox", { name: trigger }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

/** Deletes a credential the test made: the deletion waits for an approval, given here. */
async function remove_credential(token: string, id: string) {
  const pending = (await read_api(token, "/credentials")).find((c: any) => c.id === id)?.pending_change;
  if (pending) await api(token, "POST", `/approvals/${pending.approval_id}/decide`, { decision: "reject" });
  const asked = await api(token, "DELETE", `/credentials/${id}`);
  if (asked.code === 0) await api(token, "POST", `/approvals/${asked.data.approval_id}/decide`, { decision: "approve" });
}

test.describe("platforms page", () => {
  test("register, validate the order, edit and delete a platform", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const posted = sent_bodies(page, "POST", /\/platforms$/);
    let created_id = "";
    try {
      await open_platforms(page, token);
      await expect(page.getByRole("tab", { name: "平台" })).toHaveAttribute("aria-selected", "true");
      await expect(platform_row(page, "plt_demo_wecom_kf")).toContainText("承接通道");
      await expect(platform_row(page, "plt_demo_wechat_open")).toContainText("第三方");
      await expect_no_serious_a11y_violations(page, "platforms tab");

      await page.getByRole("button", { name: "登记平台" }).click();
      await expect(dialog(page).getByRole("heading", { name: "登记平台" })).toBeVisible();
      const save = dialog(page).getByRole("button", { name: "保存" });
      await expect(save).toBeDisabled();
      await expect(dialog(page).getByRole("combobox", { name: "类别" })).toHaveText("内容平台");
      await expect_no_serious_a11y_violations(page, "platform dialog");
      await dialog(page).getByPlaceholder("如：小红书").fill("  浏览器测试平台 ");
      await dialog(page).getByPlaceholder("如：xiaohongshu").fill(" e2e_platform ");
      await expect(save).toBeEnabled();
      const order = dialog(page).getByRole("spinbutton", { name: "展示顺序" });
      for (const [i, bad] of ["1.5", "-1"].entries()) {
        await order.fill(bad);
        await save.click();
        await expect(notice(page, "展示顺序需为大于等于 0 的整数")).toHaveCount(i + 1);
      }
      expect(posted).toHaveLength(0);
      await order.fill("0");
      await choose(page, "类别", "承接通道");
      await save.click();
      await expect(notice(page, "平台已登记")).toBeVisible();
      await expect(dialog(page)).toHaveCount(0);
      expect(posted[0]).toEqual({ code: "e2e_platform", name: "浏览器测试平台", category: "catch_channel", sort_order: 0 });
      created_id = (await read_api(token, "/platforms")).find((p: any) => p.code === "e2e_platform").id;
      const row = platform_row(page, created_id);
      await expect(row).toContainText("承接通道");

      await row.getByRole("button", { name: "编辑" }).click();
      await expect(dialog(page).getByText("编辑「浏览器测试平台」；修改代码后需同步调整账号与凭证引用")).toBeVisible();
      await dialog(page).getByPlaceholder("如：小红书").fill("浏览器测试平台（改）");
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "平台已更新")).toBeVisible();
      await expect(row).toContainText("浏览器测试平台（改）");

      await row.getByRole("button", { name: "删除" }).click();
      await expect(
        page.getByText("确认物理删除「浏览器测试平台（改）」？删除后不可恢复，历史任务与 Profile 保留原站点代码。"),
      ).toBeVisible();
      await expect_no_serious_a11y_violations(page, "platform delete confirm");
      await dialog(page).getByRole("button", { name: "确认删除" }).click();
      await expect(notice(page, "平台已删除")).toBeVisible();
      await expect(row).toHaveCount(0);
      created_id = "";
    } finally {
      if (created_id !== "") await api(token, "DELETE", `/platforms/${created_id}`);
    }
  });

  test("credentials: register with presets, edit through approval, delete through approval", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const patched = sent_bodies(page, "PATCH", /\/credentials\/[^/]+$/);
    let created_id = "";
    try {
      await open_platforms(page, token);
      await page.getByRole("tab", { name: "凭证" }).click();
      await expect(credential_row(page, "crd_demo_wechat_legacy")).toContainText("已吊销");
      await expect(credential_row(page, "crd_demo_wechat_main")).toContainText(
        "app_id、app_secret、verify_token、aes_key、redirect_uri",
      );
      await expect_no_serious_a11y_violations(page, "credentials tab");

      // The stored credential that predates a preset gets it appended, empty.
      await credential_row(page, "crd_demo_wechat_store").getByRole("button", { name: "编辑" }).click();
      await expect(dialog(page).getByRole("textbox", { name: "字段名 5" })).toHaveValue("redirect_uri");
      await expect(dialog(page).getByLabel("字段值 5")).toHaveValue("");
      await expect(dialog(page).getByLabel("字段值 2")).toHaveAttribute("placeholder", "留空保持原值");
      await expect_no_serious_a11y_violations(page, "credential edit dialog");
      await dialog(page).getByRole("button", { name: "取消" }).click();

      await page.getByRole("button", { name: "登记凭证" }).click();
      await expect(dialog(page).getByRole("heading", { name: "登记凭证" })).toBeVisible();
      await dialog(page).getByPlaceholder("如：服务商主应用").fill(" 浏览器测试凭证 ");
      await choose(page, "平台", "飞书机器人");
      await expect(dialog(page).getByRole("textbox", { name: "字段名 1" })).toHaveValue("webhook_url");
      await dialog(page).getByLabel("字段值 1").fill("https://hooks.example.cn/typed");
      // Another platform replaces what was typed by its own presets.
      await choose(page, "平台", "微信第三方平台");
      await expect(dialog(page).getByRole("textbox", { name: "字段名 1" })).toHaveValue("app_id");
      await expect(dialog(page).getByLabel("字段值 1")).toHaveValue("");
      await expect(dialog(page).getByLabel("字段值 1")).toHaveAttribute("placeholder", "AppID（必填）");
      await expect(dialog(page).locator("[data-field-row]").getByText("预置")).toHaveCount(5);
      await expect(dialog(page).getByLabel("字段值 2")).toHaveAttribute("type", "password");
      await expect_no_serious_a11y_violations(page, "credential dialog, presets");
      const values = ["wx00e2e", "sec-e2e-111", "tok-e2e-222", "aes-e2e-333", "https://cb.example.cn/e2e"];
      for (const [i, v] of values.entries()) await dialog(page).getByLabel(`字段值 ${i + 1}`).fill(v);
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "凭证已登记")).toBeVisible();
      await expect(dialog(page)).toHaveCount(0);
      const created = (await read_api(token, "/credentials")).find((c: any) => c.name === "浏览器测试凭证");
      created_id = created.id;
      expect(JSON.stringify(created)).not.toMatch(/sec-e2e|tok-e2e|aes-e2e/);
      const row = credential_row(page, created_id);
      await expect(row).toContainText("启用");

      // A new secret goes to approval; the other secrets are sent empty to keep them.
      await row.getByRole("button", { name: "编辑" }).click();
      await expect(
        dialog(page).getByText("编辑「浏览器测试凭证」；密钥类字段留空表示保持原值。轮换密钥或吊销需审批，通过后生效"),
      ).toBeVisible();
      await dialog(page).getByLabel("字段值 2").fill("sec-e2e-rotated");
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "已提交审批，通过后生效")).toBeVisible();
      expect(patched[0].fields[2]).toEqual({ key: "verify_token", value: "", secret: true });
      expect(patched[0].status).toBe("active");
      await expect(row).toContainText("审批中");
      const pending = (await read_api(token, "/credentials")).find((c: any) => c.id === created_id).pending_change;
      await api(token, "POST", `/approvals/${pending.approval_id}/decide`, { decision: "reject" });

      await page.reload();
      await page.getByRole("button", { name: "关闭新建会话" }).click();
      await page.getByRole("tab", { name: "凭证" }).click();
      await row.getByRole("button", { name: "删除" }).click();
      await expect(
        page.getByText("确认删除「浏览器测试凭证」？删除后将提交审批，通过后平台调用立即失效且不可恢复。"),
      ).toBeVisible();
      await expect_no_serious_a11y_violations(page, "credential delete confirm");
      await dialog(page).getByRole("button", { name: "确认删除" }).click();
      await expect(notice(page, "已提交审批，通过后删除")).toBeVisible();
      await expect(row).toContainText("审批中");
    } finally {
      if (created_id !== "") await remove_credential(token, created_id);
    }
  });

  test("read-only without the write codes, and lists that fail to load", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await page.route("**/api/v1/auth/profile", async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.data.permissions = body.data.permissions.filter((code: string) => !/^(platform|credential):write$/.test(code));
      await route.fulfill({ response, json: body });
    });
    await open_platforms(page, token);
    await expect(page.getByRole("button", { name: "登记平台" })).toBeDisabled();
    for (const name of ["编辑", "删除"]) {
      await expect(platform_row(page, "plt_demo_wechat_open").getByRole("button", { name })).toBeDisabled();
    }
    await page.getByRole("tab", { name: "凭证" }).click();
    await expect(page.getByRole("button", { name: "登记凭证" })).toBeDisabled();
    for (const name of ["编辑", "删除"]) {
      await expect(credential_row(page, "crd_demo_wechat_main").getByRole("button", { name })).toBeDisabled();
    }
    await expect_no_serious_a11y_violations(page, "credentials tab, read-only");

    await page.unroute("**/api/v1/auth/profile");
    await page.route("**/api/v1/credentials", (route) =>
      route.fulfill({ status: 500, json: { code: 500, message: "凭证服务暂不可用", data: null } }),
    );
    await page.route("**/api/v1/platforms", (route) =>
      route.fulfill({ json: { code: 0, message: "", data: [] } }),
    );
    await page.reload();
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(page.getByText("尚未登记平台")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "platforms tab, empty");
    await page.getByRole("tab", { name: "凭证" }).click();
    await expect(page.locator("main").getByRole("alert")).toContainText("凭证服务暂不可用");
    await expect(page.getByText("尚未登记凭证")).toHaveCount(0);
    await page.getByRole("button", { name: "登记凭证" }).click();
    await expect(dialog(page).getByText("暂无第三方平台，请先在「平台」标签页登记（类别选「第三方」）")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "credentials load failed, dialog without third parties");
  });
});
