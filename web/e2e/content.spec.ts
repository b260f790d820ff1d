// The content page against the real service and the administrator's demo content.
// Changes made here stay for the rest of the run, so each test works on its own
// demo items (by number: ct_demo_1_nn).
import { expect, test, type Page, type Request } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, read_api, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

const item_id = (n: number) => `ct_demo_1_${String(n).padStart(2, "0")}`;
const detail = (page: Page) => page.locator("[data-slot=content-detail]");

async function open_content(page: Page, token: string) {
  await open_app(page, "/content", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "内容" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

async function open_item(page: Page, n: number) {
  await page.getByRole("tab", { name: "内容", exact: true }).click();
  await page.locator(`tbody tr[data-content-id="${item_id(n)}"]`).getByRole("button", { name: "查看" }).click();
  await expect(detail(page)).toBeVisible();
  return detail(page);
}

async function close_item(page: Page) {
  await detail(page).getByRole("button", { name: "关闭", exact: true }).last().click();
  await expect(detail(page)).toBeHidden();
}

/** The bodies the page sends to one kind of change, in order. */
function sent_to(page: Page, suffix: RegExp) {
  const bodies: unknown[] = [];
  page.on("request", (request: Request) => {
    if (request.method() !== "GET" && suffix.test(new URL(request.url()).pathname)) bodies.push(request.postDataJSON());
  });
  return bodies;
}

test.describe("content page", () => {
  test("counters, tabs and the topic library", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const overview = await read_api(token, "/content/overview");
    await open_content(page, token);
    await expect(page.getByText("从选题到发布的内容生产流水线：生成与门禁在会话内，页面负责查看、审核与发布")).toBeVisible();
    const cards = page.locator("[data-slot=kpi-card]");
    await expect(cards).toHaveCount(4);
    await expect(cards.locator("[data-slot=kpi-value]")).toHaveText(
      [overview.topics, overview.contents, overview.pending_review, overview.published_records].map(String),
    );
    await expect(cards.nth(2)).toContainText("合规类门禁 fail-closed");
    await expect(cards.nth(3)).toContainText("每条记录含平台作品 ID 对账键");
    await expect(page.getByRole("tab")).toHaveText(["选题库", "内容", "发布记录", "内容日历"]);
    await expect(page.getByRole("tab", { name: "选题库" })).toHaveAttribute("aria-selected", "true");
    await expect(page.getByRole("columnheader")).toHaveText(["选题", "来源", "推荐理由", "评分", "状态", "优先级", "操作"]);
    await expect_no_serious_a11y_violations(page, "the topic library");

    // A title of blanks is no title.
    const title = page.getByRole("textbox", { name: "选题标题" });
    const add = page.getByRole("button", { name: "新增选题" });
    await expect(add).toBeDisabled();
    await title.fill("   ");
    await expect(add).toBeDisabled();
    await title.fill("  春季护肤误区盘点  ");
    await add.click();
    await expect(notice(page, "选题已创建")).toBeVisible();
    await expect(title).toHaveValue("");
    const row = page.locator("tbody tr").filter({ hasText: "春季护肤误区盘点" });
    await expect(row).toHaveCount(1);
    await expect(row.getByRole("cell").nth(1)).toHaveText("人工录入");
    await expect(row.getByRole("cell").nth(4)).toHaveText("待选");
    await expect(cards.nth(0).locator("[data-slot=kpi-value]")).toHaveText(String(overview.topics + 1));

    await row.getByRole("button", { name: "选中" }).hover();
    await expect(page.getByRole("tooltip")).toHaveText("选中该选题，标记为进入内容生产");
    await row.getByRole("button", { name: "选中" }).click();
    await expect(notice(page, "选题已选中")).toBeVisible();
    await expect(row.getByRole("cell").nth(4)).toHaveText("已选");
    await expect(row.getByRole("button", { name: "选中" })).toBeDisabled();
    // The tip only comes back once the pointer has left and returned.
    await page.getByRole("heading", { level: 1, name: "内容" }).hover();
    await row.getByRole("button", { name: "选中" }).locator("..").hover();
    await expect(page.getByRole("tooltip")).toHaveText("只有待选选题可以选中");

    await page.getByRole("tab", { name: "内容", exact: true }).click();
    await expect(page.getByRole("columnheader")).toHaveText(["标题", "平台", "形态", "行业包", "状态", "门禁", "创建时间", "操作"]);
    const item7 = page.locator(`tbody tr[data-content-id="${item_id(7)}"]`);
    await expect(item7.getByRole("cell").nth(2)).toHaveText("视频");
    await expect(item7.getByRole("cell").nth(4)).toHaveText("待审核");
    await expect(item7.getByRole("cell").nth(5)).toHaveText("待人工确认");
    await expect(page.locator(`tbody tr[data-content-id="${item_id(9)}"]`).getByRole("cell").nth(5)).toHaveText("未执行");
    // Item 10's gate failed, unless the artifact tests already saved a new version of it, which clears the gate.
    const item10 = (await read_api(token, "/content/items")).find((i: { id: string }) => i.id === item_id(10));
    await expect(page.locator(`tbody tr[data-content-id="${item_id(10)}"]`).getByRole("cell").nth(5)).toHaveText(
      item10.gate_report === null ? "未执行" : "未通过",
    );
    await expect_no_serious_a11y_violations(page, "the content tab");
    await page.getByRole("tab", { name: "发布记录" }).click();
    await expect(page.getByRole("tab", { name: "发布记录" })).toHaveAttribute("aria-selected", "true");
    await expect_no_serious_a11y_violations(page, "the publish records tab");
    await page.getByRole("tab", { name: "内容日历" }).click();
    await expect(page.getByRole("tab", { name: "内容日历" })).toHaveAttribute("aria-selected", "true");
    await expect_no_serious_a11y_violations(page, "the content calendar tab");
  });

  test("approving directly, through the factual confirmation and after 1701; rejecting", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const reviews = sent_to(page, /\/review$/);
    await open_content(page, token);

    // A clean gate approves at once; an approved item can then be rejected.
    let dialog = await open_item(page, 8);
    await expect(dialog.locator("[data-slot=content-badges]")).toContainText("知乎");
    await expect(dialog.locator("[data-slot=content-badges]")).toContainText("待审核");
    await expect(dialog.getByRole("button", { name: "驳回" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "the detail dialog");
    await dialog.getByRole("button", { name: "通过" }).click();
    await expect(notice(page, "内容已通过审核")).toBeVisible();
    await expect(dialog.locator("[data-slot=content-badges]")).toContainText("已通过");
    await expect(dialog.getByRole("button", { name: "发布" })).toBeEnabled();
    await dialog.getByRole("button", { name: "驳回" }).click();
    await expect(notice(page, "内容已驳回")).toBeVisible();
    await expect(dialog.locator("[data-slot=content-badges]")).toContainText("已驳回");
    await expect(dialog.getByRole("button", { name: "发布" })).toBeDisabled();
    expect(reviews).toEqual([{ action: "approve", manual_confirmed: false }, { action: "reject" }]);
    await close_item(page);

    // The gate wants a human: nothing is sent until the box is ticked and confirmed.
    dialog = await open_item(page, 7);
    await dialog.getByRole("button", { name: "通过" }).click();
    let confirm = page.getByRole("dialog", { name: "确认事实性已人工复核" });
    await expect(confirm).toBeVisible();
    await expect(confirm.getByRole("button", { name: "确认通过" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "the factual confirmation");
    await confirm.getByRole("checkbox").click();
    await expect(confirm.getByRole("button", { name: "确认通过" })).toBeEnabled();
    await confirm.getByRole("button", { name: "取消" }).click();
    await expect(confirm).toBeHidden();
    expect(reviews).toHaveLength(2);
    await dialog.getByRole("button", { name: "通过" }).click();
    await expect(confirm.getByRole("checkbox")).not.toBeChecked();
    await expect(confirm.getByRole("button", { name: "确认通过" })).toBeDisabled();
    await confirm.getByRole("checkbox").click();
    await confirm.getByRole("button", { name: "确认通过" }).click();
    await expect(notice(page, "内容已通过审核")).toBeVisible();
    await expect(confirm).toBeHidden();
    await expect(dialog.locator("[data-slot=content-badges]")).toContainText("已通过");
    expect(reviews.slice(2)).toEqual([{ action: "approve", manual_confirmed: true }]);
    await close_item(page);

    // No gate report, but the service asks for the confirmation with 1701.
    dialog = await open_item(page, 9);
    await dialog.getByRole("button", { name: "通过" }).click();
    confirm = page.getByRole("dialog", { name: "确认事实性已人工复核" });
    await expect(confirm).toBeVisible();
    await expect(page.locator("[data-slot=notice]")).toHaveCount(0);
    await confirm.getByRole("checkbox").click();
    await confirm.getByRole("button", { name: "确认通过" }).click();
    await expect(notice(page, "内容已通过审核")).toBeVisible();
    expect(reviews.slice(3)).toEqual([
      { action: "approve", manual_confirmed: false },
      { action: "approve", manual_confirmed: true },
    ]);
    await expect(dialog.locator("[data-slot=content-badges]")).toContainText("已通过");

    // A published item can only be looked at here.
    await close_item(page);
    dialog = await open_item(page, 1);
    await expect(dialog.getByRole("button", { name: "通过" })).toBeDisabled();
    await expect(dialog.getByRole("button", { name: "标识" })).toBeDisabled();
    await expect(dialog.getByRole("button", { name: "发布" })).toBeDisabled();
    await expect(dialog.getByRole("button", { name: "驳回" })).toHaveCount(0);
  });

  test("the factual switch and the cover", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const switches = sent_to(page, /\/factual-review$/);
    const covers = sent_to(page, /\/cover$/);
    await open_content(page, token);

    const dialog = await open_item(page, 11);
    const toggle = dialog.getByRole("switch", { name: "事实性人工复核" });
    if (!(await toggle.isChecked())) {
      await toggle.click();
      await expect(notice(page, "已开启事实性人工复核")).toBeVisible();
      await expect(toggle).toBeChecked();
      switches.length = 0;
    }
    // Turning it off asks first; cancelling sends nothing and leaves it on.
    await toggle.click();
    const warning = page.getByRole("dialog", { name: "关闭事实性人工复核" });
    await expect(warning).toContainText("确定关闭事实性人工复核吗？若AI生成出的内容与实际内容不符我司概不承担任何法律责任。");
    await expect_no_serious_a11y_violations(page, "the factual switch warning");
    await warning.getByRole("button", { name: "取消" }).click();
    await expect(warning).toBeHidden();
    await expect(toggle).toBeChecked();
    expect(switches).toEqual([]);
    await toggle.click();
    await warning.getByRole("button", { name: "确认关闭" }).click();
    await expect(notice(page, "已关闭事实性人工复核")).toBeVisible();
    await expect(warning).toBeHidden();
    await expect(toggle).not.toBeChecked();
    await toggle.click();
    await expect(notice(page, "已开启事实性人工复核")).toBeVisible();
    await expect(toggle).toBeChecked();
    expect(switches).toEqual([{ factual_review_enabled: false }, { factual_review_enabled: true }]);

    // Choose a cover from the image library, then clear it.
    const cover = dialog.locator("[data-slot=content-cover]");
    await expect(cover).toContainText("未设置");
    await cover.getByRole("button", { name: "选择封面" }).click();
    const picker = page.getByRole("dialog", { name: "选择内容封面" });
    await expect(picker.locator("li button").first()).toBeVisible();
    await expect_no_serious_a11y_violations(page, "the cover picker");
    await picker.locator("li button").first().click();
    await picker.getByRole("button", { name: "确认" }).click();
    await expect(notice(page, "封面已更新")).toBeVisible();
    await expect(picker).toBeHidden();
    await expect(cover.getByRole("button", { name: "更换封面" })).toBeVisible();
    await expect(cover.locator("[data-slot=asset-thumb]")).toBeVisible();
    await cover.getByRole("button", { name: "清除" }).click();
    await expect(notice(page, "已清除封面")).toBeVisible();
    await expect(cover).toContainText("未设置");
    expect(covers).toHaveLength(2);
    expect((covers[0] as { asset_id: string }).asset_id).toMatch(/.+/);
    expect(covers[1]).toEqual({ asset_id: null });
  });

  test("the content code: pending, active and none", async ({ page, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const token = await token_for(PHONES.admin);
    const before = await read_api(token, `/content/items/${item_id(4)}/code`);
    expect(before.status).toBe("pending");
    await open_content(page, token);

    let dialog = await open_item(page, 4);
    await dialog.getByRole("button", { name: "标识" }).click();
    let code = page.getByRole("dialog", { name: "预生成标识" });
    const address = code.getByRole("textbox", { name: "承接目标地址" });
    await expect(address).toHaveValue(before.target_url);
    await expect(address).toBeEnabled();
    await expect(code.locator("[data-slot=content-code]")).toContainText("待发布");
    await expect(code.getByText(/^待发布阶段可修改承接地址/)).toBeVisible();
    const save = code.getByRole("button", { name: "保存地址" });
    await expect(save).toBeDisabled();
    await address.fill(`  ${before.target_url}  `);
    await expect(save).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "the pending content code");
    await address.fill(" https://example.com/spring-consult ");
    await save.click();
    await expect(notice(page, "承接地址已更新，短链无需重贴")).toBeVisible();
    await expect(address).toHaveValue("https://example.com/spring-consult");
    await expect(save).toBeDisabled();
    expect((await read_api(token, `/content/items/${item_id(4)}/code`)).target_url).toBe("https://example.com/spring-consult");
    await code.getByRole("button", { name: "复制短链" }).click();
    await expect(notice(page, "短链已复制")).toBeVisible();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied.endsWith(before.short_url)).toBe(true);
    expect(new URL(copied).origin).toBe(new URL(API_BASE).origin);
    await code.getByRole("button", { name: "关闭", exact: true }).first().click();
    await close_item(page);

    // An item without a code says where codes come from.
    dialog = await open_item(page, 6);
    await dialog.getByRole("button", { name: "标识" }).click();
    code = page.getByRole("dialog", { name: "预生成标识" });
    await expect(code.getByText(/^标识只在会话内创建/)).toBeVisible();
    await expect(code.getByRole("textbox", { name: "承接目标地址" })).toBeDisabled();
    await expect(code.getByRole("button", { name: "保存地址" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "no content code");
    await code.getByRole("button", { name: "关闭", exact: true }).first().click();
    await close_item(page);

    // Only published items hold active codes, and they cannot open the dialog:
    // show one answered for an approved item to see the read-only form.
    await page.route(`**/content/items/${item_id(5)}/code`, (route) =>
      route.fulfill({
        json: { code: 0, message: "ok", data: { status: "active", target_url: "https://example.com/a", short_url: "/r/ACT1", utm_params: { utm_source: "gzh", utm_medium: "article" } } },
      }),
    );
    dialog = await open_item(page, 5);
    await dialog.getByRole("button", { name: "标识" }).click();
    code = page.getByRole("dialog", { name: "预生成标识" });
    await expect(code.locator("[data-slot=content-code]")).toContainText("已生效");
    await expect(code.getByText("utm_source=gzh&utm_medium=article")).toBeVisible();
    await expect(code.getByText(/^短链已生效，承接地址只读/)).toBeVisible();
    await expect(code.getByRole("textbox", { name: "承接目标地址" })).toBeDisabled();
    await expect(code.getByRole("button", { name: "保存地址" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "an active content code");
  });

  test("a list that fails to load empties the page and says why", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await page.route("**/content/publish-records", (route) =>
      route.fulfill({ status: 500, json: { code: 50000, message: "发布记录查询超时", data: null } }),
    );
    await open_content(page, token);
    await expect(page.getByRole("alert").filter({ hasText: "发布记录查询超时" })).toBeVisible();
    await expect(page.locator("[data-slot=kpi-value]")).toHaveText(["—", "—", "—", "—"]);
    await expect(page.getByText("暂无选题")).toBeVisible();
    await page.getByRole("tab", { name: "内容", exact: true }).click();
    await expect(page.getByText("暂无内容")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "the load failure");

    // The next load that succeeds brings everything back; options without a
    // platform add the registration warning.
    await page.unroute("**/content/publish-records");
    await page.route("**/content/options", async (route) => {
      const answer = await (await route.fetch()).json();
      await route.fulfill({ json: { ...answer, data: { ...answer.data, platforms: [] } } });
    });
    await page.reload();
    await page.getByRole("tab", { name: "内容", exact: true }).click();
    await expect(page.locator(`tbody tr[data-content-id="${item_id(1)}"]`)).toBeVisible();
    await expect(page.getByRole("alert")).toHaveText(["未登记内容平台：请先在「配置 → 平台」登记内容平台，之后才能生成内容与创建排期"]);
  });
});
