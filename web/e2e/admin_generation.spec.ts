// The skills and tools page against the real service and its seeded skills: filter,
// descriptions, switching with the counts, the missing-tool and dependent-skill rules,
// a load failure and the skill reader's read-only view. Every switch changed is put back.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, token_for } from "./helpers";

test.describe.configure({ timeout: 90_000 });

async function open_generation(page: Page, token: string) {
  await open_app(page, "/admin/generation", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "技能/工具" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton-list]")).toHaveCount(0);
}

async function set_skill(token: string, name: string, enabled: boolean) {
  await fetch(`${API_BASE}/skills/${name}`, {
    method: "PATCH",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify({ enabled }),
  });
}

const counts_text = (index: { total: number; enabled_total: number; scripted_total: number }) =>
  `技能 ${index.total} · 启用 ${index.enabled_total} · 带脚本 ${index.scripted_total}`;

test.describe("skills and tools page", () => {
  test("index: groups, upper-case filter, no match and the full descriptions switch", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const index = await read_api(token, "/skills");
    await open_generation(page, token);
    await expect(page.locator("[data-slot=skill-counts]")).toHaveText(counts_text(index));
    const groups = page.locator("main section h2");
    await expect(groups).toHaveText(["主理人", "策划", "创作", "设计", "质检", "复盘"]);
    // A stage the page does not know counts as the lead's.
    await expect(page.getByRole("region", { name: "主理人技能" }).locator("tr[data-skill=session_memory]")).toBeVisible();
    await expect(page.locator("tr[data-skill]")).toHaveCount(index.total);
    await expect_no_serious_a11y_violations(page, "skills tab");

    const radar = page.locator("tr[data-skill=trend_radar]");
    await expect(radar).toContainText("依赖联网搜索（未开启）");
    await expect(radar).toContainText("知乎 / 小红书 / 抖音");
    await expect(page.locator("tr[data-skill=gzh_publish]")).toContainText("本机执行");
    await expect(page.locator("tr[data-skill=campaign_brief]")).toContainText("纯 SOP");
    await expect(page.locator("tr[data-skill=campaign_brief]")).toContainText("人工登记");

    const description = radar.locator("[data-slot=skill-description]");
    await expect(description).not.toHaveClass(/line-clamp-2/);
    await page.getByRole("switch", { name: "显示完整技能描述" }).click();
    await expect(description).toHaveClass(/line-clamp-2/);

    await page.getByRole("textbox", { name: "筛选技能" }).fill("  TREND_");
    await expect(page.locator("tr[data-skill]")).toHaveCount(2);
    await expect(page.locator("tr[data-skill=trend_radar]")).toBeVisible();
    await expect(page.locator("tr[data-skill=trend_visual]")).toBeVisible();
    // The badge counts the whole index, not the filtered rows.
    await expect(page.locator("[data-slot=skill-counts]")).toHaveText(counts_text(index));

    await page.getByRole("textbox", { name: "筛选技能" }).fill("没有这种技能");
    await expect(page.getByText("没有匹配的技能")).toBeVisible();
    await expect(page.getByText("换个关键词，或先执行 make skills 同步技能索引")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "skills tab, no match");
  });

  test("switching a skill off and on updates the counts without reloading the list", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const index = await read_api(token, "/skills");
    try {
      await open_generation(page, token);
      let reads = 0;
      page.on("request", (r) => {
        if (r.method() === "GET" && new URL(r.url()).pathname.endsWith("/skills")) reads++;
      });
      const toggle = page.getByRole("switch", { name: "标题优化 启用状态" });
      await expect(toggle).toBeChecked();
      await toggle.click();
      await expect(notice(page, "已停用「标题优化」")).toBeVisible();
      await expect(toggle).not.toBeChecked();
      await expect(page.locator("tr[data-skill=title_optimizer]")).toContainText("停用");
      await expect(page.locator("[data-slot=skill-counts]")).toHaveText(
        counts_text({ ...index, enabled_total: index.enabled_total - 1 }),
      );
      expect((await read_api(token, "/skills")).enabled_total).toBe(index.enabled_total - 1);

      await toggle.click();
      await expect(notice(page, "已启用「标题优化」")).toBeVisible();
      await expect(page.locator("[data-slot=skill-counts]")).toHaveText(counts_text(index));
      expect(reads).toBe(0);

      // An enabled skill whose tool is off stays switchable (off); the service tests the way back.
      await expect(page.getByRole("switch", { name: "热点雷达 启用状态" })).toBeEnabled();
    } finally {
      await set_skill(token, "title_optimizer", true);
    }
  });

  test("missing tools block a switch with a tip; a fixed skill's refusal comes from the service", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_generation(page, token);
    const blocked = page.getByRole("switch", { name: "竞品监测 启用状态" });
    await expect(blocked).toBeDisabled();
    // Keyboard focus opens the tip too, and leaves no hovered row to blur the colours.
    await page.locator("tr[data-skill=competitor_watch] [data-slot=missing-tools]").focus();
    await expect(page.getByRole("tooltip")).toHaveText("缺少依赖工具：联网搜索，请先在「工具」标签开启");
    await expect_no_serious_a11y_violations(page, "skills tab, missing tool tip");

    const fixed = page.getByRole("switch", { name: "配图生成 启用状态" });
    await fixed.click();
    await expect(notice(page, "「配图生成」是固定生成技能，不可停用")).toBeVisible();
    await expect(fixed).toBeChecked();
    await expect(fixed).toBeEnabled();
  });

  test("tools: a tool needed by enabled skills is refused off by the service", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const tools = await read_api(token, "/tools");
    await open_generation(page, token);
    await page.getByRole("tab", { name: "工具" }).click();
    await expect(page.locator("[data-slot=tool-counts]")).toHaveText(`工具 ${tools.total} · 开启 ${tools.enabled_total}`);
    await expect(page.locator("tr[data-tool]")).toHaveCount(tools.total);
    await expect(page.locator("tr[data-tool=image_generation]")).toContainText("取自模型登记");
    await expect(page.locator("tr[data-tool=web_search]")).toContainText("复用 BOCHA_API_KEY");
    await expect_no_serious_a11y_violations(page, "tools tab");

    const image = page.getByRole("switch", { name: "图片生成 开启状态" });
    await page.locator("tr[data-tool=image_generation] [data-slot=dependent-skills]").hover();
    await expect(page.getByRole("tooltip")).toHaveText(
      "已启用技能依赖该工具：配图生成 / 封面设计，关闭会被拒绝，请先停用这些技能",
    );
    await image.click();
    await expect(notice(page, "已启用技能依赖该工具：配图生成 / 封面设计，请先停用这些技能")).toBeVisible();
    await expect(image).toBeChecked();
    await expect(page.locator("[data-slot=tool-counts]")).toHaveText(`工具 ${tools.total} · 开启 ${tools.enabled_total}`);

    // A switched-off skill does not block its tool.
    const dependents = page.locator("tr[data-tool=web_search]");
    await dependents.getByText("竞品监测", { exact: true }).hover();
    await expect(page.getByRole("tooltip")).toHaveText("该技能当前停用，不阻止关闭工具");
  });

  test("a failed index read shows the failure and zero counts", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await page.route("**/api/v1/skills", (route) =>
      route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ code: 500, message: "服务内部错误", data: null }) }),
    );
    await open_generation(page, token);
    await expect(page.getByRole("alert")).toContainText("技能索引加载失败");
    await expect(page.locator("[data-slot=skill-counts]")).toHaveText("技能 0 · 启用 0 · 带脚本 0");
    await expect_no_serious_a11y_violations(page, "skills tab, load failure");
  });

  test("the prompts tab lists only the planner and generation prompts, read-only", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const pipeline = (await read_api(token, "/prompts")).filter((p: { kind: string }) => ["planner", "generation"].includes(p.kind));
    await open_generation(page, token);
    await page.getByRole("tab", { name: "提示词" }).click();
    await expect(page.getByText(`规划与生成链（${pipeline.length}）`)).toBeVisible();
    await expect(page.locator("[data-slot=prompt-card]")).toHaveCount(pipeline.length);
    // The colleagues' prompts live on their own page.
    await expect(page.locator('[id="prompt-redline.main"]')).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "prompts tab");
    await page.locator('[id="prompt-generation.wechat_article"]').getByRole("button", { name: "查看提示词" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog).toContainText("生成链提示词由源码模板提供");
    await expect(dialog.getByRole("textbox")).toHaveCount(0);
    await expect(dialog.getByRole("button", { name: "保存新版本" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "pipeline prompt dialog");
  });

  test("the skill reader sees both tabs read-only and no prompts tab", async ({ page }) => {
    const token = await token_for(PHONES.reader);
    await open_generation(page, token);
    await expect(page.getByRole("tab")).toHaveText(["技能索引", "工具"]);
    await expect(page.getByRole("tab", { name: "技能索引" })).toHaveAttribute("aria-selected", "true");
    await expect(page.getByRole("switch", { name: "标题优化 启用状态" })).toBeDisabled();
    await expect(page.getByRole("switch", { name: "显示完整技能描述" })).toBeEnabled();
    await expect_no_serious_a11y_violations(page, "skills tab, read-only");
    await page.getByRole("tab", { name: "工具" }).click();
    for (const name of ["联网搜索", "图片生成", "视频生成"]) {
      await expect(page.getByRole("switch", { name: `${name} 开启状态` })).toBeDisabled();
    }
    await expect_no_serious_a11y_violations(page, "tools tab, read-only");
  });
});
