// The bill view and refund applications against the real service and its demo records:
// the administrator's orders, gifts and refunds in every status (one refund under
// review), the operator who may apply, and the finance user who has nothing at all.
// Only the operator's refund slot is used up here.
import { expect, test, type Page } from "@playwright/test";
import { preset_range } from "../billing/date_range";
import { expect_no_serious_a11y_violations } from "./a11y";
import { notice, open_app, PHONES, read_api, sent_bodies, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

const view = (page: Page) => page.getByTestId("bill-view");
const rows = (page: Page) => view(page).locator("tbody tr[data-row-id]");
const dialog = (page: Page) => page.getByRole("dialog", { name: "退款管理" });
const submit = (page: Page) => dialog(page).getByRole("button", { name: /^提交/ });

async function open_bills(page: Page, token: string) {
  await open_app(page, "/account/bill", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(view(page)).toBeVisible();
  await expect(view(page).locator("[data-slot=skeleton]")).toHaveCount(0);
}

/** Loads the page again, so the view starts afresh (its range included). */
async function reload_bills(page: Page) {
  await page.reload();
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(view(page)).toBeVisible();
  await expect(view(page).locator("[data-slot=skeleton]")).toHaveCount(0);
}

async function heads(page: Page): Promise<string[]> {
  return view(page).locator("thead th").allTextContents();
}

async function show_tab(page: Page, name: string) {
  await view(page).getByRole("tab", { name }).click();
  await expect(view(page).getByRole("tab", { name })).toHaveAttribute("aria-selected", "true");
  await expect(view(page).locator("[data-slot=skeleton]")).toHaveCount(0);
}

/** The tip a disabled submit button explains itself with, shown on hover. */
async function expect_blocked(page: Page, tip: string) {
  await expect(submit(page)).toBeDisabled();
  await submit(page).locator("xpath=..").hover();
  await expect(page.getByRole("tooltip")).toContainText(tip);
}

function range_query(preset: "last30" | "last7"): string {
  const r = preset_range(preset, new Date());
  return `&start_at=${encodeURIComponent(r.start)}&end_at=${encodeURIComponent(r.end)}`;
}

test.describe("bill view", () => {
  test("administrator: three tabs with their columns, paging, the range re-reading the lists", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const orders = await read_api(token, `/billing/recharge-orders?page=1&page_size=20${range_query("last30")}`);
    expect(orders.total).toBeGreaterThan(20);
    await open_bills(page, token);

    await expect(view(page).getByRole("tab", { name: "充值/订阅" })).toHaveAttribute("aria-selected", "true");
    await expect(view(page)).toContainText("充值余额与订阅套餐；处理中的退款显示为「退款中」，完成后显示「已退款」");
    expect(await heads(page)).toEqual(["订单号", "订单类型", "下单时间", "支付方式", "金额（元）", "状态", "渠道流水号", "支付时间"]);
    await expect(rows(page)).toHaveCount(20);
    await expect(rows(page).first()).toHaveAttribute("data-row-id", orders.items[0].id);
    await expect(rows(page).first()).toContainText(orders.items[0].out_trade_no);
    for (const label of ["已支付", "已取消", "退款中", "已退款"]) {
      await expect(view(page).locator("tbody [data-slot=badge]", { hasText: label }).first()).toBeVisible();
    }
    // A cancelled order was never paid: no channel number, no payment time.
    const closed = rows(page).filter({ hasText: "已取消" }).first();
    await expect(closed.locator("td").nth(6)).toHaveText("—");
    await expect(closed.locator("td").nth(7)).toHaveText("—");
    await expect_no_serious_a11y_violations(page, "bill view, orders");

    await page.getByRole("button", { name: "第 2 页", exact: true }).click();
    await expect(rows(page)).toHaveCount(orders.total - 20);

    // A narrower range reads the list again from its first page, with the range in the query.
    const queries: string[] = [];
    page.on("request", (r) => {
      if (new URL(r.url()).pathname.endsWith("/billing/recharge-orders")) queries.push(new URL(r.url()).search);
    });
    const week = await read_api(token, `/billing/recharge-orders?page=1&page_size=20${range_query("last7")}`);
    expect(week.total).toBeGreaterThan(0);
    expect(week.total).toBeLessThan(orders.total);
    await view(page).getByRole("button", { name: /^时间维度/ }).click();
    await page.getByRole("button", { name: "近 7 天" }).click();
    await expect(rows(page)).toHaveCount(week.items.length);
    await expect(rows(page).first()).toHaveAttribute("data-row-id", week.items[0].id);
    expect(queries.at(-1)).toContain("page=1&");
    expect(queries.at(-1)).toContain(range_query("last7"));

    await show_tab(page, "赠送账单");
    expect(await heads(page)).toEqual(["到账时间", "来源", "面额（元）", "发放余额（元）", "已使用（元）", "剩余（元）", "有效期", "状态"]);
    await view(page).getByRole("button", { name: /^时间维度/ }).click();
    await page.getByRole("button", { name: "近 30 天" }).click();
    const gifts = await read_api(token, `/billing/gift-entries?page=1&page_size=20${range_query("last30")}`);
    await expect(rows(page)).toHaveCount(gifts.items.length);
    // A grant without a remark reads as a gift; one without an end date is valid indefinitely.
    const granted = gifts.items.find((g: { remark: string | null }) => g.remark === null);
    await expect(view(page).locator(`tr[data-row-id="${granted.id}"] td`).nth(1)).toHaveText("赠送");
    await expect(view(page).getByRole("cell", { name: "长期有效" }).first()).toBeVisible();
    for (const label of ["已发放", "部分使用", "已过期"]) {
      await expect(view(page).locator("tbody [data-slot=badge]", { hasText: label }).first()).toBeVisible();
    }
    await expect_no_serious_a11y_violations(page, "bill view, gifts");

    await show_tab(page, "退款管理");
    expect(await heads(page)).toEqual(["关联订单号", "申请金额（元）", "状态", "原因", "渠道退款单号", "申请时间", "完成时间"]);
    for (const label of ["审核中", "已完成", "退款失败"]) {
      await expect(view(page).locator("tbody [data-slot=badge]", { hasText: label }).first()).toBeVisible();
    }
    await expect_no_serious_a11y_violations(page, "bill view, refunds");

    // The application under review blocks both kinds of refund.
    await view(page).getByRole("button", { name: "申请退款" }).click();
    await expect(dialog(page).getByRole("tab", { name: "申请充值退款" })).toHaveAttribute("aria-selected", "true");
    await expect(dialog(page).locator("ol li")).toHaveCount(6);
    await expect_blocked(page, "存在处理中的退款申请，请等待处理完成");
    await expect_no_serious_a11y_violations(page, "refund dialog, refund in progress");
    await dialog(page).getByRole("tab", { name: "申请订阅退款" }).click();
    await expect(dialog(page)).toContainText("订阅周卡/月卡24小时内未使用可申请全额退款");
    await expect(dialog(page)).toContainText("当前可退月卡金额");
    await expect_blocked(page, "存在处理中的退款申请，请等待处理完成");
  });

  test("operator: a recharge refund application, then both kinds wait for it", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    const account = await read_api(token, "/billing/account");
    expect(Number(account.refundable_amount)).toBeGreaterThan(0);
    const sent = sent_bodies(page, "POST", /\/billing\/refund-requests$/);
    await open_bills(page, token);

    await view(page).getByRole("button", { name: "申请退款" }).click();
    await expect(dialog(page).getByTestId("refundable-recharge")).toHaveText(`¥${account.refundable_amount}`);
    await expect_no_serious_a11y_violations(page, "refund dialog, refundable");
    await dialog(page).getByLabel("退款理由（选填）").fill("  项目暂停，退回余额  ");
    await submit(page).click();
    await expect(notice(page, "退款申请已提交，等待财务审核")).toBeVisible();
    await expect(dialog(page)).toHaveCount(0);
    expect(sent).toHaveLength(1);
    expect(sent[0].reason).toBe("项目暂停，退回余额");
    expect(sent[0].idempotency_key).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);

    // What the service recorded, and what the account holds back now.
    const refunds = await read_api(token, "/billing/refund-requests?page=1&page_size=20");
    expect(refunds.items[0]).toMatchObject({ status: "pending", reason: "项目暂停，退回余额", amount: account.refundable_amount });
    expect((await read_api(token, "/billing/account")).refundable_amount).toBe("0.00");

    await view(page).getByRole("button", { name: "申请退款" }).click();
    await expect(dialog(page).getByTestId("refundable-recharge")).toHaveText("¥0.00");
    await expect_blocked(page, "存在处理中的退款申请，请等待处理完成");
    await dialog(page).getByRole("tab", { name: "申请订阅退款" }).click();
    await expect_blocked(page, "存在处理中的退款申请，请等待处理完成");
    await page.keyboard.press("Escape");

    // The service's clock runs ahead of the page's: look from its day so the new
    // application falls inside the default range.
    await page.clock.setFixedTime(new Date(refunds.items[0].requested_at));
    await reload_bills(page);
    await show_tab(page, "退款管理");
    const mine = view(page).locator(`tr[data-row-id="${refunds.items[0].id}"]`);
    await expect(mine).toContainText("审核中");
    await expect(mine).toContainText("项目暂停，退回余额");
  });

  test("finance user: empty tabs, nothing refundable, and the service's refusal when forced", async ({ page }) => {
    const token = await token_for(PHONES.finance);
    await open_bills(page, token);
    await expect(view(page)).toContainText("暂无充值/订阅记录");
    await expect(view(page)).toContainText("所选时间范围内没有订阅与充值订单");
    await expect(view(page).getByRole("navigation", { name: /分页/ })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "bill view, no orders");
    await show_tab(page, "赠送账单");
    await expect(view(page)).toContainText("暂无赠送记录");
    await expect(view(page)).toContainText("所选时间范围内没有赠送到账");
    await show_tab(page, "退款管理");
    await expect(view(page)).toContainText("暂无退款申请");
    await expect(view(page)).toContainText("所选时间范围内没有退款记录");

    await view(page).getByRole("button", { name: "申请退款" }).click();
    await expect(dialog(page).getByTestId("refundable-recharge")).toHaveText("¥0.00");
    await expect_blocked(page, "暂无可退款金额");
    await expect_no_serious_a11y_violations(page, "refund dialog, nothing refundable");
    await dialog(page).getByRole("tab", { name: "申请订阅退款" }).click();
    await expect(dialog(page)).toContainText("当前可退订阅金额");
    await expect_blocked(page, "订阅需在开通 24 小时内且余额未使用");
    await page.keyboard.press("Escape");

    // A page that believes there is money to refund is still refused by the service.
    await page.route(/\/billing\/account$/, async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.data.refundable_amount = "25.00";
      await route.fulfill({ response, json: body });
    });
    await reload_bills(page);
    await view(page).getByRole("button", { name: "申请退款" }).click();
    await expect(dialog(page).getByTestId("refundable-recharge")).toHaveText("¥25.00");
    await submit(page).click();
    await expect(notice(page, "暂无可退款金额")).toBeVisible();
    await expect(dialog(page)).toBeVisible();
    expect((await read_api(token, "/billing/refund-requests?page=1&page_size=20")).total).toBe(0);
  });
});
