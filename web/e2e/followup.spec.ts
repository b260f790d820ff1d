// Direct messages and follow-up sequences on the lead capture page, as the administrator,
// against the real service. Changes stay for the rest of the run, so each test works on
// an account, a sequence or a lead it owns: it binds "orvane_events" itself, creates its
// own sequences and joins demo lead 02 (never changing a lead's status).
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function call(token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${API_BASE}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: (await response.json()) as { code: number; message: string; data: any } };
}

async function open_tab(page: Page, token: string, name: "私信账号" | "自动跟进") {
  await open_app(page, "/catch", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.getByRole("tab", { name, exact: true }).click();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

const binding_row = (page: Page, account: string) => page.locator(`[data-slot=bindings-table] tr[data-binding="${account}"]`);
const no_script_ran = async (page: Page) =>
  expect(await page.evaluate(() => (window as unknown as { __xss?: unknown }).__xss)).toBeUndefined();

async function choose(page: Page, scope: ReturnType<Page["getByRole"]>, trigger: string, option: string | RegExp) {
  await scope.getByRole("combobox", { name: trigger }).click();
  await page.getByRole("option", { name: option }).click();
}

test.describe("direct-message accounts", () => {
  test("bind an authorised account, disable, enable and unbind it", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_tab(page, token, "私信账号");
    const tile = page.locator("[data-slot=channel-tile]");
    await expect(tile).toHaveCount(1);
    await expect(tile).toContainText("X 私信");
    await expect(tile).toContainText("能力：私信文本、接收回调、解析 @用户名、私信会话");
    await expect(tile).toContainText("按发布策略执行");
    await expect(binding_row(page, "orvane_support")).toContainText("已停用");
    await expect(binding_row(page, "orvane_support").getByRole("button", { name: "私信触达" })).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "direct-message accounts tab");

    await page.getByRole("button", { name: "绑定账号" }).click();
    const dialog = page.getByRole("dialog", { name: "绑定私信账号" });
    await expect(dialog.getByRole("combobox", { name: "账号" })).toBeDisabled();
    await expect(dialog.getByRole("combobox", { name: "账号" })).toContainText("先选择私信通道");
    await dialog.getByRole("button", { name: "绑定", exact: true }).click();
    await expect(dialog).toContainText("请选择私信通道与已授权账号");
    await expect_no_serious_a11y_violations(page, "bind dialog with its error");
    await choose(page, dialog, "私信通道", "X 私信");
    await dialog.getByRole("combobox", { name: "账号" }).click();
    // Only the platform's authorised accounts are offered: no WeChat or Xiaohongshu ones.
    await expect(page.getByRole("option")).toContainText(["orvane_cn", "orvane_events", "orvane_global", "orvane_support"]);
    await page.getByRole("option", { name: "orvane_events" }).click();
    await dialog.getByRole("button", { name: "绑定", exact: true }).click();
    await expect(notice(page, "账号已绑定")).toBeVisible();
    await expect(dialog).toBeHidden();

    const row = binding_row(page, "orvane_events");
    await expect(row).toContainText("已启用");
    await row.getByRole("button", { name: "停用" }).click();
    await expect(notice(page, "账号已停用")).toBeVisible();
    await expect(row).toContainText("已停用");
    await expect(row.getByRole("button", { name: "私信触达" })).toBeDisabled();
    await row.getByRole("button", { name: "启用" }).click();
    await expect(notice(page, "账号已启用")).toBeVisible();
    await expect(row).toContainText("已启用");

    // Binding the same account again is refused by the service, inside the dialog.
    await page.getByRole("button", { name: "绑定账号" }).click();
    await choose(page, dialog, "私信通道", "X 私信");
    await choose(page, dialog, "账号", "orvane_events");
    await dialog.getByRole("button", { name: "绑定", exact: true }).click();
    await expect(dialog).toContainText("该账号已绑定此私信通道");
    await dialog.getByRole("button", { name: "取消" }).click();

    // Unbinding asks nothing.
    await row.getByRole("button", { name: "解绑" }).click();
    await expect(notice(page, "账号已解绑")).toBeVisible();
    await expect(page.getByRole("alertdialog")).toHaveCount(0);
    await expect(row).toHaveCount(0);
  });

  test("message dialog: hostile peers as text, an @username resolved on send, refusals", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_tab(page, token, "私信账号");
    await binding_row(page, "orvane_cn").getByRole("button", { name: "私信触达" }).click();
    const dialog = page.getByRole("dialog", { name: "私信触达 · orvane_cn" });
    const entries = dialog.locator("[data-slot=recipient]");
    // The newest conversation is chosen on opening.
    await expect(entries.first()).toHaveAttribute("aria-current", "true");
    // Strangers' names and texts are shown as they were typed, and none of them runs.
    await expect(dialog.locator('[data-slot=recipient][data-user-id="1846100003"]')).toContainText(
      '<img src=x onerror="window.__xss=1">',
    );
    await expect(dialog.locator('[data-slot=recipient][data-user-id="1846100004"]')).toContainText(
      "<script>window.__xss=1</script>",
    );
    await dialog.locator('[data-slot=recipient][data-user-id="1846100004"]').click();
    await expect(dialog.locator("[data-slot=message]").first()).toContainText("<script>window.__xss=1</script>请回复");
    await no_script_ran(page);
    await expect_no_serious_a11y_violations(page, "message dialog");

    const input = dialog.getByRole("textbox", { name: "收件人 @用户名 或 ID" });
    await input.fill("@OpenBuilder");
    await input.press("Enter");
    const typed = dialog.locator('[data-slot=recipient][data-user-id="@OpenBuilder"]');
    await expect(typed).toHaveAttribute("aria-current", "true");
    await expect(typed).toContainText("OpenBuilder");
    await expect(typed).toContainText("你：尚未发送消息");
    await expect(dialog.locator("[data-slot=conversation]")).toContainText("暂无往来消息");
    // A typed id without "@" shows the id as its handle.
    await input.fill("1846100099");
    await input.press("Enter");
    await expect(dialog.locator('[data-slot=recipient][data-user-id="1846100099"]')).toContainText("1846100099");
    const composer = dialog.getByRole("textbox", { name: "私信内容" });
    await composer.fill("你好，这是一条测试私信");
    await dialog.getByRole("button", { name: "发送", exact: true }).click();
    await expect(dialog).toContainText("未找到该用户：1846100099");

    await typed.click();
    await dialog.getByRole("button", { name: "发送", exact: true }).click();
    await expect(notice(page, "私信已发送")).toBeVisible();
    await expect(typed).toHaveCount(0);
    const resolved = dialog.locator('[data-slot=recipient][data-user-id="1846100011"]');
    await expect(resolved).toHaveAttribute("aria-current", "true");
    await expect(resolved).toContainText("@openbuilder");
    await expect(resolved).toContainText("你：你好，这是一条测试私信");
    await expect(dialog.locator("[data-slot=message][data-direction=outbound]")).toHaveText([/你好，这是一条测试私信/]);
    await expect(composer).toHaveValue("");
    await composer.fill("   ");
    await dialog.getByRole("button", { name: "发送", exact: true }).click();
    await expect(dialog).toContainText("请填写消息正文");
    await page.keyboard.press("Escape");

    // The lapsed authorisation's binding is active but refused by the platform.
    await binding_row(page, "orvane_global").getByRole("button", { name: "私信触达" }).click();
    const lapsed = page.getByRole("dialog", { name: "私信触达 · orvane_global" });
    await expect(lapsed.locator("[data-slot=recipient]").first()).toHaveAttribute("aria-current", "true");
    await lapsed.getByRole("textbox", { name: "私信内容" }).fill("还在吗？");
    await lapsed.getByRole("button", { name: "发送", exact: true }).click();
    await expect(lapsed).toContainText("私信账号授权已失效，请到「账号」重新授权后再发送");
    await expect_no_serious_a11y_violations(page, "message dialog with a refused send");
  });
});

test.describe("automatic follow-up", () => {
  test("the sequence editor refuses what the service would and saves what it accepts", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    // The service refuses a definition without steps even when the page is bypassed.
    const empty = await call(token, "POST", "/catch/sequences", {
      name: "空序列",
      status: "draft",
      dsl: { trigger: { type: "manual" }, steps: [] },
    });
    expect(empty.status).toBe(400);
    expect(empty.body.message).toBe("序列至少需要一个步骤");

    await open_tab(page, token, "自动跟进");
    const table = page.locator("[data-slot=sequences-table]");
    await expect(table).toContainText("新线索首日问候");
    await expect(table).toContainText("<img src=x onerror=\"window.__xss=1\">");
    await expect(table).toContainText("线索状态变更时（跟进中）");
    await no_script_ran(page);
    await expect_no_serious_a11y_violations(page, "automatic follow-up tab");

    await page.getByRole("button", { name: "新建序列" }).click();
    const editor = page.getByRole("dialog", { name: "新建序列" });
    const save = editor.getByRole("button", { name: "保存", exact: true });
    const steps = editor.locator("[data-slot=sequence-step]");
    await save.click();
    await expect(editor).toContainText("请填写序列名称");
    const name = `测试序列 ${Date.now()}`;
    await editor.getByRole("textbox", { name: "序列名称" }).fill(name);
    await save.click();
    await expect(editor).toContainText("第 1 步消息正文不能为空");
    await expect_no_serious_a11y_violations(page, "sequence editor with its error");

    // Ten steps at most, and the last one stays.
    const add = editor.getByRole("button", { name: "添加步骤" });
    for (let i = 1; i < 10; i++) await add.click();
    await expect(steps).toHaveCount(10);
    await expect(add).toBeDisabled();
    for (let i = 10; i > 1; i--) await steps.nth(i - 1).getByRole("button", { name: "删除" }).click();
    await expect(steps).toHaveCount(1);
    await expect(steps.first().getByRole("button", { name: "删除" })).toBeDisabled();

    await editor.getByRole("textbox", { name: "第 1 步消息正文" }).fill("你好，欢迎了解橙帆");
    await editor.getByRole("textbox", { name: "第 1 步未命中消息" }).fill("改天再聊");
    await save.click();
    await expect(editor).toContainText("第 1 步配置未命中消息时必须同时设置条件");
    await editor.getByRole("textbox", { name: "第 1 步未命中消息" }).fill("");
    await editor.getByRole("textbox", { name: "等待小时数" }).fill("721");
    await save.click();
    await expect(editor).toContainText("第 1 步等待时长必须是 0–720 的整数小时");
    await editor.getByRole("textbox", { name: "等待小时数" }).fill("");
    await save.click();
    await expect(notice(page, "序列已创建")).toBeVisible();
    await expect(editor).toBeHidden();

    const stored = (await call(token, "GET", "/catch/sequences")).body.data.find((s: any) => s.name === name);
    expect(stored.status).toBe("draft");
    expect(stored.dsl.steps).toHaveLength(1);
    expect(stored.dsl.steps[0].wait_hours).toBe(0);
    expect(stored.dsl.steps[0].when).toBeUndefined();
    expect(stored.dsl.steps[0].send.text).toBe("你好，欢迎了解橙帆");

    const row = table.locator(`tr[data-sequence="${stored.id}"]`);
    await expect(row).toContainText("草稿");
    await row.getByRole("button", { name: "启用" }).click();
    await expect(notice(page, "序列已启用")).toBeVisible();
    await expect(row).toContainText("已启用");
    await row.getByRole("button", { name: "暂停" }).click();
    await expect(notice(page, "序列已暂停")).toBeVisible();
    await expect(row).toContainText("已暂停");

    await row.getByRole("button", { name: "编辑" }).click();
    const edit = page.getByRole("dialog", { name: "编辑序列" });
    await expect(edit.getByRole("textbox", { name: "序列名称" })).toHaveValue(name);
    await expect(edit.getByRole("textbox", { name: "等待小时数" })).toHaveValue("0");
    await edit.getByRole("button", { name: "取消" }).click();
  });
});

test.describe("a lead's follow-up", () => {
  async function open_lead(page: Page, name: string, id: string) {
    await page.getByRole("textbox", { name: "关键词" }).fill(name);
    await page.getByRole("textbox", { name: "关键词" }).press("Enter");
    await page.locator(`tr[data-lead-id="${id}"]`).getByRole("button", { name: "查看" }).click();
    const detail = page.getByRole("dialog");
    await expect(detail.locator("[data-slot=enrollments-table]")).toBeVisible();
    return detail.locator("[data-slot=lead-followup]");
  }

  test("join a lead to an enabled sequence and see its first step sent; a running one is refused", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_app(page, "/catch", { token });
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    const section = await open_lead(page, "Mia Wang", "ld_demo_1_02");
    const rows = section.locator("[data-slot=enrollments-table] tbody tr");
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText("已完成");
    await expect(section.getByRole("combobox", { name: "选择序列" })).toContainText("新线索首日问候");
    await expect_no_serious_a11y_violations(page, "lead detail with its enrolments");

    await section.getByRole("button", { name: "加入序列" }).click();
    await expect(notice(page, "线索已加入序列")).toBeVisible();
    await expect(rows).toHaveCount(2);
    // The first step waits no hours: it is sent on joining, and the plan moves to step 2.
    await expect(rows.first()).toContainText("进行中");
    await expect(rows.first()).toContainText("第 2 步");
    await expect(rows.first().locator("td").nth(3)).toHaveText(/^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}$/);
    const channels = (await call(token, "GET", "/catch/channels")).body.data;
    const main = channels.bindings.find((b: any) => b.account_name === "orvane_cn");
    const thread = (await call(token, "GET", `/catch/channels/${main.id}/dm/peers/1846100008/messages`)).body.data;
    expect(thread.at(-1)).toMatchObject({ direction: "outbound", text: expect.stringContaining("感谢关注橙帆") });
    await page.keyboard.press("Escape");

    // Lead 01 is already running in that sequence: the service's refusal shows in the section.
    const first = await open_lead(page, "Alex Chen", "ld_demo_1_01");
    await first.getByRole("button", { name: "加入序列" }).click();
    await expect(first).toContainText("该线索已在此序列中进行");
    await expect_no_serious_a11y_violations(page, "lead detail with a refused join");
  });
});

