// The colleagues page as the administrator, against the real service: the role cards
// (a rename and a switch, put back afterwards, since the chat specs read the demo
// colleagues), the jump to a persona prompt, saving and rolling back prompt versions,
// and the same page for someone who may only look.
import { expect, test, type Page, type Route } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 90_000 });

async function open_colleagues(page: Page, token: string) {
  await open_app(page, "/admin/colleagues", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "同事" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

const role_card = (page: Page, code: string) => page.locator(`[data-slot=role-card][data-role="${code}"]`);
const prompt_card = (page: Page, key: string) => page.locator(`[id="prompt-${key}"]`);
const dialog = (page: Page) => page.getByRole("dialog");
const footer_close = (page: Page) => dialog(page).locator("[data-slot=dialog-footer]").getByRole("button", { name: "关闭" });

async function patch_role(token: string, code: string, body: object) {
  const response = await fetch(`${API_BASE}/subagents/roles/${code}`, {
    method: "PATCH",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  expect((await response.json()).code).toBe(0);
}

/** Serves the user's own profile without the given permissions. */
async function without_permissions(page: Page, dropped: string[]) {
  await page.route("**/api/v1/auth/profile", async (route) => {
    const response = await route.fetch();
    const body = await response.json();
    body.data.permissions = body.data.permissions.filter((p: string) => !dropped.includes(p));
    await route.fulfill({ response, json: body });
  });
}

test.describe("colleagues page", () => {
  test("role cards: rename and switch a colleague, the name rules, the allow-lists", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const roles = await read_api(admin, "/subagents/roles");
    const copywriter = roles.find((r: { role_code: string }) => r.role_code === "copywriter");
    expect(copywriter).toMatchObject({ display_name: "小文", enabled: true });
    try {
      await open_colleagues(page, admin);
      await expect(page.getByRole("tab", { name: "岗位" })).toHaveAttribute("aria-selected", "true");
      await expect(page.locator("[data-slot=role-card]")).toHaveCount(roles.length);
      const card = role_card(page, "copywriter");
      await expect(card).toContainText("小文（文案策划）");
      await expect(card).toContainText(`派活工具 mcp__tallow__delegate_copywriter · tallow · v${copywriter.version}`);
      await expect(card.getByText("启用", { exact: true })).toBeVisible();
      await expect(role_card(page, "visual_designer").getByText("停用", { exact: true })).toBeVisible();
      await expect(role_card(page, "visual_designer")).toContainText("· 演示管理员");
      await expect(page.getByRole("alert")).toHaveCount(0);
      await expect_no_serious_a11y_violations(page, "colleagues: roles");

      // The allow-lists open on demand.
      await card.getByText("工具白名单（只读，共 3 项）").click();
      await expect(card).toContainText("读取选题（mcp__tallow__list_topics） · 撰写草稿（mcp__tallow__draft_content） · 检索素材（mcp__tallow__search_media）");
      await card.getByText("技能白名单（只读，共 3 项）").click();
      await expect(card).toContainText("公众号长文（wechat_article） · 知乎回答（zhihu_answer） · 小红书笔记（xhs_note）");
      await expect_no_serious_a11y_violations(page, "colleagues: allow-lists open");

      // Seventeen characters cannot be typed; spaces alone or the current name cannot be saved.
      const name = card.getByRole("textbox", { name: "文案策划显示名" });
      const save = card.getByRole("button", { name: "保存显示名" });
      await expect(save).toBeDisabled();
      await name.fill("");
      await name.pressSequentially("一二三四五六七八九十一二三四五六七");
      await expect(name).toHaveValue("一二三四五六七八九十一二三四五六");
      await expect(save).toBeEnabled();
      await name.fill("   ");
      await expect(save).toBeDisabled();
      await name.fill(" 小文 ");
      await expect(save).toBeDisabled();

      const patches = sent_bodies(page, "PATCH", /\/subagents\/roles\/copywriter$/);
      await name.fill("  阿文 ");
      await name.press("Enter");
      await expect(notice(page, "显示名已更新，历史汇报署名不变")).toBeVisible();
      await expect(card).toContainText("阿文（文案策划）");
      await expect(card).toContainText("· 演示管理员");

      await card.getByRole("switch", { name: "阿文启停" }).click();
      await expect(notice(page, "已停用，后续不再派活")).toBeVisible();
      await expect(card.getByText("停用", { exact: true })).toBeVisible();
      await expect(card.getByRole("switch", { name: "阿文启停" })).toHaveAttribute("aria-checked", "false");
      expect(patches).toEqual([{ display_name: "阿文" }, { enabled: false }]);
      const saved = (await read_api(admin, "/subagents/roles")).find((r: { role_code: string }) => r.role_code === "copywriter");
      expect(saved).toMatchObject({ display_name: "阿文", enabled: false });

      await card.getByRole("switch", { name: "阿文启停" }).click();
      await expect(notice(page, "已启用，后续可派活")).toBeVisible();
      await expect(card.getByText("启用", { exact: true })).toBeVisible();
    } finally {
      await patch_role(admin, "copywriter", { display_name: "小文" });
      await patch_role(admin, "copywriter", { enabled: true });
    }
  });

  test("提示词 on a role card opens the prompts tab on that colleague's persona", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    await open_colleagues(page, admin);
    await role_card(page, "visual_designer").getByRole("button", { name: "提示词" }).click();
    await expect(page.getByRole("tab", { name: "提示词" })).toHaveAttribute("aria-selected", "true");
    const focused = prompt_card(page, "persona.visual_designer");
    await expect(focused).toHaveAttribute("data-focused", "true");
    await expect(focused).toBeInViewport({ ratio: 1 });
    await expect(page.locator("[data-slot=prompt-card][data-focused]")).toHaveCount(1);
    await expect(page.getByRole("heading", { name: "主理人（3）" })).toBeVisible();
    await expect(page.getByRole("heading", { name: "岗位同事（5）" })).toBeVisible();
    // Only this scope's groups: no planner or generation prompts here.
    await expect(page.locator("[data-prompt-group]")).toHaveCount(2);
    await expect(page.locator('[id^="prompt-planner."], [id^="prompt-generation."]')).toHaveCount(0);
    await expect(prompt_card(page, "redline.main")).toContainText("库内第");
    await expect(prompt_card(page, "redline.main").getByRole("listitem")).toHaveText(["合规双闸", "发布策略", "审计"]);
    await expect(prompt_card(page, "persona.main")).not.toContainText("库内第");
    await expect(prompt_card(page, "persona.main").getByRole("button")).toHaveText("编辑");
    await expect_no_serious_a11y_violations(page, "colleagues: prompts, focused");

    // Leaving for the roles clears the focus.
    await page.getByRole("tab", { name: "岗位" }).click();
    await page.getByRole("tab", { name: "提示词" }).click();
    await expect(prompt_card(page, "persona.visual_designer")).toBeVisible();
    await expect(page.locator("[data-slot=prompt-card][data-focused]")).toHaveCount(0);
  });

  test("saving a new version, the empty-text refusal, and the dialog held while a save runs", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const key = "persona.competitor_researcher";
    const before = await read_api(admin, `/prompts/${key}`);
    await open_colleagues(page, admin);
    await page.getByRole("tab", { name: "提示词" }).click();
    await prompt_card(page, key).getByRole("button", { name: "编辑" }).click();
    const box = dialog(page).getByRole("textbox", { name: "生效正文" });
    await expect(box).toHaveValue(before.content);
    await expect(dialog(page)).toContainText("竞品研究员人格");
    await expect(dialog(page)).toContainText("保存后在下一轮会话生效（无需改仓库文件或重启）");
    await expect(dialog(page)).toContainText(`sha256:${before.version}`);
    await expect(dialog(page)).toContainText(`版本历史（${before.versions.length}）`);
    await expect(dialog(page).locator("[data-slot=prompt-counter]")).toHaveText(`${before.content.length} / 20000`);
    await expect_no_serious_a11y_violations(page, "prompt dialog");

    const puts = sent_bodies(page, "PUT", /\/prompts\//);
    await box.fill("  \n　 ");
    await dialog(page).getByRole("button", { name: "保存新版本" }).click();
    await expect(notice(page, "提示词正文不能为空")).toBeVisible();
    await expect(dialog(page)).toBeVisible();

    // The save waits at the door until the test lets it through.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(`**/api/v1/prompts/${key}`, async (route: Route) => {
      if (route.request().method() === "PUT") await held;
      await route.continue();
    });
    const text = `${before.content}\n- 每周一汇总一次竞品动态，按平台分组。`;
    await box.fill(`\n${text}\n  `);
    await dialog(page).getByRole("button", { name: "保存新版本" }).click();
    await expect(dialog(page).getByRole("button", { name: "保存中…" })).toBeDisabled();
    await expect(footer_close(page)).toBeDisabled();
    await expect(box).toBeDisabled();
    await page.keyboard.press("Escape");
    await expect(dialog(page)).toBeVisible();
    release();

    const revision = (before.revision ?? 0) + 1;
    await expect(notice(page, `已保存为第 ${revision} 版，下一轮会话生效`)).toBeVisible();
    expect(puts).toEqual([{ content: text }]);
    await expect(dialog(page).locator("[data-slot=prompt-revision]")).toContainText(`库内第 ${revision} 版（演示管理员 · `);
    await expect(dialog(page).locator("[data-slot=prompt-version]").first()).toContainText(`第 ${revision} 版生效中`);
    await expect(box).toHaveValue(text);
    const after = await read_api(admin, `/prompts/${key}`);
    expect(after).toMatchObject({ revision, content: text, overridden: true });
    await expect(dialog(page)).toContainText(`sha256:${after.version}`);

    await page.keyboard.press("Escape");
    await expect(dialog(page)).toHaveCount(0);
    await expect(prompt_card(page, key)).toContainText(`库内第 ${revision} 版`);
    await expect(prompt_card(page, key)).toContainText("（演示管理员）");
  });

  test("rolling back appends a copy of the chosen version as the newest", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const key = "redline.main";
    const before = await read_api(admin, `/prompts/${key}`);
    const v2 = before.versions.find((v: { version: number }) => v.version === 2);
    expect(before.revision).toBeGreaterThan(2);
    await open_colleagues(page, admin);
    await page.getByRole("tab", { name: "提示词" }).click();
    await prompt_card(page, key).getByRole("button", { name: "编辑" }).click();
    const versions = dialog(page).locator("[data-slot=prompt-version]");
    await expect(versions).toHaveCount(before.versions.length);
    // Every version but the one in effect can be rolled back to.
    await expect(versions.first().getByRole("button", { name: "回滚到此版" })).toHaveCount(0);
    await expect(dialog(page).getByRole("button", { name: "回滚到此版" })).toHaveCount(before.versions.length - 1);
    await expect(versions.last()).toContainText("第 1 版");
    await expect(versions.last()).toContainText("未知 · ");

    const posts = sent_bodies(page, "POST", /\/prompts\/redline\.main\/rollback$/);
    await versions.filter({ hasText: "第 2 版" }).getByRole("button", { name: "回滚到此版" }).click();
    const revision = before.revision + 1;
    await expect(notice(page, `已回滚到第 2 版（追加为第 ${revision} 版）`)).toBeVisible();
    expect(posts).toEqual([{ version: 2 }]);
    await expect(versions).toHaveCount(before.versions.length + 1);
    await expect(versions.first()).toContainText(`第 ${revision} 版生效中sha256:${v2.digest.slice(0, 12)}`);
    const after = await read_api(admin, `/prompts/${key}`);
    expect(after.version).toBe(v2.digest);
    await expect(dialog(page).getByRole("textbox", { name: "生效正文" })).toHaveValue(after.content);
    await expect_no_serious_a11y_violations(page, "prompt dialog after rollback");

    await footer_close(page).click();
    await expect(prompt_card(page, key)).toContainText(`库内第 ${revision} 版`);
  });

  test("someone who may only look: disabled controls, the no-permission alert, read-only dialogs", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    await without_permissions(page, ["subagent:write", "prompt:write"]);
    await open_colleagues(page, admin);
    await expect(page.getByRole("alert")).toHaveText("当前账号无「同事配置」权限：只能查看，修改请由管理员在配置 → 同事处理");
    const card = role_card(page, "copywriter");
    await expect(card.getByRole("switch", { name: "小文启停" })).toBeDisabled();
    await expect(card.getByRole("textbox", { name: "文案策划显示名" })).toBeDisabled();
    await expect(card.getByRole("button", { name: "保存显示名" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "colleagues: roles, read-only");

    await card.getByRole("button", { name: "提示词" }).click();
    await expect(prompt_card(page, "persona.copywriter").getByRole("button")).toHaveText("查看版本");
    await prompt_card(page, "redline.main").getByRole("button", { name: "查看版本" }).click();
    await expect(dialog(page)).toContainText("只读：没有 prompt:write 权限，可查看正文与历史版本。");
    await expect(dialog(page).getByRole("textbox", { name: "生效正文" })).toBeDisabled();
    await expect(dialog(page).locator("[data-slot=prompt-version]").first()).toBeVisible();
    await expect(dialog(page).getByRole("button", { name: "回滚到此版" })).toHaveCount(0);
    await expect(dialog(page).getByRole("button", { name: "保存新版本" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "prompt dialog, read-only");
  });

  test("prompts alone: without the colleague roles only the prompts tab shows", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    await without_permissions(page, ["subagent:read", "subagent:write"]);
    await open_colleagues(page, admin);
    await expect(page.getByRole("tab")).toHaveText(["提示词"]);
    await expect(page.getByRole("tab", { name: "提示词" })).toHaveAttribute("aria-selected", "true");
    await expect(prompt_card(page, "soul.main")).toBeVisible();
    await expect(page.locator("[data-slot=role-card]")).toHaveCount(0);
  });

  test("failures and empty answers: roles, prompt list and prompt detail", async ({ page }) => {
    const admin = await token_for(PHONES.admin);
    const refuse = (message: string) => (route: Route) =>
      route.fulfill({ status: 500, json: { code: 500, message, data: null } });
    await page.route("**/api/v1/subagents/roles", refuse("同事服务暂时不可用"));
    await page.route("**/api/v1/prompts", refuse("提示词服务暂时不可用"));
    await page.route("**/api/v1/prompts/soul.main", refuse("读取失败：数据库忙"));
    await open_colleagues(page, admin);
    await expect(page.getByRole("alert")).toHaveText("同事服务暂时不可用");
    await expect(page.getByText("同事配置不可用")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "colleagues: roles failed");

    await page.getByRole("tab", { name: "提示词" }).click();
    await expect(page.getByRole("alert")).toHaveText("提示词视图加载失败：提示词服务暂时不可用");
    await expect_no_serious_a11y_violations(page, "colleagues: prompts failed");

    await page.unroute("**/api/v1/prompts");
    await page.route("**/api/v1/prompts", (route) => route.fulfill({ json: { code: 0, message: "", data: [] } }));
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(page.getByText("提示词视图不可用")).toBeVisible();
    await expect(page.getByText("后端未返回任何提示词来源；请确认服务已重启且来源文件存在")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "colleagues: prompts empty");

    await page.unroute("**/api/v1/prompts");
    await page.getByRole("button", { name: "刷新" }).click();
    await prompt_card(page, "soul.main").getByRole("button", { name: "编辑" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText("读取失败：数据库忙");
    await expect(dialog(page).getByRole("heading")).toContainText("提示词");
    await expect_no_serious_a11y_violations(page, "prompt dialog failed");
    await footer_close(page).click();

    await page.unroute("**/api/v1/subagents/roles");
    await page.route("**/api/v1/subagents/roles", (route) => route.fulfill({ json: { code: 0, message: "", data: [] } }));
    await page.getByRole("tab", { name: "岗位" }).click();
    await expect(page.getByText("同事配置不可用")).toBeVisible();
    await expect(page.getByText("后端初始化 5 位岗位后本页才有内容；配置缺失时不会派活")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "colleagues: roles empty");
  });
});
