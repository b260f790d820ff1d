// The approvals page and the chat's approval card against the real service and its
// demo approval forms. Forms decided here stay decided for the rest of the run, so
// each test picks its own rows and counts relative to what it found.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, token_for } from "./helpers";

// Each test walks several states with an accessibility audit in most of them.
test.describe.configure({ timeout: 90_000 });

type Form = { id: string; status: string; action: string; target_id: string; target_title: string | null };

async function service_forms(token: string, tab: "pending" | "decided"): Promise<{ items: Form[]; total: number }> {
  const response = await fetch(`${API_BASE}/approvals?tab=${tab}&page=1&page_size=100`, { headers: { authorization: `Bearer ${token}` } });
  const body = (await response.json()) as { code: number; data: { items: Form[]; total: number } };
  expect(body.code).toBe(0);
  return body.data;
}

/** Decides a form behind the page's back, as another window of the same person would. */
async function decide_through_api(token: string, id: string, decision: "approve" | "reject") {
  const response = await fetch(`${API_BASE}/approvals/${encodeURIComponent(id)}/decide`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify({ decision }),
  });
  expect(((await response.json()) as { code: number }).code).toBe(0);
}

const rows = (page: Page) => page.locator("tbody tr");
const row = (page: Page, id: string) => page.locator(`tbody tr[data-approval-id="${id}"]`);
const detail = (page: Page) => page.getByRole("dialog", { name: "审批详情" });
const header_box = (page: Page) => page.getByRole("checkbox", { name: "选择本页全部待审批单" });
const pending_ids_on_page = (page: Page) =>
  page.locator("tbody tr:has(td button[role=checkbox]:not([disabled]))").evaluateAll((trs) => trs.map((tr) => tr.getAttribute("data-approval-id")!));

async function open_approvals(page: Page, token: string) {
  await open_app(page, "/approvals", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("complementary", { name: "会话" })).toBeHidden();
  await expect(page.getByRole("heading", { level: 1, name: "审批" })).toBeVisible();
}

async function open_detail(page: Page, id: string): Promise<Locator> {
  await row(page, id).getByRole("button", { name: "查看" }).click();
  await expect(detail(page)).toBeVisible();
  return detail(page);
}

async function close_detail(page: Page) {
  await detail(page).getByRole("button", { name: "关闭" }).click();
  await expect(detail(page)).toBeHidden();
}

test.describe("approvals page", () => {
  test("tabs, paging and the selection of pending rows", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const pending = await service_forms(token, "pending");
    expect(pending.total).toBeGreaterThan(20);
    await open_approvals(page, token);
    await expect(page.getByText("单据级审批在此处理；通过 / 驳回 / 转交均留痕，关闭弹窗不等于通过")).toBeVisible();
    await expect(page.getByRole("tab", { name: "待我审批" })).toHaveAttribute("aria-selected", "true");
    await expect(page.getByText(`共 ${pending.total} 条；只有单据级审批会出现在这里，会话级确认仅记审计`)).toBeVisible();
    await expect(page.getByRole("columnheader")).toHaveText(["", "动作", "业务对象", "发起人", "受理人", "风险 / 理由", "状态", "创建时间", "操作"]);
    await expect(rows(page)).toHaveCount(20);
    await expect_no_serious_a11y_violations(page, "the pending approvals");

    // Every row of this tab is pending, so the header checkbox takes the whole page.
    await header_box(page).click();
    await expect(page.getByText("已选 20 张")).toBeVisible();
    await expect(page.getByRole("button", { name: "批量通过" })).toBeVisible();
    await expect(page.getByRole("button", { name: "批量驳回" })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "the pending approvals with a selection");
    await header_box(page).click();
    await expect(page.getByText(/^已选/)).toHaveCount(0);

    await page.getByRole("button", { name: "第 2 页" }).click();
    await expect(rows(page)).toHaveCount(pending.total - 20);
    await row(page, (await pending_ids_on_page(page))[0]!).getByRole("checkbox").click();
    await expect(page.getByText("已选 1 张")).toBeVisible();

    // Another tab drops the selection and starts on its first page.
    const decided = await service_forms(token, "decided");
    await page.getByRole("tab", { name: "我已审批" }).click();
    await expect(page.getByText(`共 ${decided.total} 条；只有单据级审批会出现在这里，会话级确认仅记审计`)).toBeVisible();
    await expect(page.getByText(/^已选/)).toHaveCount(0);
    await expect(page.getByRole("button", { name: "第 1 页" })).toHaveAttribute("aria-current", "page");
    await expect(header_box(page)).toBeDisabled();
    const statuses = await rows(page).locator("td:nth-child(7)").allTextContents();
    for (const label of ["已通过", "已驳回", "已取消"]) expect(statuses).toContain(label);
    expect(statuses).not.toContain("待审批");
    await expect_no_serious_a11y_violations(page, "the decided approvals");
  });

  test("detail: decide with a comment, and a form decided meanwhile", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_approvals(page, token);
    await expect(rows(page).first()).toBeVisible();
    const [first, second] = await pending_ids_on_page(page);

    // Approve with a comment: the dialog shows the result and the list loses the form.
    let dialog = await open_detail(page, first!);
    await expect(dialog.getByText("建议审批角色")).toBeVisible();
    await expect(dialog.getByRole("figure")).toHaveCount(3);
    await expect_no_serious_a11y_violations(page, "the approval detail");
    await dialog.getByLabel("审批意见（可选）").fill("  影响范围可控，同意  ");
    await dialog.getByRole("button", { name: "通过", exact: true }).click();
    await expect(notice(page, "审批已通过")).toBeVisible();
    await expect(dialog.getByText("已通过")).toBeVisible();
    await expect(dialog.getByText(/^演示管理员 · \d{4}\/\d{2}\/\d{2} \d{2}:\d{2} · 影响范围可控，同意$/)).toBeVisible();
    await expect(dialog.getByRole("button", { name: "转交" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "the decided approval detail");
    await close_detail(page);
    await expect(row(page, first!)).toHaveCount(0);

    // Someone decides the next one while its dialog is open: the service's refusal shows and the dialog stays.
    dialog = await open_detail(page, second!);
    await decide_through_api(token, second!, "approve");
    await dialog.getByRole("button", { name: "驳回", exact: true }).click();
    await expect(notice(page, "该审批单已由演示管理员处理，无需重复审批")).toBeVisible();
    await expect(dialog).toBeVisible();
    await expect(dialog.getByText("待审批")).toBeVisible();
    // A refusal changes nothing here, so the list still holds it until it is read again.
    await close_detail(page);
    await expect(row(page, second!)).toHaveCount(1);
    await page.getByRole("button", { name: "刷新" }).click();
    await expect(row(page, second!)).toHaveCount(0);
  });

  test("detail: transfer to nobody, to a blank number, to the operator", async ({ page }) => {
    await open_approvals(page, await token_for(PHONES.admin));
    await expect(rows(page).first()).toBeVisible();
    const [third] = await pending_ids_on_page(page);
    const dialog = await open_detail(page, third!);
    await dialog.getByRole("button", { name: "转交" }).click();
    const box = dialog.getByRole("region", { name: "转交给其他受理人" });
    const confirm = box.getByRole("button", { name: "确认转交" });
    await expect(confirm).toBeDisabled();
    await box.getByLabel("新受理人手机号").fill("   ");
    await expect(confirm).toBeDisabled();
    await expect_no_serious_a11y_violations(page, "the transfer box");
    await box.getByLabel("新受理人手机号").fill("13900009999");
    await confirm.click();
    await expect(notice(page, "未找到手机号为 13900009999 的用户")).toBeVisible();
    await expect(box).toBeVisible();
    await box.getByLabel("新受理人手机号").fill(PHONES.operator);
    await box.getByLabel("转交说明（可选）").fill("请运营侧复核");
    await confirm.click();
    await expect(notice(page, "审批单已转交")).toBeVisible();
    await expect(box).toBeHidden();
    await expect(dialog.locator("dt", { hasText: "受理人" }).locator("+ dd")).toHaveText("运营小林");
    await close_detail(page);
    await expect(row(page, third!)).toHaveCount(0);
  });

  test("a batch of three with one already decided reports which one failed", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_approvals(page, token);
    await expect(rows(page).first()).toBeVisible();
    const three = (await pending_ids_on_page(page)).slice(0, 3);
    for (const id of three) await row(page, id).getByRole("checkbox").click();
    await expect(page.getByText("已选 3 张")).toBeVisible();
    await decide_through_api(token, three[1]!, "reject");

    await page.getByRole("button", { name: "批量通过" }).click();
    const dialog = page.getByRole("dialog", { name: "批量通过" });
    await expect(dialog.getByText("将对已选的 3 张待审批单据应用同一决定；逐条返回结果。")).toBeVisible();
    await dialog.getByPlaceholder("审批意见（可选）").fill("批量核对无误");
    await expect_no_serious_a11y_violations(page, "the batch dialog");
    await dialog.getByRole("button", { name: "确认提交" }).click();
    await expect(notice(page, "成功 2 张，失败 1 张：该审批单已由演示管理员处理，无需重复审批")).toBeVisible();
    await expect(dialog).toBeHidden();
    await expect(page.getByText(/^已选/)).toHaveCount(0);
    for (const id of three) await expect(row(page, id)).toHaveCount(0);

    const decided = (await service_forms(token, "decided")).items.filter((form) => three.includes(form.id));
    expect(Object.fromEntries(decided.map((form) => [form.id, form.status]))).toEqual({
      [three[0]!]: "approved",
      [three[1]!]: "rejected",
      [three[2]!]: "approved",
    });
  });

  test("a tab with nothing in it shows the empty state", async ({ page }) => {
    // The operator settles every form waiting for them, so their pending tab is empty.
    const token = await token_for(PHONES.operator);
    for (let left = await service_forms(token, "pending"); left.total > 0; left = await service_forms(token, "pending")) {
      for (const form of left.items) await decide_through_api(token, form.id, "approve");
    }
    await open_approvals(page, token);
    await expect(page.getByText("暂无审批单")).toBeVisible();
    await expect(page.getByText("配置变更与凭证变更会生成审批单；发布与私信触达在会话内确认，不进这里")).toBeVisible();
    await expect(page.getByText("共 0 条；只有单据级审批会出现在这里，会话级确认仅记审计")).toBeVisible();
    await expect(page.getByRole("navigation", { name: "分页" })).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "the empty approvals list");
  });
});

test("the chat's 审批 reply shows an approval card that approves in place and leads to the approvals page", async ({ page }) => {
  const token = await token_for(PHONES.admin);
  await open_app(page, "/dashboard", { token });
  const drawer = page.locator('aside[aria-label="会话"]');
  const field = drawer.getByRole("textbox", { name: "输入消息" });
  await field.fill("审批");
  await field.press("Enter");
  const card = drawer.getByRole("region", { name: "待你审批" });
  await expect(card).toBeVisible();
  await expect(card.getByText("待审批")).toBeVisible();
  await expect(card.getByText(/^更新策略 · /)).toBeVisible();
  await card.getByText("变更前 → 变更后 · 回滚方案").click();
  await expect(card.getByLabel("变更后")).toBeVisible();
  await expect_no_serious_a11y_violations(page, "the approval card");

  await card.getByRole("button", { name: "通过" }).click();
  await expect(notice(page, "审批已通过")).toBeVisible();
  await expect(card.getByText("已通过")).toBeVisible();
  await expect(card.getByText(/^已由 演示管理员 处理/)).toBeVisible();
  await expect(card.getByRole("button", { name: "通过" })).toHaveCount(0);
  await expect_no_serious_a11y_violations(page, "the decided approval card");

  await card.getByRole("link", { name: "去审批工作台处理（查看完整单据 / 转交他人）" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "审批" })).toBeVisible();
});
