// The dashboard and the chat landing view's today card, against the real service and
// its demo report, approvals and tasks. Nothing is changed on the service; answers the
// demo data has no case for (a form without title, no coverage, failures) come from
// page.route.
import { expect, test, type Page, type Route } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { PHONES, open_app, open_gallery, read_api, route_of, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

const main = (page: Page) => page.locator("main");
const card = (page: Page, slot: string) => page.locator(`[data-slot=${slot}]`);
const grouped = (n: number) => new Intl.NumberFormat("zh-CN").format(n);

/** The query strings of the page's report reads, from now on. */
function report_queries(page: Page): string[] {
  const seen: string[] = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (request.method() === "GET" && url.pathname.endsWith("/attribution/report")) seen.push(url.search);
  });
  return seen;
}

const envelope = (data: unknown) => JSON.stringify({ code: 0, message: "", data });
const fulfil = (route: Route, data: unknown) => route.fulfill({ status: 200, contentType: "application/json", body: envelope(data) });
const refuse = (route: Route, status: number, message: string) =>
  route.fulfill({ status, contentType: "application/json", body: JSON.stringify({ code: status, message, data: null }) });

async function open_dashboard(page: Page, token: string) {
  await open_app(page, "/dashboard", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "数据" })).toBeVisible();
}

const settled = (page: Page) => expect(main(page).locator("[data-slot=skeleton]")).toHaveCount(0);

function approval(id: string, target_title: string | null) {
  return {
    id,
    action: "content:publish",
    target_id: `target-${id}`,
    target_title,
    status: "pending",
    requested_by_name: "运营小林",
    assignee_name: null,
    approver_role: null,
    reason: null,
    before: null,
    after: null,
    rollback: null,
    decided_by_name: null,
    decided_at: null,
    decision_comment: null,
    created_at: "2026-12-15T04:00:00.000Z",
  };
}

test.describe("dashboard", () => {
  test("opens on the service's window, shows its figures and five of each list, and re-reads for a chosen window", async ({ page }) => {
    // The administrator: the approvals tests settle every form the operator holds.
    const token = await token_for(PHONES.admin);
    const report = await read_api(token, "/attribution/report");
    const approvals = await read_api(token, "/approvals?tab=pending&page=1&page_size=20");
    const tasks = await read_api(token, "/tasks?page=1&page_size=20");
    // The demo data has more than five of each, so the cut to five shows.
    expect(approvals.total).toBeGreaterThan(5);
    expect(tasks.total).toBeGreaterThan(5);

    const queries = report_queries(page);
    await open_dashboard(page, token);
    await settled(page);
    const select = page.getByRole("combobox", { name: "统计窗口" });
    await expect(select).toHaveText(`近 ${report.range_days} 天`);
    expect(queries).toEqual([""]);
    await expect(main(page).getByText(`近 ${report.range_days} 天 · 内容效果、待办审批与任务执行的统一入口`)).toBeVisible();

    const values = card(page, "dashboard-kpis").locator("[data-slot=kpi-value]");
    await expect(values).toHaveText([
      grouped(report.kpi.impressions),
      grouped(report.kpi.clicks),
      grouped(report.kpi.leads),
      `${(report.kpi.coverage * 100).toFixed(1)}%`,
    ]);
    await expect(card(page, "dashboard-channels").locator("tbody tr")).toHaveCount(report.channels.length);
    await expect(card(page, "dashboard-channels").locator(`tr[data-channel="${report.channels[0].channel}"] td`).last()).toHaveText(
      `${(report.channels[0].share * 100).toFixed(1)}%`,
    );
    const listed = card(page, "dashboard-approvals").locator("li");
    await expect(listed).toHaveCount(5);
    await expect(listed.first()).toHaveAttribute("data-approval-id", approvals.items[0].id);
    await expect(listed.first()).toContainText(approvals.items[0].action);
    await expect(listed.first()).toContainText(`· 发起人 ${approvals.items[0].requested_by_name}`);
    const rows = card(page, "dashboard-tasks").locator("tbody tr");
    await expect(rows).toHaveCount(5);
    await expect(rows.first()).toHaveAttribute("data-task-id", tasks.items[0].id);
    await expect(rows.first()).toContainText(tasks.items[0].business_key);
    await expect_no_serious_a11y_violations(page, "dashboard with the default window");

    await select.click();
    await expect_no_serious_a11y_violations(page, "dashboard window select open");
    await page.getByRole("option", { name: "近 7 天", exact: true }).click();
    await expect(select).toHaveText("近 7 天");
    await expect.poll(() => queries).toEqual(["", "?range=7d"]);
    await expect(main(page).getByText("近 7 天 · 内容效果、待办审批与任务执行的统一入口")).toBeVisible();
    const week = await read_api(token, "/attribution/report?range=7d");
    await expect(values.first()).toHaveText(grouped(week.kpi.impressions));

    await select.click();
    await page.getByRole("option", { name: "今日", exact: true }).click();
    await expect.poll(() => queries.at(-1)).toBe("?range=1d");
    await expect(main(page).getByText(/^统计窗口：今日（UTC 切日）/)).toBeVisible();

    await page.getByRole("link", { name: "查看内容效果" }).click();
    await expect.poll(() => route_of(page)).toBe("/attribution");
  });

  test("a form without title shows its target, no coverage shows —, and empty channels and tasks say so", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    await page.route("**/api/v1/attribution/report*", (route) =>
      fulfil(route, {
        range_days: 1,
        kpi: { impressions: 12, clicks: 0, leads: 0, wechat_added: 0, consultations: 0, coverage: null },
        anomalies: [],
        contents: [],
        channels: [],
        trend: [],
      }),
    );
    await page.route("**/api/v1/approvals?*", (route) =>
      fulfil(route, { items: [approval("p1", "冬季护肤清单"), approval("p2", null), ...["p3", "p4", "p5", "p6"].map((id) => approval(id, "标题")) ], total: 6 }),
    );
    await page.route("**/api/v1/tasks?*", (route) => fulfil(route, { items: [], total: 0 }));
    await open_dashboard(page, token);
    await settled(page);

    await expect(page.getByRole("combobox", { name: "统计窗口" })).toHaveText("今日");
    await expect(card(page, "dashboard-kpis").locator("[data-slot=kpi-value]")).toHaveText(["12", "0", "0", "—"]);
    await expect(card(page, "dashboard-channels").getByText("暂无渠道数据")).toBeVisible();
    await expect(card(page, "dashboard-channels").getByText("今日按渠道统计的曝光、点击与留资；无标识事件归入「未归因」")).toBeVisible();
    const listed = card(page, "dashboard-approvals").locator("li");
    await expect(listed).toHaveCount(5);
    await expect(listed.nth(0)).toContainText("冬季护肤清单 · 发起人 运营小林");
    await expect(listed.nth(1)).toContainText("target-p2 · 发起人 运营小林");
    await expect(card(page, "dashboard-tasks").getByText("暂无任务")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "dashboard with empty channels and tasks");
  });

  test("loading, then failures: the report's error with empty cards, and each list's own error", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route("**/api/v1/attribution/report*", async (route) => {
      await held;
      await refuse(route, 500, "内容效果数据暂不可用");
    });
    await page.route("**/api/v1/approvals?*", async (route) => {
      await held;
      await refuse(route, 503, "审批服务维护中");
    });
    await page.route("**/api/v1/tasks?*", async (route) => {
      await held;
      await route.continue();
    });
    await open_dashboard(page, token);
    await expect(main(page).locator("[data-slot=skeleton-list]")).toHaveCount(4);
    await expect(page.getByRole("combobox", { name: "统计窗口" })).toHaveText("统计窗口");
    await expect(main(page).getByText("内容效果、待办审批与任务执行的统一入口", { exact: true })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "dashboard loading");

    release();
    await expect(main(page).getByRole("alert").filter({ hasText: "内容效果数据暂不可用" })).toBeVisible();
    await expect(card(page, "dashboard-report-empty").getByText("完成内容发布、标识生成与埋点接入后，这里展示真实数据")).toBeVisible();
    await expect(card(page, "dashboard-channels").getByText("完成标识与埋点接入后展示渠道结构")).toBeVisible();
    await expect(card(page, "dashboard-approvals").getByRole("alert")).toHaveText("审批服务维护中");
    await expect(card(page, "dashboard-tasks").locator("tbody tr")).toHaveCount(5);
    await expect(page.getByRole("combobox", { name: "统计窗口" })).toHaveText("统计窗口");
    await expect_no_serious_a11y_violations(page, "dashboard with failed reads");
  });
});

test.describe("today overview card", () => {
  // The demo users with figures have conversations, and /chat opens the newest; an
  // empty history keeps them on the landing view that carries the card.
  async function open_landing(page: Page, phone: string) {
    await page.route("**/api/v1/sessions?*", (route) =>
      route.request().method() === "GET" ? fulfil(route, { items: [], total: 0 }) : route.continue(),
    );
    await open_app(page, "/chat", { token: await token_for(phone) });
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await expect(main(page).locator("[data-chat-view=landing]")).toBeVisible();
    return main(page).locator("[data-slot=today-overview]");
  }

  test("shows the report's figures and the two counts, and opens the dashboard", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    const report = await read_api(token, "/attribution/report");
    const approvals = await read_api(token, "/approvals?tab=pending&page=1&page_size=20");
    const tasks = await read_api(token, "/tasks?page=1&page_size=20");
    const overview = await open_landing(page, PHONES.operator);
    const range = `近 ${report.range_days} 天`;
    await expect(overview.locator("dt")).toHaveText([`${range}曝光`, `${range}点击`, `${range}留资`, "触点覆盖率"]);
    await expect(overview.locator("dd")).toHaveText([
      grouped(report.kpi.impressions),
      grouped(report.kpi.clicks),
      grouped(report.kpi.leads),
      `${(report.kpi.coverage * 100).toFixed(1)}%`,
    ]);
    await expect(overview.locator("[data-slot=today-approvals]")).toHaveText(`待审批 ${approvals.total} 项`);
    await expect(overview.locator("[data-slot=today-tasks]")).toHaveText(`任务 ${tasks.total} 项`);
    await expect(overview.getByText("指标口径：事件流实时聚合，缺失值显示「—」")).toBeVisible();
    // The drawer's landing view has no card of its own.
    await expect(page.locator("[data-slot=today-overview]")).toHaveCount(1);
    await expect_no_serious_a11y_violations(page, "chat landing view with the today card");

    await overview.getByRole("button", { name: "打开看板" }).click();
    await expect.poll(() => route_of(page)).toBe("/dashboard");
    await expect(page.getByRole("heading", { level: 1, name: "数据" })).toBeVisible();
  });

  test("a one-day report is labelled 今日; without a report the card says so and still counts", async ({ page }) => {
    let answer: "day" | "fail" = "day";
    await page.route("**/api/v1/attribution/report", (route) =>
      answer === "day"
        ? fulfil(route, { range_days: 1, kpi: { impressions: 3, clicks: 1, leads: 0, coverage: 0.5 }, anomalies: [], contents: [], channels: [], trend: [] })
        : refuse(route, 500, "报表服务维护中"),
    );
    const overview = await open_landing(page, PHONES.operator);
    await expect(overview.locator("dt")).toHaveText(["今日曝光", "今日点击", "今日留资", "触点覆盖率"]);
    await expect(overview.locator("dd")).toHaveText(["3", "1", "0", "50.0%"]);

    answer = "fail";
    await page.reload();
    const again = main(page).locator("[data-slot=today-overview]");
    await expect(again.getByText("暂无内容效果数据：完成内容发布、标识生成与埋点接入后展示真实指标")).toBeVisible();
    await expect(again.locator("[data-slot=today-tasks]")).not.toHaveText("任务 0 项");
    await expect(again.getByRole("alert")).toHaveCount(0);
    await expect(page.locator("[data-slot=notice]").filter({ hasText: "报表服务维护中" })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "today card without a report");
  });

  test("a user without the rights to the figures sends none of the reads", async ({ page }) => {
    const reads: string[] = [];
    page.on("request", (request) => {
      const path = new URL(request.url()).pathname;
      if (/\/api\/v1\/(attribution\/report|approvals|tasks)$/.test(path)) reads.push(path);
    });
    const overview = await open_landing(page, PHONES.reader);
    await expect(overview.getByText(/^暂无内容效果数据/)).toBeVisible();
    await expect(overview.locator("[data-slot=today-approvals]")).toHaveText("待审批 0 项");
    await expect(overview.locator("[data-slot=today-tasks]")).toHaveText("任务 0 项");
    expect(reads).toEqual([]);
    await expect(page.locator("[data-slot=notice]")).toHaveCount(0);
  });
});

test.describe("date range picker", () => {
  test("presets, a custom range clicked backwards, Escape and a press outside", async ({ page }) => {
    await open_gallery(page, "#date-range");
    const trigger = page.getByRole("button", { name: /^时间维度/ });
    const popup = page.getByRole("dialog", { name: "时间维度" });
    const query = page.locator("[data-slot=date-range-query]");
    await expect(trigger).toHaveAccessibleName("时间维度 近 30 天 11/17 - 12/16");

    await trigger.click();
    await expect(popup.getByText("2026年11月")).toBeVisible();
    await expect(popup.getByText("2026年12月")).toBeVisible();
    await expect(popup.getByRole("button", { name: "2026年12月17日" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "date range picker open");

    await popup.getByRole("button", { name: "上月", exact: true }).click();
    await expect(popup).toBeHidden();
    await expect(trigger).toHaveAccessibleName("时间维度 上月 11/01 - 11/30");
    await expect(query).toHaveText("&start_at=2026-11-01T00%3A00%3A00.000Z&end_at=2026-11-30T23%3A59%3A59.999Z");

    // Both ends set: the first day starts a new range, the second (earlier) completes it.
    await trigger.click();
    await popup.getByRole("button", { name: "2026年11月20日" }).click();
    await expect(popup.getByText("请选择结束日期")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "date range picker waiting for the end");
    await popup.getByRole("button", { name: "2026年11月5日" }).click();
    await expect(popup).toBeHidden();
    await expect(trigger).toHaveAccessibleName("时间维度 自定义 11/05 - 11/20");

    // Half way, Escape and a press outside both keep the range in force.
    await trigger.click();
    await popup.getByRole("button", { name: "2026年12月1日" }).click();
    await page.keyboard.press("Escape");
    await expect(popup).toBeHidden();
    await trigger.click();
    await popup.getByRole("button", { name: "自定义", exact: true }).click();
    // Far from the pop-up, which covers the text beside the button.
    await page.mouse.click(1200, 780);
    await expect(popup).toBeHidden();
    await expect(trigger).toHaveAccessibleName("时间维度 自定义 11/05 - 11/20");
  });
});
