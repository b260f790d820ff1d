// The finance pages as the finance user (13800000003), against the real service and
// its seeded platform customers. Decisions take the newest pending applications; the
// seeded processing one is synced; reconciliation is resumed and run in one test.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_finance(page: Page, token: string, route: string, title: string) {
  await open_app(page, route, { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: title })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton-list]")).toHaveCount(0);
}

async function choose(page: Page, trigger: string, option: string) {
  await page.getByRole("combobox", { name: trigger }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

/** The query of every GET the page sends to `path` from now on. */
function sent_queries(page: Page, path: string) {
  const queries: URLSearchParams[] = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (request.method() === "GET" && url.pathname.endsWith(path)) queries.push(url.searchParams);
  });
  return queries;
}

/** Counts billing:credits-changed events on the page. */
async function count_credit_events(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __credits?: number };
    w.__credits = 0;
    window.addEventListener("billing:credits-changed", () => (w.__credits = (w.__credits ?? 0) + 1));
  });
  return () => page.evaluate(() => (window as unknown as { __credits?: number }).__credits ?? 0);
}

const yuan = (amount: string) =>
  `¥${Number(amount).toLocaleString("zh-CN", { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

test.describe("finance pages", () => {
  test("income: cards, channel split, window and order filters", async ({ page }) => {
    const token = await token_for(PHONES.finance);
    const overview = await read_api(token, "/finance/overview?range_days=30");
    const orders = sent_queries(page, "/finance/recharges");
    const overviews = sent_queries(page, "/finance/overview");
    await open_finance(page, token, "/finance/income", "收入");
    const cards = page.locator("[data-slot=income-kpis] [data-slot=kpi-card]");
    await expect(cards.nth(0)).toContainText("总收入");
    await expect(cards.nth(0)).toContainText(yuan(overview.total_income_amount));
    await expect(cards.nth(4)).toContainText(yuan(overview.gross_profit_amount));
    await expect(page.locator("[data-slot=channel-split] tr[data-channel]")).toHaveCount(overview.channels.length);
    await expect(page.locator("[data-slot=orders-table] tbody tr").first()).toBeVisible();
    await expect_no_serious_a11y_violations(page, "finance income");

    // One exact phone; spaces remove the filter again.
    const input = page.getByRole("textbox", { name: "手机号筛选" });
    await input.fill(" 13900000003 ");
    await input.press("Enter");
    await expect(page.locator("[data-slot=orders-table] tbody tr").first()).toContainText("139****0003");
    const rows = page.locator("[data-slot=orders-table] tbody tr");
    for (const text of await rows.allTextContents()) expect(text).toContain("139****0003");
    expect(orders.at(-1)?.get("phone")).toBe("13900000003");
    await input.fill("   ");
    await input.press("Enter");
    await expect.poll(() => orders.at(-1)?.has("phone")).toBe(false);

    await choose(page, "支付方式筛选", "微信支付");
    await expect.poll(() => orders.at(-1)?.get("channel")).toBe("wechat_pay");
    await choose(page, "订单状态筛选", "已取消");
    await expect.poll(() => orders.at(-1)?.get("status")).toBe("closed");
    await expect(page.getByText("暂无充值 / 订阅记录").or(rows.first())).toBeVisible();
    for (const text of await rows.allTextContents()) expect(text).toContain("已取消");

    await choose(page, "统计窗口", "今日");
    await expect.poll(() => overviews.at(-1)?.get("range_days")).toBe("1");
    await expect.poll(() => orders.at(-1)?.get("range_days")).toBe("1");
    await expect(page.getByRole("combobox", { name: "统计窗口" })).toHaveText("今日");
  });

  test("expense: cost cards through exact sums, trend and the usage table", async ({ page }) => {
    const token = await token_for(PHONES.finance);
    const usage = await read_api(token, "/finance/usage?range_days=30");
    await open_finance(page, token, "/finance/expense", "支出");
    const cost = (code: string) => usage.items.find((i: { billing_item: string }) => i.billing_item === code)?.cost_amount ?? "0";
    // Dialogue plus text, added in millionths as the page must.
    const micros = (a: string) => {
      const [whole, fraction = ""] = a.split(".");
      return BigInt(whole) * 1_000_000n + BigInt(fraction.padEnd(6, "0"));
    };
    const sum = micros(cost("dialogue")) + micros(cost("text"));
    const text_cost = `${sum / 1_000_000n}.${(sum % 1_000_000n).toString().padStart(6, "0")}`;
    const cards = page.locator("[data-slot=cost-kpis] [data-slot=kpi-card]");
    await expect(cards.nth(1)).toContainText(yuan(text_cost));
    await expect(cards.nth(2)).toContainText(yuan(cost("image")));
    await expect(page.locator("[data-slot=refund-kpis] [data-slot=kpi-card]").nth(0)).toContainText(
      yuan(usage.refund_expense_amount),
    );
    await expect(page.locator("[data-slot=trend-chart]")).toContainText("统计窗口：近 30 天 · 金额单位元");
    await expect(page.locator("[data-slot=usage-table] tr[data-item]")).toHaveCount(usage.items.length);
    await expect(page.locator("[data-slot=usage-table] tr[data-item=dialogue]")).toContainText("Token");
    await expect_no_serious_a11y_violations(page, "finance expense");
  });

  test("refund review: approve sends no comment, a blank rejection is refused, sync", async ({ page }) => {
    const token = await token_for(PHONES.finance);
    const refunds = sent_queries(page, "/finance/refund-requests");
    const decisions = sent_bodies(page, "POST", /\/approvals\/[^/]+\/decide$/);
    await open_finance(page, token, "/finance/refund", "退款");
    const credit_events = await count_credit_events(page);
    expect(refunds[0]?.get("status")).toBe("pending");
    const pending = page.locator("tr[data-status=pending]");
    await expect(pending.first()).toBeVisible();
    await expect(page.locator("tr[data-refund]:not([data-status=pending])")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "finance refund review");

    // Approve without a comment.
    const first = await pending.first().getAttribute("data-refund");
    await pending.first().getByRole("button", { name: "通过" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByRole("heading", { name: "通过退款申请" })).toBeVisible();
    await expect(dialog).toContainText("申请人：");
    await expect(dialog.getByRole("textbox", { name: "审核意见（可选）" })).toHaveValue("");
    await expect_no_serious_a11y_violations(page, "finance approve dialog");
    await dialog.getByRole("button", { name: "确认通过" }).click();
    await expect(notice(page, "退款申请已通过")).toBeVisible();
    await expect(dialog).toBeHidden();
    expect(decisions.at(-1)).toEqual({ decision: "approve" });
    await expect(page.locator(`tr[data-refund="${first}"]`)).toHaveCount(0);
    await expect.poll(credit_events).toBeGreaterThan(0);

    // A rejection of spaces is refused on the page; a reason goes through trimmed.
    const second = page.locator("tr[data-status=pending]").first();
    await second.getByRole("button", { name: "驳回" }).click();
    await expect(dialog.getByRole("heading", { name: "驳回退款申请" })).toBeVisible();
    const reason = dialog.getByRole("textbox", { name: "驳回理由（必填）" });
    await reason.fill("   ");
    const sent_before = decisions.length;
    await dialog.getByRole("button", { name: "确认驳回" }).click();
    await expect(notice(page, "驳回必须填写理由")).toBeVisible();
    await expect(dialog).toBeVisible();
    expect(decisions.length).toBe(sent_before);
    await reason.fill("  订单已部分消费 ");
    await dialog.getByRole("button", { name: "确认驳回" }).click();
    await expect(notice(page, "退款申请已驳回")).toBeVisible();
    expect(decisions.at(-1)).toEqual({ decision: "reject", comment: "订单已部分消费" });

    // All statuses send no status; a row with the channel syncs.
    await choose(page, "退款状态筛选", "全部状态");
    await expect.poll(() => refunds.at(-1)?.has("status")).toBe(false);
    const processing = page.locator("tr[data-status=processing], tr[data-status=approved]").first();
    await expect(processing).toBeVisible();
    const synced = await processing.getAttribute("data-refund");
    const events_before = await credit_events();
    await processing.getByRole("button", { name: "同步结果" }).click();
    await expect(notice(page, "已同步退款结果")).toBeVisible();
    await expect(page.locator(`tr[data-refund="${synced}"]`)).toHaveAttribute("data-status", /succeeded|failed/);
    await expect.poll(credit_events).toBeGreaterThan(events_before);
    // Audited at rest: the pointer still rests on the synced row, whose hover tint is not the row's look.
    await page.mouse.move(0, 0);
    await expect_no_serious_a11y_violations(page, "finance refund all statuses");
  });

  test("reconciliation: the seeded halt, resume, and a run that finds the difference again", async ({ page }) => {
    const token = await token_for(PHONES.finance);
    await open_finance(page, token, "/finance/income", "收入");
    const card = page.locator("[data-slot=reconciliation-card]");
    await expect(card.getByRole("alert")).toContainText("对账发现");
    await expect(card.locator("[data-slot=reconciliation-differences]")).toContainText("12.30");
    await expect(card).toContainText("核对账户");
    await expect_no_serious_a11y_violations(page, "finance reconciliation halted");

    await card.getByRole("button", { name: "恢复计费" }).click();
    await expect(notice(page, "计费已恢复")).toBeVisible();
    await expect(card.getByRole("button", { name: "恢复计费" })).toHaveCount(0);
    await expect(card.getByRole("alert")).toHaveCount(0);

    const before = await card.locator("[data-slot=reconciliation-last]").textContent();
    await card.getByRole("button", { name: "立即对账" }).click();
    await expect(notice(page, "对账任务已提交，完成后查看结果")).toBeVisible();
    // Read once, three seconds later: the run found the short day and paused billing again.
    await expect(card.getByRole("button", { name: "恢复计费" })).toBeVisible({ timeout: 15_000 });
    await expect(card.locator("[data-slot=reconciliation-last]")).not.toHaveText(before ?? "");
    await expect(card.locator("[data-slot=reconciliation-differences]")).toContainText("-¥12.30");
  });

  test("without finance:approve: no decisions and no reconciliation control", async ({ page }) => {
    const token = await token_for(PHONES.finance);
    // The same finance user, told by the profile that the right is not theirs.
    await page.route("**/api/v1/auth/profile", async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.data.permissions = body.data.permissions.filter((p: string) => p !== "finance:approve");
      await route.fulfill({ response, json: body });
    });
    await open_finance(page, token, "/finance/refund", "退款");
    const pending = page.locator("tr[data-status=pending]").first();
    await expect(pending).toContainText("需 finance:approve");
    await expect(pending.getByRole("button")).toHaveCount(0);
    const card = page.locator("[data-slot=reconciliation-card]");
    await expect(card).toContainText("最近对账");
    await expect(card.getByRole("button")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "finance without approve");
  });
});
