// The task centre and the task progress cards against the real service, whose clock
// runs fast (global_setup's SERVICE_TIME_SCALE), so a retried task finishes in seconds.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, open_gallery, token_for } from "./helpers";

// Each test walks several states, with an accessibility audit in most of them.
test.describe.configure({ timeout: 60_000 });

type Task = { id: string; status: string; business_key: string; task_type: string; progress: number };

async function service_tasks(token: string, query: string): Promise<Task[]> {
  const response = await fetch(`${API_BASE}/tasks?page_size=100&${query}`, { headers: { authorization: `Bearer ${token}` } });
  const body = (await response.json()) as { code: number; data: { items: Task[] } };
  expect(body.code).toBe(0);
  return body.data.items;
}

async function one_task(token: string, query: string, business_key: string): Promise<Task> {
  const found = (await service_tasks(token, query)).filter((t) => t.business_key === business_key);
  expect(found, `${business_key} (${query})`).toHaveLength(1);
  return found[0];
}

async function choose(page: Page, filter: "任务类型" | "任务状态", option: string) {
  await page.getByRole("combobox", { name: filter }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

const rows = (page: Page) => page.locator("tbody tr");
const row = (page: Page, business_key: string) => rows(page).filter({ hasText: business_key });
const detail = (page: Page) => page.getByRole("dialog", { name: "任务详情" });
const footer_button = (dialog: Locator, name: string) => dialog.locator("[data-slot=dialog-footer]").getByRole("button", { name, exact: true });

async function open_detail(page: Page, business_key: string): Promise<Locator> {
  await row(page, business_key).getByRole("button", { name: "查看" }).click();
  await expect(detail(page)).toBeVisible();
  return detail(page);
}

/** The task centre as `token`'s user, with the session drawer (open at start) out of the way. */
async function open_tasks(page: Page, token: string) {
  await open_app(page, "/tasks", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("complementary", { name: "会话" })).toBeHidden();
}

const FAILED_PUBLISH = "内容「冬季护肤的五个误区」· 知乎";

test.describe("task centre", () => {
  test("lists the user's tasks with type and status filters and paging", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    // The demo seeds 27 of the administrator's tasks; specs that ran before may have added some.
    const total = (await service_tasks(token, "")).length;
    expect(total).toBeGreaterThanOrEqual(27);
    expect(total).toBeLessThanOrEqual(40);
    await open_tasks(page, token);
    await expect(page.getByRole("heading", { level: 1, name: "任务" })).toBeVisible();
    await expect(page.getByText("长任务统一在此查看进度、失败原因与重试入口；执行权在 Worker")).toBeVisible();
    await expect(rows(page)).toHaveCount(20);
    await expect(page.getByText(`共 ${total} 条`)).toBeVisible();
    await expect(page.getByRole("columnheader")).toHaveText(["任务", "类型", "业务对象", "阶段", "进度", "状态", "创建时间", "操作"]);
    await expect_no_serious_a11y_violations(page, "the task list");

    await page.getByRole("button", { name: "第 2 页" }).click();
    await expect(rows(page)).toHaveCount(total - 20);

    // A scheduled task shows its planned time under the creation time; an unstarted one has no stage.
    // Filtered, since tasks other specs created push the seeded ones down the unfiltered pages.
    await choose(page, "任务类型", "技能脚本");
    const scheduled = row(page, "技能「周报自动汇总」");
    await expect(scheduled).toContainText(/计划 \d{4}\/\d{2}\/\d{2} \d{2}:\d{2}/);
    await expect(scheduled.locator("td").nth(3)).toHaveText("—");
    await expect(scheduled.locator("td").nth(4)).toHaveText("0%");

    // A new filter starts again on its first page.
    await choose(page, "任务类型", "平台直发");
    await expect(rows(page)).toHaveCount(6);
    for (const type of await rows(page).locator("td:nth-child(2)").allTextContents()) expect(type).toBe("平台直发");
    await choose(page, "任务状态", "已失败");
    await expect(rows(page)).toHaveCount(1);
    await expect(rows(page).first()).toContainText(FAILED_PUBLISH);
    await expect(rows(page).first().locator("td").nth(5)).toHaveText("已失败");
    await expect(page.getByText("共 1 条")).toBeVisible();

    // A combination nobody has: the empty state and no paging.
    await choose(page, "任务类型", "计费对账");
    await choose(page, "任务状态", "执行中");
    await expect(page.getByText("暂无任务")).toBeVisible();
    await expect(page.getByText("内容生成、归因结算、平台同步等长任务会出现在这里")).toBeVisible();
    await expect(page.getByRole("navigation")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "the empty task list");

    await choose(page, "任务类型", "全部类型");
    await choose(page, "任务状态", "全部状态");
    await expect(page.getByText(`共 ${total} 条`)).toBeVisible();
  });

  test("the detail of a failed task, retried until the list shows it succeeded", async ({ page }) => {
    await open_tasks(page, await token_for(PHONES.admin));
    await choose(page, "任务类型", "平台直发");
    const dialog = await open_detail(page, FAILED_PUBLISH);
    await expect(dialog.getByText(/^任务 ID：[0-9a-f]{32}$/)).toBeVisible();
    await expect(dialog.getByRole("definition")).toHaveText(["平台直发", "已失败", FAILED_PUBLISH, /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}$/, "橙子生活研究所", "ct_20261212_018", "zhihu"]);
    await expect(dialog.getByText("20%")).toBeVisible();
    await expect(dialog.getByText("当前阶段：校验平台授权")).toBeVisible();
    await expect(dialog.getByRole("alert")).toHaveText("知乎授权已过期，请重新授权后重试");
    await expect(footer_button(dialog, "取消任务")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "the task detail dialog");

    await footer_button(dialog, "重试").click();
    await expect(notice(page, "任务已重新排队")).toBeVisible();
    await expect(dialog.getByText("排队中")).toBeVisible();
    await expect(dialog.getByRole("alert")).toHaveCount(0);
    await expect(footer_button(dialog, "取消任务")).toBeVisible();
    // The list was read again behind the dialog.
    await expect(row(page, FAILED_PUBLISH).locator("td").nth(5)).not.toHaveText("已失败");
    await footer_button(dialog, "关闭").click();

    // The service's clock runs fast: the run ends within seconds.
    await expect(async () => {
      await page.getByRole("button", { name: "刷新" }).click();
      await expect(row(page, FAILED_PUBLISH).locator("td").nth(5)).toHaveText("已成功", { timeout: 500 });
    }).toPass({ timeout: 20_000 });
    await expect(row(page, FAILED_PUBLISH).locator("td").nth(4)).toHaveText("100%");
  });

  test("cancels a scheduled task; a dispatched one has no cancel in the dialog", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_tasks(page, token);
    await choose(page, "任务类型", "技能脚本");
    const dialog = await open_detail(page, "技能「竞品价格巡检」每日执行");
    await expect(dialog.getByText("计划执行时间")).toBeVisible();
    await footer_button(dialog, "取消任务").click();
    await expect(notice(page, "任务已取消")).toBeVisible();
    await expect(dialog.getByText("已取消")).toBeVisible();
    await expect(footer_button(dialog, "重试")).toBeVisible();
    await expect(row(page, "技能「竞品价格巡检」每日执行").locator("td").nth(5)).toHaveText("已取消");
    expect((await one_task(token, "task_type=skill_script", "技能「竞品价格巡检」每日执行")).status).toBe("canceled");
    await footer_button(dialog, "关闭").click();

    await choose(page, "任务类型", "素材采集");
    const dispatched = await open_detail(page, "素材采集「小红书 · 冬季穿搭」关键词");
    await expect(dispatched.getByText("已下发")).toBeVisible();
    await expect(dispatched.locator("[data-slot=dialog-footer] button")).toHaveText(["关闭"]);
  });

  test("a refused retry shows the service's message and leaves the task as it was", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_tasks(page, token);
    await choose(page, "任务类型", "技能脚本");
    const dialog = await open_detail(page, "技能脚本「批量生成短链」");
    await page.route("**/api/v1/tasks/*/retry", (route) =>
      route.fulfill({ status: 409, contentType: "application/json", body: JSON.stringify({ code: 40901, message: "该任务今日重试次数已用完", data: null }) }),
    );
    await footer_button(dialog, "重试").click();
    await expect(notice(page, "该任务今日重试次数已用完")).toBeVisible();
    await expect(dialog.getByText("已失败")).toBeVisible();
    await expect(footer_button(dialog, "重试")).toBeEnabled();
    await expect(dialog.getByRole("alert")).toHaveText("脚本执行超时（超过 300 秒），请缩小批量后重试");
    expect((await one_task(token, "task_type=skill_script", "技能脚本「批量生成短链」")).status).toBe("failed");
  });

  test("while loading a skeleton, after a failed load the service's message", async ({ page }) => {
    let answer!: () => void;
    const held = new Promise<void>((resolve) => (answer = resolve));
    const task_list = (url: URL) => url.pathname.endsWith("/api/v1/tasks");
    await page.route(task_list, async (route) => {
      await held;
      await route.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ code: 503, message: "任务服务维护中，请稍后再试", data: null }) });
    });
    await open_tasks(page, await token_for(PHONES.admin));
    await expect(page.locator("[data-slot=skeleton-list] > *")).toHaveCount(6);
    answer();
    await expect(page.locator("[data-slot=inline-alert][data-variant=error]")).toHaveText("任务服务维护中，请稍后再试");
    await expect(rows(page)).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "the task list after a failed load");

    await page.unroute(task_list);
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(rows(page)).toHaveCount(20);
  });
});

test.describe("task progress cards", () => {
  const card = (page: Page, type_label: string) => page.locator("[data-slot=task-progress-card]").filter({ hasText: type_label });
  const percent = async (c: Locator) => Number((await c.getByRole("progressbar").getAttribute("aria-valuenow")) ?? "NaN");

  test("follow live progress to the end, cancel and retry, and read again after a failed read", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    const media = await one_task(token, "status=failed&task_type=media", "海报「年货节主视觉」3 张");
    const metrics = await one_task(token, "status=running&task_type=metrics", "公众号「橙子生活研究所」近 30 日数据回读");
    await open_gallery(page, `?task_ids=${media.id},${metrics.id}`, { token });

    const media_card = card(page, "媒体生成");
    const metrics_card = card(page, "平台数据回读");
    await expect(media_card).toContainText("生成图片");
    await expect(media_card).toContainText("45%");
    await expect(media_card).toContainText(/已用 \d+m \d+s/);
    await expect(media_card.getByRole("button")).toHaveText(["重试"]);
    await expect(metrics_card.getByRole("button")).toHaveText(["取消"]);
    // A task that does not exist: the service's message and a way to read again.
    const missing = page.locator("[data-slot=task-progress-card]").filter({ hasText: "任务不存在" });
    await expect(missing.getByRole("button", { name: "重新读取" })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "the task progress cards");

    // Retried, the card follows the new run as it rises and ends.
    await media_card.getByRole("button", { name: "重试" }).click();
    await expect(media_card.getByRole("button", { name: "取消" })).toBeVisible();
    await expect.poll(() => percent(media_card), { timeout: 15_000 }).toBeGreaterThan(0);
    const seen = await percent(media_card);
    if (seen < 100) await expect.poll(() => percent(media_card), { timeout: 15_000 }).toBeGreaterThan(seen);
    await expect(media_card).toContainText("已完成", { timeout: 20_000 });
    await expect(media_card).toContainText("100%");
    await expect(media_card.getByRole("button")).toHaveCount(0);

    await metrics_card.getByRole("button", { name: "取消" }).click();
    await expect(metrics_card.getByRole("button", { name: "重试" })).toBeVisible();
    expect((await one_task(token, "task_type=metrics", metrics.business_key)).status).toBe("canceled");
    await metrics_card.getByRole("button", { name: "重试" }).click();
    await expect(metrics_card.getByRole("button", { name: "取消" })).toBeVisible();
    expect(["queued", "dispatched", "running"]).toContain((await one_task(token, "task_type=metrics", metrics.business_key)).status);
  });

  test("a failed read stops the card until 重新读取", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    const waiting = await one_task(token, "status=waiting_human&task_type=catch", "线索「张女士 139****2201」企微跟进");
    await page.route(`**/api/v1/tasks/${waiting.id}`, (route) =>
      route.fulfill({ status: 502, contentType: "text/html", body: "<html>bad gateway</html>" }),
    );
    await open_gallery(page, `?task_ids=${waiting.id}`, { token });
    const catch_card = page.locator("[data-slot=task-progress-card]").first();
    await expect(catch_card).toContainText("服务异常，请稍后重试");
    await expect_no_serious_a11y_violations(page, "a task card after a failed read");

    await page.unroute(`**/api/v1/tasks/${waiting.id}`);
    await catch_card.getByRole("button", { name: "重新读取" }).click();
    await expect(catch_card).toContainText("等待销售确认跟进话术");
    await expect(catch_card).toContainText("承接动作");
    await expect(catch_card.getByRole("button")).toHaveText(["取消"]);
  });
});
