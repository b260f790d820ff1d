// The models page as the administrator, against the real service and its demo models.
// Models the tests register are deleted again; the demo defaults are put back.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_models(page: Page, token: string) {
  await open_app(page, "/admin/models", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "模型" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

const registry_row = (page: Page, id: string) => page.locator(`tr[data-model-id="${id}"]`);
const settings_row = (page: Page, id: string) => page.locator(`tr[data-settings-id="${id}"]`);
const dialog = (page: Page) => page.getByRole("dialog");

async function api(token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${API_BASE}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await response.json()) as { code: number; message: string; data: any };
}

async function choose(page: Page, trigger: string, option: string) {
  const combobox = dialog(page).getByRole("combobox", { name: trigger });
  await combobox.click();
  await page.getByRole("option", { name: option, exact: true }).click();
  // The list hands the focus back to its trigger once it has closed; a key pressed
  // elsewhere before then goes to the trigger instead.
  await expect(page.getByRole("listbox")).toHaveCount(0);
  await expect(combobox).toBeFocused();
}

async function expect_tip(page: Page, row: string, button: string, text: string) {
  await registry_row(page, row).getByRole("button", { name: button }).locator("..").hover();
  await expect(page.getByRole("tooltip")).toHaveText(text);
  await page.getByRole("heading", { level: 1, name: "模型" }).hover();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("tooltip")).toHaveCount(0);
}

test.describe("models page", () => {
  test("layout: counters, both tables, tooltips and the states of each row", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const models = await read_api(token, "/models");
    await open_models(page, token);
    const cards = page.locator("[data-slot=kpi-card]");
    await expect(cards.nth(0)).toContainText(String(models.length));
    await expect(cards.nth(1)).toContainText(String(new Set(models.map((m: any) => m.provider)).size));
    await expect(cards.nth(2)).toContainText(String(models.filter((m: any) => m.enabled).length));

    const chat = registry_row(page, "mdl_demo_deepseek_chat");
    await expect(chat).toContainText("默认");
    await expect(chat).toContainText("已配置");
    await expect(registry_row(page, "mdl_demo_cf_llama")).toContainText("未配置");
    await expect(registry_row(page, "mdl_demo_deepseek_reasoner")).toContainText("停用");
    await expect(registry_row(page, "mdl_demo_minimax_text").locator("td").nth(4)).toHaveText("多模态");
    await expect(registry_row(page, "mdl_demo_wanx_image").getByRole("button", { name: "测试" })).toBeDisabled();
    await expect_tip(page, "mdl_demo_wanx_image", "测试", "生图 / 生视频 / 向量化模型不支持连通性测试");
    await expect_tip(page, "mdl_demo_deepseek_reasoner", "测试", "停用的模型不能测试");
    await expect_tip(page, "mdl_demo_deepseek_reasoner", "设为默认", "停用的模型不能设为默认");
    await expect_tip(page, "mdl_demo_deepseek_chat", "设为默认", "已是该角色的默认模型");

    await expect(settings_row(page, "mdl_demo_ark_doubao")).toContainText("会话内编排");
    await expect(settings_row(page, "mdl_demo_ark_doubao").getByRole("button")).toHaveCount(0);
    await expect(settings_row(page, "mdl_demo_wanx_image").getByRole("button")).toHaveCount(0);
    await expect(settings_row(page, "mdl_demo_deepseek_chat").locator("td").nth(3)).toHaveText("0.7");
    await expect(settings_row(page, "mdl_demo_deepseek_chat").locator("td").nth(5)).toHaveText("关闭");
    await expect(settings_row(page, "mdl_demo_qwen_max").locator("td").nth(3)).toHaveText("默认");
    await expect_no_serious_a11y_violations(page, "models page");
  });

  test("register with a secret, duplicate keys stopped, edit keeps the secret, test, default, delete", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const posted = sent_bodies(page, "POST", /\/models$/);
    let created_id = "";
    try {
      await open_models(page, token);
      await page.getByRole("button", { name: "登记模型" }).click();
      await expect(dialog(page).getByRole("heading", { name: "登记模型" })).toBeVisible();
      const save = dialog(page).getByRole("button", { name: "保存" });
      await expect(save).toBeDisabled();
      await expect_no_serious_a11y_violations(page, "registration dialog, empty");

      await dialog(page).getByPlaceholder("如：豆包 Pro 32K").fill("  浏览器测试模型 ");
      await dialog(page).getByPlaceholder("如 deepseek-chat 或 ep-20261019-xxxx").fill("deepseek-chat");
      await choose(page, "模型角色", "主脑");
      await expect(save).toBeEnabled();
      // A new provider clears the model id and fields.
      await choose(page, "提供方", "阿里千问");
      await expect(dialog(page).getByPlaceholder("如 deepseek-chat 或 ep-20261019-xxxx")).toHaveValue("");
      await expect(save).toBeDisabled();
      await dialog(page).getByPlaceholder("如 deepseek-chat 或 ep-20261019-xxxx").fill("qwen-plus");

      for (const [n, key, value] of [
        [1, "base_url", "https://dashscope.example.cn/v1"],
        [2, "base_url", "https://other.example.cn"],
      ] as const) {
        await dialog(page).getByRole("button", { name: "添加字段" }).click();
        await dialog(page).getByRole("textbox", { name: `字段名 ${n}` }).fill(key);
        await dialog(page).getByLabel(`字段值 ${n}`).fill(value);
      }
      await save.click();
      await expect(notice(page, "配置字段重复：base_url")).toBeVisible();
      expect(posted).toHaveLength(0);

      // The second row becomes the key: secret as soon as the key is typed, masked.
      await dialog(page).getByRole("textbox", { name: "字段名 2" }).fill("App_Secret");
      await expect(dialog(page).getByLabel("字段值 2")).toHaveAttribute("type", "password");
      await dialog(page).getByLabel("字段值 2").fill("sk-browser-secret-991");
      await dialog(page).getByRole("button", { name: "添加字段" }).click();
      await dialog(page).getByRole("textbox", { name: "字段名 3" }).fill("api_key");
      await dialog(page).getByLabel("字段值 3").fill("sk-browser-key-881");
      await dialog(page).getByRole("checkbox", { name: "多模态" }).click();
      await expect_no_serious_a11y_violations(page, "registration dialog, filled");
      await save.click();
      await expect(notice(page, "模型已登记")).toBeVisible();
      await expect(dialog(page)).toHaveCount(0);
      expect(posted[0]).toMatchObject({
        name: "浏览器测试模型",
        provider: "qwen",
        model_id: "qwen-plus",
        model_role: "main",
        capabilities: ["multimodal"],
        enabled: true,
        is_default: false,
      });
      const created = (await read_api(token, "/models")).find((m: any) => m.name === "浏览器测试模型");
      created_id = created.id;
      expect(JSON.stringify(created)).not.toContain("sk-browser");
      const row = registry_row(page, created_id);
      await expect(row).toContainText("已配置");

      // Editing: secrets start empty with the keep hint; base_url comes back.
      await row.getByRole("button", { name: "编辑" }).click();
      await expect(dialog(page).getByRole("heading", { name: "编辑模型" })).toBeVisible();
      await expect(dialog(page).getByLabel("字段值 1")).toHaveValue("https://dashscope.example.cn/v1");
      await expect(dialog(page).getByLabel("字段值 2")).toHaveValue("");
      await expect(dialog(page).getByLabel("字段值 2")).toHaveAttribute("placeholder", "留空保持原值");
      await expect_no_serious_a11y_violations(page, "edit dialog");
      await dialog(page).getByPlaceholder("如：豆包 Pro 32K").fill("浏览器测试模型 改");
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "模型已更新")).toBeVisible();
      await expect(row).toContainText("浏览器测试模型 改");
      await expect(row).toContainText("已配置");

      await row.getByRole("button", { name: "测试" }).click();
      await expect(page.locator("[data-slot=notice]").filter({ hasText: /连通正常（\d+ ms）：你好，我是 qwen-plus/ })).toBeVisible();

      await row.getByRole("button", { name: "设为默认" }).click();
      await expect(notice(page, "已将「浏览器测试模型 改」设为主脑默认模型")).toBeVisible();
      await expect(row).toContainText("默认");
      await expect(registry_row(page, "mdl_demo_deepseek_chat").locator("td").first()).not.toContainText("默认");

      await row.getByRole("button", { name: "删除" }).click();
      await expect(dialog(page)).toContainText("确认删除「浏览器测试模型 改」？删除后使用该模型的链路会回退到模板或其它默认模型。");
      await expect_no_serious_a11y_violations(page, "delete confirm");
      await dialog(page).getByRole("button", { name: "确认删除" }).click();
      await expect(notice(page, "模型已删除")).toBeVisible();
      await expect(row).toHaveCount(0);
      created_id = "";
    } finally {
      if (created_id) await api(token, "DELETE", `/models/${created_id}`);
      await api(token, "POST", "/models/mdl_demo_deepseek_chat/default");
    }
  });

  test("parameters per kind, the rules that stop a save, and a failed test call", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const original = (await read_api(token, "/models")).find((m: any) => m.id === "mdl_demo_qwen_max").config;
    const patched = sent_bodies(page, "PATCH", /\/models\/mdl_demo_qwen_max$/);
    try {
      await open_models(page, token);
      await settings_row(page, "mdl_demo_cf_bge").getByRole("button", { name: "配置" }).click();
      await expect(dialog(page)).toContainText("BGE-M3 向量 · Cloudflare · @cf/baai/bge-m3");
      await expect(dialog(page).getByRole("region", { name: "向量参数（embeddings）" })).toBeVisible();
      await expect(dialog(page).getByRole("region", { name: "调用参数（params）" })).toHaveCount(0);
      await expect(dialog(page).getByText("采样温度")).toHaveCount(0);
      await expect(dialog(page).getByRole("combobox", { name: "输出维度" })).toHaveText("1024");
      await expect_no_serious_a11y_violations(page, "parameters, embedding with a key");
      await dialog(page).getByRole("button", { name: "取消" }).click();

      await settings_row(page, "mdl_demo_qwen_embed_local").getByRole("button", { name: "配置" }).click();
      await expect(dialog(page).getByRole("region", { name: "调用参数（params）" })).toBeVisible();
      await expect(dialog(page).getByRole("region", { name: "向量参数（embeddings）" })).toBeVisible();
      await dialog(page).getByRole("button", { name: "取消" }).click();

      await settings_row(page, "mdl_demo_qwen_max").getByRole("button", { name: "配置" }).click();
      await expect(dialog(page).getByLabel("最大输出 Token")).toHaveValue("4096");
      await expect(dialog(page).getByRole("combobox", { name: "思考工作量" })).toBeDisabled();
      await expect_no_serious_a11y_violations(page, "parameters, text model");
      await dialog(page).getByLabel("最大输出 Token").fill("12.5");
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "最大输出 Token 需为正整数")).toBeVisible();
      expect(patched).toHaveLength(0);
      await dialog(page).getByLabel("最大输出 Token").fill("");
      await dialog(page).getByRole("switch", { name: "深度思考" }).click();
      await choose(page, "思考工作量", "high");
      await dialog(page).getByRole("slider", { name: "采样温度" }).press("ArrowLeft");
      await expect(dialog(page).getByRole("slider", { name: "采样温度" })).toHaveAttribute("aria-valuenow", "0.9");
      await dialog(page).getByRole("button", { name: "保存" }).click();
      await expect(notice(page, "模型参数已保存")).toBeVisible();
      expect(patched).toEqual([{ config: { temperature: 0.9, max_output_tokens: null, thinking: true, reasoning_effort: "high" } }]);
      const row = settings_row(page, "mdl_demo_qwen_max");
      await expect(row.locator("td").nth(3)).toHaveText("0.9");
      await expect(row.locator("td").nth(4)).toHaveText("默认");
      await expect(row.locator("td").nth(5)).toHaveText("开启");
      await expect(row.locator("td").nth(6)).toHaveText("high");

      // The service refuses a model without key or address; the message shows as it comes.
      await registry_row(page, "mdl_demo_cf_llama").getByRole("button", { name: "测试" }).click();
      await expect(notice(page, "未配置 api_key，无法调用Cloudflare默认接口；本地部署模型请填写 base_url")).toBeVisible();
    } finally {
      await api(token, "PATCH", "/models/mdl_demo_qwen_max", { config: original });
    }
  });

  test("read-only without model:write, and a failed load", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await page.route("**/api/v1/auth/profile", async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.data.permissions = body.data.permissions.filter((code: string) => code !== "model:write");
      await route.fulfill({ response, json: body });
    });
    await open_models(page, token);
    await expect(page.getByRole("button", { name: "登记模型" })).toBeDisabled();
    const row = registry_row(page, "mdl_demo_qwen_max");
    for (const name of ["编辑", "测试", "设为默认", "删除"]) await expect(row.getByRole("button", { name })).toBeDisabled();
    await expect(settings_row(page, "mdl_demo_qwen_max").getByRole("button", { name: "配置" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "models page, read-only");

    await page.unroute("**/api/v1/auth/profile");
    await page.route("**/api/v1/models/providers", (route) =>
      route.fulfill({ status: 500, json: { code: 500, message: "提供方目录暂不可用", data: null } }),
    );
    await page.reload();
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(page.getByRole("alert")).toContainText("提供方目录暂不可用");
    await expect(page.getByText("尚未登记模型")).toHaveCount(0);
    await expect(page.locator("tr[data-model-id]")).toHaveCount(0);
    await page.getByRole("button", { name: "登记模型" }).click();
    await expect(notice(page, "模型提供方目录尚未加载")).toBeVisible();
    await expect(dialog(page)).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "models page, load failed");
  });
  test("no models yet: both empty states, and the first registration opens from there", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await page.route("**/api/v1/models", (route) =>
      route.request().method() === "GET" ? route.fulfill({ json: { code: 0, message: "", data: [] } }) : route.fallback(),
    );
    await open_models(page, token);
    await expect(page.getByText("尚未登记模型")).toBeVisible();
    await expect(page.getByText("暂无已登记模型，先在上方完成登记后再配置参数。")).toBeVisible();
    await expect(page.locator("[data-slot=kpi-card]").nth(0)).toContainText("0");
    await expect_no_serious_a11y_violations(page, "models page, empty");
    await page.getByRole("button", { name: "登记第一个模型" }).click();
    await expect(dialog(page).getByRole("heading", { name: "登记模型" })).toBeVisible();
    await expect(dialog(page).getByRole("combobox", { name: "提供方" })).toHaveText("DeepSeek");
    await expect(dialog(page).getByRole("switch", { name: "启用" })).toBeChecked();
  });
});
