// Publishing views (the publish panel, the publish records, the content calendar and
// the date-time picker) against the real service as the operator, whose demo content
// these tests change. The service clock runs fast, so publish tasks end in a second or two.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_gallery, token_for } from "./helpers";

test.describe.configure({ timeout: 60_000 });

const item_id = (n: number) => `ct_demo_2_${String(n).padStart(2, "0")}`;
const REFUSAL = "内容含有绝对化用语「全网最低价」，违反《广告法》第九条，平台拒绝发布";

function shanghai_today(): { year: number; month: number; day: number } {
  const [year, month, day] = new Intl.DateTimeFormat("en-CA", { timeZone: "Asia/Shanghai" }).format(new Date()).split("-").map(Number);
  return { year, month, day };
}

function month_after(delta: number): string {
  const { year, month } = shanghai_today();
  const index = year * 12 + month - 1 + delta;
  return `${Math.floor(index / 12)}-${String((index % 12) + 1).padStart(2, "0")}`;
}

async function open_view(page: Page, query: string): Promise<string> {
  const token = await token_for(PHONES.operator);
  await open_gallery(page, `#publishing?${query}`, { token });
  await expect(page.getByRole("heading", { name: "发布视图" })).toBeVisible();
  return token;
}

const panel = (page: Page) => page.getByRole("region", { name: "发布" });
const record_rows = (page: Page, n: number) => page.locator("[data-slot=publish-records] tbody tr").filter({ hasText: item_id(n).slice(0, 12) });

async function choose(page: Page, scope: Locator, select: string, option: string) {
  await scope.getByRole("combobox", { name: select }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

// The accounts tests unbind the operator's WeChat account, so a platform publication
// here makes sure one active WeChat account exists and expects the first of them.
async function active_gzh_account(): Promise<string> {
  const headers = { authorization: `Bearer ${await token_for(PHONES.operator)}`, "content-type": "application/json" };
  const listed = await (await fetch(`${API_BASE}/accounts`, { headers })).json();
  const active = (listed.data as { platform_code: string; status: string; account_name: string }[]).find(
    (a) => a.platform_code === "gzh" && a.status === "active",
  );
  if (active) return active.account_name;
  const added = await (
    await fetch(`${API_BASE}/accounts`, { method: "POST", headers, body: JSON.stringify({ platform_code: "gzh", account_name: "林间内容号" }) })
  ).json();
  expect(added.code).toBe(0);
  return added.data.account_name;
}

async function open_panel(page: Page, n: number): Promise<Locator> {
  await open_view(page, `view=panel&item=${item_id(n)}`);
  await expect(panel(page)).toBeVisible();
  return panel(page);
}

/** Opens the picker, moves `months_ahead` months on, and takes that day at 09:30. */
async function pick(page: Page, field: string, months_ahead: number, day: number): Promise<void> {
  await page.getByRole("button", { name: new RegExp(`^${field}：`) }).click();
  const popup = page.getByRole("dialog", { name: field });
  for (let i = 0; i < months_ahead; i++) await popup.getByRole("button", { name: "下一个月" }).click();
  await popup.getByRole("button", { name: new RegExp(`月${day}日$`) }).click();
  await choose(page, popup, `${field}（小时）`, "09");
  await choose(page, popup, `${field}（分钟）`, "30");
  await popup.getByRole("button", { name: "确定" }).click();
  await expect(popup).toBeHidden();
}

test.describe("publish panel", () => {
  test("no usable account shows the hint; a manual link registers the publication", async ({ page }) => {
    // Item 6 is on X, where the operator has no account.
    const box = await open_panel(page, 6);
    await expect(box.getByText(`发布「`)).toBeVisible();
    await expect_no_serious_a11y_violations(page, "publish panel, manual");
    const confirm = box.getByRole("button", { name: "确认发布" });
    await expect(confirm).toBeDisabled();

    await choose(page, box, "发布方式", "平台直发");
    await expect(box.getByText("该平台暂无可用账号，请先在「账号」完成授权")).toBeVisible();
    await expect(box.getByRole("combobox", { name: "发布账号" })).toHaveCount(0);
    await expect(confirm).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "publish panel, no account");

    await choose(page, box, "发布方式", "手工登记链接");
    const link = box.getByPlaceholder("填写平台发布后的链接");
    await link.fill("   ");
    await expect(confirm).toBeDisabled();
    await link.fill("https://x.com/orvane_ops/status/1869000000000000001");
    await confirm.click();
    await expect(notice(page, "已发布")).toBeVisible();
    await expect(page.getByTestId("panel-closed")).toBeVisible();
    await expect(record_rows(page, 6).filter({ hasText: "人工登记" }).filter({ hasText: "已发布" })).toHaveCount(1);
  });

  test("a platform publication at once waits for its task and ends published", async ({ page }) => {
    const account = await active_gzh_account();
    const box = await open_panel(page, 5);
    await choose(page, box, "发布方式", "平台直发");
    await expect(box.getByRole("combobox", { name: "发布账号" })).toHaveText(account);
    await expect(box.getByText("不填＝立即发布")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "publish panel, platform");
    const before = await record_rows(page, 5).filter({ hasText: "已发布" }).count();
    await box.getByRole("button", { name: "确认发布" }).click();
    await expect(notice(page, "已提交平台直发任务，正在发布")).toBeVisible();
    // The panel stays while the task runs (a slow runner may only look once it is done).
    await expect(box.or(notice(page, "平台发布完成"))).toBeVisible();
    await expect(notice(page, "平台发布完成")).toBeVisible({ timeout: 15_000 });
    await expect(page.getByTestId("panel-closed")).toBeVisible();
    await expect(record_rows(page, 5).filter({ hasText: "平台回执" }).filter({ hasText: "已发布" })).toHaveCount(before + 1);
  });

  test("a refused publication says so and keeps the platform's reason on the badge", async ({ page }) => {
    await active_gzh_account();
    const box = await open_panel(page, 12);
    await choose(page, box, "发布方式", "平台直发");
    await box.getByRole("button", { name: "确认发布" }).click();
    await expect(notice(page, "发布失败，请在上方发布记录中查看失败原因")).toBeVisible({ timeout: 15_000 });
    const failed = record_rows(page, 12).filter({ hasText: "失败" }).first();
    // Hovered again until the tooltip shows: the reload after the publication may
    // re-render the row under the pointer.
    await expect(async () => {
      await page.mouse.move(0, 0);
      await failed.getByText("失败", { exact: true }).hover();
      await expect(page.getByRole("tooltip")).toHaveText(REFUSAL, { timeout: 2_000 });
    }).toPass({ timeout: 15_000 });
    // Audited with the pointer off the table: a hovered row tints the cells under it.
    await page.mouse.move(0, 0);
    await expect_no_serious_a11y_violations(page, "records after a refusal");
  });

  test("a publication that needs an approval is reported as waiting for it", async ({ page }) => {
    await active_gzh_account();
    const box = await open_panel(page, 13);
    await choose(page, box, "发布方式", "平台直发");
    await box.getByRole("button", { name: "确认发布" }).click();
    await expect(notice(page, "发布需要审批，审批通过后自动发布")).toBeVisible({ timeout: 15_000 });
    await expect(notice(page, "平台发布完成")).toHaveCount(0);
  });

  test("the picker refuses past days and clears; a scheduled publication does not wait", async ({ page }) => {
    const box = await open_panel(page, 4);
    await choose(page, box, "发布方式", "平台直发");
    const field = page.getByRole("button", { name: /^定时发布时间：/ });
    await expect(field).toHaveText("选择日期时间");

    await field.click();
    const popup = page.getByRole("dialog", { name: "定时发布时间" });
    const today = shanghai_today();
    await expect(popup.getByText(`${today.year}年${today.month}月`)).toBeVisible();
    await expect(popup.getByRole("button", { name: `${today.year}年${today.month}月${today.day}日` })).toBeEnabled();
    await expect_no_serious_a11y_violations(page, "date-time picker");
    await popup.getByRole("button", { name: "上一个月" }).click();
    await expect(popup.getByRole("button", { name: /月28日$/ })).toBeDisabled();
    // A press inside an open time list does not close the pop-up; Escape does.
    await choose(page, popup, "定时发布时间（小时）", "07");
    await expect(popup).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(popup).toBeHidden();
    await expect(field).toHaveText("选择日期时间");

    await pick(page, "定时发布时间", 1, 15);
    const chosen = `${month_after(1)}-15 09:30`;
    await expect(field).toHaveText(chosen);
    await expect(box.getByText("不填＝立即发布")).toHaveCount(0);
    await field.click();
    await page.getByRole("dialog", { name: "定时发布时间" }).getByRole("button", { name: "清除" }).click();
    await expect(field).toHaveText("选择日期时间");
    await expect(box.getByText("不填＝立即发布")).toBeVisible();

    await pick(page, "定时发布时间", 1, 15);
    await box.getByRole("button", { name: "确认发布" }).click();
    await expect(notice(page, `已排期，将于 ${chosen.replaceAll("-", "/")} 自动发布`)).toBeVisible();
    await expect(page.getByTestId("panel-closed")).toBeVisible();
    await expect(notice(page, "已提交平台直发任务，正在发布")).toHaveCount(0);
    await expect(record_rows(page, 4).filter({ hasText: `计划 ${chosen.replaceAll("-", "/")}` })).toHaveCount(1);
  });
});

test.describe("publish records", () => {
  test("post id cleared and registered, read back, revoked, and read back in batch", async ({ page }) => {
    await open_view(page, "view=records");
    const table = page.locator("[data-slot=publish-records]");
    await expect(table.locator("tbody tr").first()).toBeVisible();
    await expect_no_serious_a11y_violations(page, "publish records");

    // Item 3's record was registered by hand with a post id.
    const row = record_rows(page, 3).filter({ hasText: "人工登记" }).first();
    const post_id = (await row.locator("td").nth(4).textContent())!.trim();
    expect(post_id).not.toBe("未登记");
    // The platform no longer has that post: the refusal is shown as it comes.
    await row.getByRole("button", { name: "回读" }).click();
    await expect(notice(page, "平台作品不存在或已删除")).toBeVisible();

    await row.getByRole("button", { name: post_id }).click();
    const dialog = page.getByRole("dialog", { name: "登记平台作品 ID" });
    await expect(dialog.getByLabel("平台作品 ID")).toHaveValue(post_id);
    await expect_no_serious_a11y_violations(page, "post id dialog");
    await dialog.getByLabel("平台作品 ID").fill("  ");
    await dialog.getByRole("button", { name: "保存" }).click();
    await expect(notice(page, "已清空作品 ID")).toBeVisible();
    await expect(dialog).toBeHidden();
    await expect(row.getByRole("button", { name: "未登记" })).toBeVisible();
    await expect(row.getByRole("button", { name: "回读" })).toBeDisabled();
    await expect(row.getByRole("button", { name: "撤回" })).toBeDisabled();

    await row.getByRole("button", { name: "未登记" }).click();
    await dialog.getByLabel("平台作品 ID").fill(" 1869000000000000777 ");
    await dialog.getByRole("button", { name: "保存" }).click();
    await expect(notice(page, "作品 ID 已登记")).toBeVisible();
    await expect(row.getByRole("button", { name: "1869000000000000777" })).toBeVisible();

    // A newly registered post is one the platform knows: it reads back.
    await row.getByRole("button", { name: "回读" }).click();
    await expect(notice(page, "平台数据已回读")).toBeVisible();
    // (Gone before the next read-back, whose notice has the same text.)
    await expect(notice(page, "平台数据已回读")).toBeHidden();
    // Item 14's later record reads back.
    const live = record_rows(page, 14).filter({ hasText: "已发布" }).first();
    await live.getByRole("button", { name: "回读" }).click();
    await expect(notice(page, "平台数据已回读")).toBeVisible();
    await expect(live.getByText(/^曝光 /)).toBeVisible();

    // Item 1's platform record is published with a post id.
    const published = record_rows(page, 1).filter({ hasText: "平台回执" }).filter({ hasText: "已发布" }).first();
    await published.getByRole("button", { name: "撤回" }).click();
    const confirm = page.getByRole("dialog", { name: "撤回已发布内容" });
    await expect(confirm).toContainText("将从平台删除该作品，短链立即失效、内容回到已审核；此操作不可恢复。");
    await expect_no_serious_a11y_violations(page, "revoke confirmation");
    await confirm.getByRole("button", { name: "确认撤回" }).click();
    await expect(notice(page, "已撤回，短链已失效")).toBeVisible();
    await expect(confirm).toBeHidden();
    await expect(record_rows(page, 1).filter({ hasText: "已撤回" }).first()).toBeVisible();

    await table.getByRole("button", { name: "批量回读" }).click();
    await expect(notice(page, "批量回读任务已提交")).toBeVisible();
    // The page stays busy for the whole task.
    await expect(table.getByRole("button", { name: "批量回读" })).toBeDisabled();
    await expect(notice(page, "批量回读完成")).toBeVisible({ timeout: 15_000 });
    await expect(table.getByRole("button", { name: "批量回读" })).toBeEnabled();
  });
});

test.describe("content calendar", () => {
  test("months, a busy day, select and deselect, add a schedule and cancel one", async ({ page }) => {
    const token = await open_view(page, "view=calendar");
    const next = month_after(1);
    const [next_year, next_month] = next.split("-").map(Number);
    // Three schedules on one day of next month (09:00, 10:00, 11:00 in Shanghai).
    for (const [hour, title] of [[1, "日历甲"], [2, "日历乙"], [3, "日历丙"]] as const) {
      const response = await fetch(`${API_BASE}/content/calendar`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: JSON.stringify({ content_id: item_id(5), title, platform_code: "gzh", scheduled_at: `${next}-10T0${hour}:00:00.000Z` }),
      });
      expect((await response.json()).code).toBe(0);
    }
    const now = shanghai_today();
    const heading = page.getByRole("heading", { name: new RegExp(`^${now.year} 年 ${now.month} 月 · 共 \\d+ 条排期$`) });
    await expect(heading).toBeVisible();
    await expect_no_serious_a11y_violations(page, "calendar, this month");

    await page.getByRole("button", { name: "下月" }).click();
    await expect(page.getByRole("heading", { name: new RegExp(`^${next_year} 年 ${next_month} 月 · 共 \\d+ 条排期$`) })).toBeVisible();
    const busy_day = page.locator(`[data-date="${next}-10"]`);
    await expect(busy_day).toContainText("09:00 日历甲");
    await expect(busy_day).toContainText("10:00 日历乙");
    await expect(busy_day).not.toContainText("日历丙");
    await expect(busy_day).toContainText("还有 1 条");
    await busy_day.hover();
    await expect(page.getByRole("tooltip")).toContainText("11:00 · 日历丙 · 微信公众号 · 待发布");

    await busy_day.click();
    const day = page.getByRole("region", { name: `${next}-10 排期` });
    await expect(day.getByText(`${next}-10 排期（3）`)).toBeVisible();
    await expect(day.locator("tbody tr")).toHaveCount(3);
    await expect_no_serious_a11y_violations(page, "calendar, a selected day");
    await day.locator("tbody tr").filter({ hasText: "日历乙" }).getByRole("button", { name: "取消排期" }).click();
    const confirm = page.getByRole("dialog", { name: "取消排期" });
    await expect(confirm).toContainText(`${next.replace("-", "/")}/10 10:00 · 日历乙；取消后保留历史记录，但不再作为待发布计划。`);
    await expect_no_serious_a11y_violations(page, "cancel schedule confirmation");
    await confirm.getByRole("button", { name: "确认取消" }).click();
    await expect(notice(page, "排期已取消")).toBeVisible();
    await expect(confirm).toBeHidden();
    await expect(day.locator("tbody tr").filter({ hasText: "日历乙" })).toContainText("已取消");
    await expect(day.locator("tbody tr").filter({ hasText: "日历乙" }).getByRole("button")).toHaveCount(0);
    await busy_day.click();
    await expect(day).toBeHidden();

    await page.getByRole("button", { name: "今天" }).click();
    await expect(heading).toBeVisible();
    const [prev_year, prev_month] = month_after(-1).split("-").map(Number);
    await page.getByRole("button", { name: "上月" }).click();
    await expect(page.getByRole("heading", { name: new RegExp(`^${prev_year} 年 ${prev_month} 月 · 共`) })).toBeVisible();
    await page.getByRole("button", { name: "今天" }).click();
    await expect(heading).toBeVisible();

    // A new schedule next month: the calendar moves to that month.
    const add = page.getByRole("button", { name: "新增排期" });
    await expect(add).toBeDisabled();
    await choose(page, page.getByRole("group", { name: "新增排期" }), "排期内容", (await first_item_title(token))!);
    await expect(add).toBeDisabled();
    await pick(page, "排期时间", 1, 20);
    await add.click();
    await expect(notice(page, "排期已创建")).toBeVisible();
    await expect(page.getByRole("heading", { name: new RegExp(`^${next_year} 年 ${next_month} 月`) })).toBeVisible();
    await expect(page.locator(`[data-date="${next}-20"]`)).toContainText("09:30");
    await expect(page.getByRole("button", { name: /^排期时间：/ })).toHaveText("选择日期时间");
  });
});

async function first_item_title(token: string): Promise<string | undefined> {
  const response = await fetch(`${API_BASE}/content/items`, { headers: { authorization: `Bearer ${token}` } });
  const body = (await response.json()) as { data: Array<{ id: string; title: string }> };
  return body.data.find((i) => i.id === item_id(6))?.title;
}
