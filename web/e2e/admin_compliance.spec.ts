// The compliance and publish policy pages as the administrator, against the real
// service. The industry pack list and the platform registry are answered here, so the
// pages' selectors show a known set; every saved document is put back afterwards.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

const PACKS = [
  { code: "medical_beauty", name: "医美" },
  { code: "skincare", name: "美妆护肤" },
  { code: "saas", name: "企业软件" },
];
const PLATFORMS = [
  { id: "p1", code: "gzh", name: "微信公众号", category: "content_platform", sort_order: 1 },
  { id: "p2", code: "zhihu", name: "知乎", category: "content_platform", sort_order: 2 },
  { id: "p3", code: "douyin", name: "抖音", category: "content_platform", sort_order: 3 },
  { id: "p4", code: "xiaohongshu", name: "小红书", category: "content_platform", sort_order: 4 },
  { id: "p5", code: "feishu_bot", name: "飞书机器人", category: "third_party", sort_order: 5 },
];

async function answer_lists(page: Page) {
  await page.route("**/api/v1/industry/packs", (route) => route.fulfill({ json: { code: 0, message: "", data: PACKS } }));
  await page.route("**/api/v1/platforms", (route) => route.fulfill({ json: { code: 0, message: "", data: PLATFORMS } }));
}

async function strip_permissions(page: Page, codes: string[]) {
  await page.route("**/api/v1/auth/profile", async (route) => {
    const response = await route.fetch();
    const body = await response.json();
    body.data.permissions = body.data.permissions.filter((code: string) => !codes.includes(code));
    await route.fulfill({ response, json: body });
  });
}

async function open_page(page: Page, route: string, title: string, token: string) {
  await open_app(page, route, { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

async function put(token: string, path: string, body: unknown) {
  const response = await fetch(`${API_BASE}${path}`, {
    method: "PUT",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  expect(((await response.json()) as { code: number }).code).toBe(0);
}

const LIST_KEYS = [
  "ad_law_patterns",
  "allowed_media_sources",
  "ai_label_required_types",
  "ai_label_terms",
  "manual_content_types",
  "manual_industries",
] as const;

async function restore_rules(token: string, stored: any) {
  await put(token, "/compliance", Object.fromEntries(LIST_KEYS.map((k) => [k, stored[k]])));
}

const save_button = (page: Page) => page.getByRole("button", { name: "保存", exact: true });

test.describe("compliance page", () => {
  test("load, edit with the save rules, a refusal keeps the working copy, save, refresh", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const stored = await read_api(token, "/compliance");
    const sent = sent_bodies(page, "PUT", /\/compliance$/);
    await answer_lists(page);
    try {
      await open_page(page, "/admin/compliance", "合规", token);
      const status = page.locator("[data-slot=compliance-status]");
      await expect(status).toContainText(`规则版本 v${stored.version}`);
      await expect(status).toContainText("已启用");
      const patterns = page.getByRole("textbox", { name: "广告法绝对化用语正则" });
      await expect(patterns).toHaveValue(stored.ad_law_patterns.join("\n"));
      await expect(page.getByText(`共 ${stored.ad_law_patterns.length} 条规则`)).toBeVisible();
      const ugc = page.getByRole("checkbox", { name: "ugc" });
      await expect(ugc).toBeChecked();
      await expect(page.getByRole("checkbox", { name: "医美 medical_beauty" })).toBeChecked();
      await expect(page.getByRole("checkbox", { name: "企业软件 saas" })).not.toBeChecked();
      const unregistered = page.getByRole("checkbox", { name: "未登记行业包 p2p_lending" });
      await expect(unregistered).toBeChecked();
      await expect(save_button(page)).toBeDisabled();
      await expect_no_serious_a11y_violations(page, "compliance page");

      // No pattern left: the danger line, no save. The same patterns reordered: no change.
      await patterns.fill("  \n");
      await expect(page.getByText("至少保留一条规则，否则无法保存")).toBeVisible();
      await expect(save_button(page)).toBeDisabled();
      await patterns.fill([...stored.ad_law_patterns].reverse().join("\n"));
      await expect(save_button(page)).toBeDisabled();

      // Adding a listed source changes nothing; a new one is ticked at once.
      const field = page.getByRole("textbox", { name: "新增来源码" });
      await field.fill(" self ");
      await page.getByRole("button", { name: "添加" }).click();
      await expect(field).toHaveValue("");
      await expect(save_button(page)).toBeDisabled();
      await field.fill("partner_cn");
      await field.press("Enter");
      await expect(page.getByRole("checkbox", { name: "partner_cn" })).toBeChecked();
      await unregistered.click();
      await expect(save_button(page)).toBeEnabled();

      // The service refuses a pattern that does not compile; nothing of the edit is lost.
      await patterns.fill(`${stored.ad_law_patterns.join("\n")}\n第(一`);
      await save_button(page).click();
      await expect(notice(page, "不是合法的正则表达式")).toBeVisible();
      await expect(patterns).toHaveValue(`${stored.ad_law_patterns.join("\n")}\n第(一`);
      await expect(page.getByRole("checkbox", { name: "partner_cn" })).toBeChecked();
      await expect(unregistered).not.toBeChecked();
      await expect_no_serious_a11y_violations(page, "compliance page, refused save");

      await patterns.fill(`${stored.ad_law_patterns.join("\n")}\n 顶配 \n顶配`);
      await save_button(page).click();
      await expect(notice(page, "合规规则已保存，内容门禁按新版本执行")).toBeVisible();
      await expect(status).toContainText(`规则版本 v${stored.version + 1}`);
      await expect(save_button(page)).toBeDisabled();
      const last = sent.at(-1);
      expect(last.ad_law_patterns).toEqual([...stored.ad_law_patterns, "顶配"]);
      expect(last.allowed_media_sources).toEqual([...stored.allowed_media_sources, "partner_cn"]);
      expect(last.manual_industries).toEqual(stored.manual_industries.filter((c: string) => c !== "p2p_lending"));
      // The stored code is gone, so it is no longer offered.
      await expect(page.getByRole("checkbox", { name: "未登记行业包 p2p_lending" })).toHaveCount(0);

      // Refresh drops a working copy and the new-source field.
      await patterns.fill("最");
      await field.fill("draft_code");
      await page.getByRole("button", { name: "刷新" }).click();
      await expect(patterns).toHaveValue([...stored.ad_law_patterns, "顶配"].join("\n"));
      await expect(field).toHaveValue("");
      await expect(save_button(page)).toBeDisabled();
    } finally {
      await restore_rules(token, stored);
    }
  });

  test("read-only without the write and pack rights, then a failed load", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await answer_lists(page);
    await strip_permissions(page, ["compliance:write", "industry:read"]);
    await open_page(page, "/admin/compliance", "合规", token);
    await expect(page.getByText("当前账号无行业包查看权限，只能取消已选项")).toBeVisible();
    await expect(page.getByRole("textbox", { name: "广告法绝对化用语正则" })).toBeDisabled();
    await expect(page.getByRole("textbox", { name: "新增来源码" })).toHaveCount(0);
    await expect(page.getByRole("checkbox", { name: "medical_beauty" })).toBeDisabled();
    await expect(page.getByText("未登记行业包")).toHaveCount(0);
    await expect(save_button(page)).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "compliance page, read-only");

    await page.route("**/api/v1/compliance", (route) =>
      route.fulfill({ status: 500, json: { code: 500, message: "", data: null } }),
    );
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByRole("alert")).toContainText("合规规则加载失败");
    await expect(page.getByRole("textbox", { name: "广告法绝对化用语正则" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "compliance page, load failed");

    await page.unroute("**/api/v1/compliance");
    await page.route("**/api/v1/compliance", (route) => route.fulfill({ json: { code: 0, message: "", data: null } }));
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByText("合规规则不可用")).toBeVisible();
  });
});

test.describe("publish policies page", () => {
  test("load, duplicate rows, channel on blur, delete, save and put back", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const stored = await read_api(token, "/publish-policies");
    const sent = sent_bodies(page, "PUT", /\/publish-policies$/);
    await answer_lists(page);
    try {
      await open_page(page, "/admin/publish-policies", "发布策略", token);
      const status = page.locator("[data-slot=policy-status]");
      await expect(status).toContainText("默认策略：一次确认后直发");
      await expect(status).toContainText(`已配置 ${stored.rules.length} 条场景`);
      const rows = page.locator("[data-slot=policy-row]");
      await expect(rows).toHaveCount(stored.rules.length);
      const stale = stored.rules.findIndex((r: any) => r.platform_code === "tencent_weibo");
      await expect(rows.nth(stale).getByRole("combobox", { name: "平台" })).toHaveText("tencent_weibo（未登记）");
      await expect(rows.nth(0).getByRole("combobox", { name: "平台" })).toHaveText("微信公众号");
      await expect(save_button(page)).toBeDisabled();
      await expect_no_serious_a11y_violations(page, "publish policies page");

      // Two new rows are both all "*": duplicates until one changes.
      await page.getByRole("button", { name: "新增场景" }).click();
      await page.getByRole("button", { name: "新增场景" }).click();
      const alert = page.getByText("存在维度完全相同的策略行：请先合并或删除，否则无法保存");
      await expect(alert).toBeVisible();
      await expect(rows.last()).toContainText("升级为审批单");
      await expect(save_button(page)).toBeDisabled();
      await expect_no_serious_a11y_violations(page, "publish policies page, duplicate rows");
      const added = rows.nth(stored.rules.length + 1);
      await added.getByRole("combobox", { name: "平台" }).click();
      await page.getByRole("option", { name: "知乎", exact: true }).click();
      await expect(alert).toHaveCount(0);
      await expect(save_button(page)).toBeEnabled();

      // An emptied channel shows "*" once the field is left.
      const channel = added.getByRole("textbox", { name: "渠道" });
      await channel.fill("");
      await channel.blur();
      await expect(channel).toHaveValue("*");
      await rows.nth(stored.rules.length).getByRole("button", { name: "删除该行" }).click();
      await expect(rows).toHaveCount(stored.rules.length + 1);

      await save_button(page).click();
      await expect(notice(page, "发布策略已保存，后续发布按新矩阵判定")).toBeVisible();
      await expect(status).toContainText(`已配置 ${stored.rules.length + 1} 条场景`);
      const body = sent.at(-1);
      expect(body.rules.slice(-2).map((r: any) => [r.platform_code, r.content_type, r.channel, r.policy])).toEqual([
        [stored.rules.at(-1).platform_code, stored.rules.at(-1).content_type, stored.rules.at(-1).channel, stored.rules.at(-1).policy],
        ["zhihu", "*", "*", "approval"],
      ]);
      expect(body.rules.slice(0, -1).map((r: any) => r.id)).toEqual(stored.rules.map((r: any) => r.id));
      await expect(save_button(page)).toBeDisabled();
    } finally {
      await put(token, "/publish-policies", { rules: stored.rules });
    }
  });

  test("a refused save keeps the rows; read-only; failed lists", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const stored = await read_api(token, "/publish-policies");
    await answer_lists(page);
    await page.route("**/api/v1/publish-policies", (route) =>
      route.request().method() === "PUT"
        ? route.fulfill({ status: 422, json: { code: 422, message: "第 7 行的平台「kuaishou」不是已登记的内容平台", data: null } })
        : route.fallback(),
    );
    await open_page(page, "/admin/publish-policies", "发布策略", token);
    const rows = page.locator("[data-slot=policy-row]");
    await rows.nth(0).getByRole("checkbox", { name: "启用" }).click();
    await save_button(page).click();
    await expect(notice(page, "第 7 行的平台「kuaishou」不是已登记的内容平台")).toBeVisible();
    await expect(rows.nth(0).getByRole("checkbox", { name: "启用" })).toBeChecked({ checked: !stored.rules[0].enabled });
    await expect(save_button(page)).toBeEnabled();

    await strip_permissions(page, ["publish_policy:write"]);
    await page.unroute("**/api/v1/platforms");
    await page.route("**/api/v1/platforms", (route) =>
      route.fulfill({ status: 500, json: { code: 500, message: "平台列表暂不可用", data: null } }),
    );
    await page.reload();
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(page.getByRole("alert").filter({ hasText: "平台列表暂不可用" })).toBeVisible();
    await expect(rows).toHaveCount(stored.rules.length);
    await expect(rows.nth(0).getByRole("combobox", { name: "平台" })).toHaveText(stored.rules[0].platform_code);
    await expect(page.getByRole("button", { name: "新增场景" })).toHaveCount(0);
    await expect(rows.nth(0).getByRole("button", { name: "删除该行" })).toBeDisabled();
    await expect(rows.nth(0).getByRole("textbox", { name: "渠道" })).toBeDisabled();
    await expect(save_button(page)).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "publish policies page, read-only with failed platforms");

    await page.route("**/api/v1/publish-policies", (route) =>
      route.fulfill({ status: 500, json: { code: 500, message: "", data: null } }),
    );
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByRole("alert").filter({ hasText: "发布策略加载失败" })).toBeVisible();
    await expect(rows).toHaveCount(0);
  });
});
