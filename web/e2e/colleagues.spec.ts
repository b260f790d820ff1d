// The execution plan, the colleague panel and the confirmation card: their states
// in the gallery, then the real service's scripted agent handing work to
// colleagues and waiting for a confirmation.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { notice, open_app, open_gallery, PHONES, token_for } from "./helpers";

test.describe.configure({ timeout: 60_000 });

async function open_state(page: Page, state: string): Promise<void> {
  // The gallery reads its state once: a new hash alone would not load the next one.
  await page.goto("about:blank");
  await open_gallery(page, `#conversation?state=${state}`);
  await expect(page.getByTestId("scroller")).toBeVisible();
}

const plan_view = (scope: Page | Locator) => scope.locator("[data-slot=plan-view]");
const plan_header = (scope: Page | Locator) => plan_view(scope).getByRole("button", { name: /执行计划/ });
const panel = (scope: Page | Locator) => scope.locator("[data-slot=colleague-panel]");
const rows = (scope: Page | Locator) => panel(scope).locator("[data-slot=colleague-row]");
const row = (scope: Page | Locator, key: string) => panel(scope).locator(`[data-slot=colleague-row][data-row-key="${key}"]`);
const confirm_card = (scope: Page | Locator) => scope.locator("[data-slot=tool-confirm-card]");

test.describe("gallery", () => {
  test("the plan in each state it can end in", async ({ page }) => {
    const states: [string, RegExp][] = [
      ["plan-failed", /^执行计划规划失败收起$/],
      ["plan-running", /^执行计划4 步执行中收起$/],
      ["plan-interrupted", /^执行计划4 步已中断收起$/],
      ["plan-limit", /^执行计划4 步输出超限收起$/],
      ["plan-completed", /^执行计划4 步未启用多岗位协作已完成收起$/],
    ];
    for (const [state, header] of states) {
      await open_state(page, state);
      await expect(plan_header(page)).toHaveText(header);
      await expect_no_serious_a11y_violations(page, `plan: ${state}`);
    }
    // The last one open: numbered steps, the expected output only where named.
    await expect(plan_view(page).getByRole("listitem")).toHaveText([
      "1拉取近 30 天各渠道的点击与留资数据预计产物：渠道指标明细表",
      "2交给数据分析师做渠道归因预计产物：归因分析报告",
      "3交给竞品研究员对比三家竞品的内容策略",
      "4汇总结论并给出下周的预算建议预计产物：预算分配建议",
    ]);
    await plan_header(page).click();
    await expect(plan_header(page)).toHaveAttribute("aria-expanded", "false");
    await expect(plan_view(page).getByRole("listitem")).toHaveCount(0);

    await open_state(page, "plan-failed");
    await expect(plan_view(page)).toContainText("这次没能拆出执行步骤，换一种说法可以重新规划。");
  });

  test("colleague rows: standing by, every phase, a repeated role and a role that is not a colleague", async ({ page }) => {
    await open_state(page, "colleagues");
    await expect(panel(page).getByText("· 6 位")).toBeVisible();
    await expect(panel(page).getByText(/^主理人 派活给/)).toHaveAttribute(
      "title",
      "主理人 派活给 小数（数据分析师）、小研（竞品研究员）、小数（数据分析师）、小文（文案策划）、小美（视觉设计）、小投（投放优化师）",
    );
    await expect(rows(page)).toHaveText([
      /^小小数（数据分析师）已汇报第 2 次派活工具 4 次展开$/,
      /^小小研（竞品研究员）失败工具 2 次展开$/,
      /^小小文（文案策划）进行中工具 1 次展开$/,
      /^小小审（合规审核）待命未派活$/,
      /^小小美（视觉设计）已派活工具 0 次$/,
      /^小小投（投放优化师）已取消工具 3 次展开$/,
    ]);
    await expect(row(page, "compliance_reviewer").getByRole("button")).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "colleague panel");

    for (const key of ["data_analyst", "competitor_researcher", "sa-6"]) await row(page, key).getByRole("button").click();
    await expect(row(page, "data_analyst").getByRole("table")).toBeVisible();
    await expect(row(page, "data_analyst")).toContainText("按渠道拆分了 31 天的数据");
    await expect(row(page, "competitor_researcher")).toContainText("竞品官网访问超时，未能取回页面");
    await expect(row(page, "sa-6")).toContainText("本轮结束时该岗位仍未汇报，已按取消收口（回合结束）");
    await expect_no_serious_a11y_violations(page, "colleague panel, rows open");

    // Without configured colleagues every run is a row of its own.
    await open_state(page, "colleagues-unconfigured");
    await expect(rows(page)).toHaveCount(6);
    await expect(rows(page).filter({ hasText: "小数（数据分析师）" })).toHaveCount(2);

    // After the turn the panel stands above the answer it led to.
    await open_state(page, "colleagues-done");
    const answer = page.locator("[data-message-id=w-a1]");
    await expect(panel(answer)).toBeVisible();
    await expect(page.locator("[data-slot=live-turn] [data-slot=colleague-panel]")).toHaveCount(0);
  });

  test("the confirmation card with and without remembering", async ({ page }) => {
    await open_state(page, "confirm");
    const card = confirm_card(page);
    await expect(card.getByRole("heading")).toHaveText("请求执行 mcp__tallow__send_direct_message");
    await expect(card).toContainText("范围本次调用；勾选记住后本会话 12 小时内不再询问");
    await expect(card.getByRole("checkbox", { name: "本会话记住（12 小时内不再询问该工具）" })).not.toBeChecked();
    await expect_no_serious_a11y_violations(page, "confirmation card");

    await open_state(page, "confirm-plain");
    await expect(confirm_card(page).getByRole("checkbox")).toHaveCount(0);
    await expect(confirm_card(page)).toContainText("风险未经你确认不会执行；不决定则由服务端按超时拒绝");
  });
});

// ---------------------------------------------------------------------------
// Against the service.

// The session drawer, open on the dashboard: the chat page itself moves on to the
// newest conversation, which closes the drawer at a moment a test cannot pin down.
const drawer = (page: Page) => page.getByRole("complementary", { name: "会话" });
const field = (scope: Locator) => scope.getByRole("textbox", { name: "输入消息" });

async function send(scope: Locator, text: string) {
  await field(scope).fill(text);
  await field(scope).press("Enter");
}

/** A new conversation on the chat page, started with `text`. */
async function start_chat(page: Page, phone: string, text: string): Promise<Locator> {
  const token = await token_for(phone);
  await open_app(page, "/dashboard", { token });
  await send(drawer(page), text);
  const conversation = drawer(page).locator("[data-chat-view=conversation]");
  await expect(conversation).toBeVisible();
  return conversation;
}

test("分析: the plan while the reply runs, then the panel with its standing-by colleagues above the answer", async ({ page }) => {
  const token = await token_for(PHONES.operator);
  await open_app(page, "/dashboard", { token });
  // The dashboard's own reads must be done before the line is narrowed for the reply.
  await page.waitForLoadState("networkidle");
  // The reply comes without pauses; a narrow line holds it back long enough to see
  // the plan of the running turn, which goes when the turn ends.
  const devtools = await page.context().newCDPSession(page);
  await devtools.send("Network.enable");
  const throttle = (bytes_per_second: number) =>
    devtools.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: bytes_per_second, uploadThroughput: -1 });
  await page.route("**/messages:stream", async (route) => {
    await throttle(600);
    await route.continue();
  });
  await send(drawer(page), "分析本月各渠道的点击率与留资率");
  const conversation = drawer(page).locator("[data-chat-view=conversation]");
  await expect(plan_header(conversation)).toHaveText(/^执行计划\d+ 步执行中收起$/);
  await expect(plan_view(conversation).getByRole("listitem").first()).toBeVisible();
  await expect_no_serious_a11y_violations(page, "plan while the reply runs");
  await throttle(-1);

  const last = conversation.locator("[data-slot=message][data-role=assistant]").last();
  await expect(panel(last)).toBeVisible();
  await expect(plan_view(conversation)).toHaveCount(0);
  await expect(rows(last)).toHaveText([
    /^小小数（数据分析师）已汇报工具 \d+ 次展开$/,
    /^小小研（竞品研究员）失败工具 \d+ 次展开$/,
    /^小小文（文案策划）待命未派活$/,
    /^小小审（合规审核）待命未派活$/,
  ]);
  await row(last, "data_analyst").getByRole("button").click();
  await expect(row(last, "data_analyst").locator("[data-slot=markdown-content]")).toBeVisible();
  // Audited at rest: the pointer left on the row tints it as a hover does.
  await page.mouse.move(0, 0);
  await expect_no_serious_a11y_violations(page, "colleague panel after an analysis");
});

test.describe("confirmation", () => {
  const stage = (page: Page) => page.locator("[data-slot=stage-indicator]");

  test("waits for the decision: rejected, allowed and remembered, then not asked again", async ({ page }) => {
    const conversation = await start_chat(page, PHONES.operator, "确认一下，给这 3 位线索发私信");
    const card = confirm_card(conversation);
    await expect(card).toBeVisible();
    await expect(card).toContainText("将以你的 X 账号向 3 位线索发送私信，发出后无法撤回");
    await expect(stage(page)).toHaveAttribute("data-stage", "confirm");
    // The reply is still open while it waits.
    await expect(conversation.getByRole("button", { name: "中断生成" })).toBeVisible();
    await expect(conversation.locator("[data-slot=message][data-role=assistant]")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "chat waiting for a confirmation");

    await card.getByRole("button", { name: "拒绝" }).click();
    await expect(conversation.getByText("好的，这次不发送私信，没有执行任何操作。")).toBeVisible();
    await expect(card).toHaveCount(0);
    await expect(stage(page)).toHaveCount(0);

    await send(conversation, "还是确认发吧");
    await expect(card).toBeVisible();
    await card.getByRole("checkbox", { name: "本会话记住（12 小时内不再询问该工具）" }).check();
    await card.getByRole("button", { name: "允许一次" }).click();
    await expect(conversation.getByText("已向 3 位线索发送私信。", { exact: false })).toBeVisible();
    await expect(card).toHaveCount(0);

    await send(conversation, "再确认发一轮");
    await expect(conversation.getByText("（本会话已记住你的确认，12 小时内不再询问）", { exact: false })).toBeVisible();
    await expect(stage(page)).toHaveCount(0);
    await expect(card).toHaveCount(0);
  });

  test("a refused decision shows the service's message and keeps the card", async ({ page }) => {
    const conversation = await start_chat(page, PHONES.operator, "确认发私信");
    const card = confirm_card(conversation);
    await expect(card).toBeVisible();
    await page.route("**/sessions/*/approvals/*", (route) =>
      route.fulfill({
        status: 404,
        contentType: "application/json",
        headers: { "access-control-allow-origin": "*" },
        body: JSON.stringify({ code: 404, message: "该确认已超时或已处理", data: null }),
      }),
    );
    await card.getByRole("button", { name: "允许一次" }).click();
    await expect(notice(page, "该确认已超时或已处理")).toBeVisible();
    await expect(card.getByRole("button", { name: "允许一次" })).toBeEnabled();
    await expect_no_serious_a11y_violations(page, "confirmation refused");

    // The real decision still goes through afterwards.
    await page.unroute("**/sessions/*/approvals/*");
    await card.getByRole("button", { name: "允许一次" }).click();
    await expect(conversation.getByText("已向 3 位线索发送私信。", { exact: false })).toBeVisible();
  });
});
