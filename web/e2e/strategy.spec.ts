// The strategy page against the real service and the administrator's demo strategy
// data. Changes made here (new suggestions and tests, adopted weights) stay for the
// rest of the run, so the tests read the service before asserting on what it holds.
import { expect, test, type Page, type Request } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { notice, open_app, PHONES, read_api, token_for } from "./helpers";

test.describe.configure({ timeout: 120_000 });

async function open_strategy(page: Page, token: string) {
  await open_app(page, "/strategy", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await expect(page.getByRole("heading", { level: 1, name: "策略" })).toBeVisible();
  await expect(page.locator("main [data-slot=skeleton]")).toHaveCount(0);
}

/** The bodies the page sends to paths matching `suffix`, in order. */
function sent_to(page: Page, suffix: RegExp) {
  const bodies: unknown[] = [];
  page.on("request", (request: Request) => {
    if (request.method() === "POST" && suffix.test(new URL(request.url()).pathname)) bodies.push(request.postDataJSON());
  });
  return bodies;
}

const tab = (page: Page, name: string) => page.getByRole("tab", { name, exact: true });
const card = (page: Page) => page.locator("[data-slot=suggestion-card]");
const state = (page: Page) => card(page).locator("[data-slot=suggestion-controls] [data-slot=badge]");

async function choose(page: Page, trigger: string, option: string | RegExp) {
  await page.getByRole("combobox", { name: trigger }).click();
  await page.getByRole("option", { name: option }).click();
}

/**
 * The newest suggestion of a type on the service, once the card shows it: the notice
 * comes before the reload, so the card may still hold the previous one for a moment.
 */
async function shown_latest(page: Page, token: string, type: string) {
  const latest = (await read_api(token, "/strategy/suggestions")).find((s: any) => s.type === type);
  await expect(card(page)).toHaveAttribute("data-suggestion-id", latest.id);
  return latest;
}

async function no_nan(page: Page) {
  await expect(page.locator("main")).not.toContainText("NaN");
}

test.describe("strategy page", () => {
  test("every tab shows the demo data, and the weight history opens", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const weights = await read_api(token, "/strategy/weights");
    const suggestions = await read_api(token, "/strategy/suggestions");
    await open_strategy(page, token);
    await expect(page.getByText("把内容效果反哺到下一轮选题与发布节奏；建议人工采纳后生效，可回退")).toBeVisible();
    await expect(page.getByRole("combobox", { name: "统计窗口" })).toHaveText("近 30 天");
    await expect(page.getByRole("tab")).toHaveText(["反哺", "A/B", "节奏", "PDCA", "采纳记录"]);
    await expect(tab(page, "反哺")).toHaveAttribute("aria-selected", "true");

    // Feedback: the weights as the service orders them, and the latest feedback suggestion.
    const rows = page.locator("[data-slot=weights-table] tbody tr");
    await expect(rows).toHaveCount(weights.length);
    const first = weights[0];
    await expect(rows.first().getByRole("cell")).toHaveText([
      first.topic_title || first.topic_id,
      String(first.weight),
      `v${first.version}`,
      first.reason ?? "—",
      "历史",
    ]);
    const feedback = suggestions.find((s: any) => s.type === "feedback");
    await expect(card(page)).toContainText(feedback.title);
    await expect(card(page)).toContainText(`近 ${feedback.detail.range_days} 天 · ${feedback.detail.topic_count} 个选题`);
    await expect(card(page).locator("thead th")).toHaveText(["选题", "权重", "采纳前", "点击率", "留资率", "咨询率", "依据"]);
    await expect(card(page).locator("tbody tr")).toHaveCount(feedback.detail.weights.length);
    await no_nan(page);
    await expect_no_serious_a11y_violations(page, "the feedback tab");

    // The history of the first topic, newest version first.
    const history = await read_api(token, `/strategy/weights/${first.topic_id}/history`);
    await rows.first().getByRole("button", { name: "历史" }).click();
    const dialog = page.getByRole("dialog", { name: "权重历史" });
    await expect(dialog).toContainText(`${first.topic_title || first.topic_id} · 按版本倒序，最新版为当前生效权重`);
    const versions = dialog.locator("tbody tr");
    await expect(versions).toHaveCount(history.length);
    await expect(versions.first().getByRole("cell").nth(0)).toHaveText(`v${history[0].version}`);
    await expect(versions.first().getByRole("cell").nth(2)).toHaveText(history[0].dimension);
    await expect_no_serious_a11y_violations(page, "the weight history dialog");
    await dialog.getByRole("button", { name: "关闭" }).last().click();
    await expect(dialog).toBeHidden();

    // A/B: every state of the demo, with a dash for the p value of an empty test.
    await tab(page, "A/B").click();
    const ab_row = (name: string) => page.locator("[data-slot=ab-table] tbody tr").filter({ hasText: name });
    await expect(ab_row("复购话题：门店复盘 vs 五个动作").getByRole("cell")).toHaveText([
      "复购话题：门店复盘 vs 五个动作",
      "留资率",
      "0 / 0",
      "0.00% / 0.00%",
      "—",
      "观察中",
      "运行中",
      "评估",
    ]);
    await expect(ab_row("冬季上新帖：英文首发 vs 中文版").getByRole("cell").nth(5)).toHaveText("版本 B 胜出");
    await expect(ab_row("冬季上新帖：英文首发 vs 中文版").getByRole("cell").nth(6)).toHaveText("已结束");
    await expect(ab_row("冬季上新帖：英文首发 vs 中文版").getByRole("cell").nth(4)).toHaveText("0.0002");
    await expect(ab_row("术后护理：视频 vs 图文").getByRole("cell").nth(5)).toHaveText("无显著差异");
    await expect(ab_row("术后护理：视频 vs 图文").getByRole("button")).toHaveCount(0);
    await no_nan(page);
    await expect_no_serious_a11y_violations(page, "the A/B tab");

    // Rhythm: the note, the weekdays and the basis records.
    await tab(page, "节奏").click();
    const rhythm = suggestions.find((s: any) => s.type === "rhythm");
    await expect(card(page)).toContainText(`近 ${rhythm.detail.range_days} 天发布记录与效果`);
    await expect(card(page).getByRole("status")).toHaveText(rhythm.detail.note);
    await expect(card(page).locator("[data-slot=rhythm-table] tbody tr")).toHaveCount(rhythm.detail.weekdays.length);
    await expect(card(page).locator("[data-slot=rhythm-basis]")).toContainText("依据记录：");
    await expect_no_serious_a11y_violations(page, "the rhythm tab");

    // PDCA: four stages with their basis.
    await tab(page, "PDCA").click();
    const items = card(page).locator("[data-slot=pdca-item]");
    await expect(items.locator("[data-slot=badge]")).toHaveText(["计划", "执行", "检查", "处理"]);
    await expect(items.first()).toContainText("依据：");
    await expect_no_serious_a11y_violations(page, "the PDCA tab");

    // Records: every suggestion, with controls by status.
    await tab(page, "采纳记录").click();
    const records = page.locator("[data-slot=records-table] tbody tr");
    await expect(records).toHaveCount(suggestions.length);
    for (const [status, buttons] of [
      ["待采纳", ["采纳", "忽略"]],
      ["已采纳", ["回退"]],
      ["已回退", []],
      ["已忽略", []],
    ] as const) {
      const row = records.filter({ has: page.locator("td:nth-child(3)", { hasText: status }) }).first();
      await expect(row.getByRole("button")).toHaveText([...buttons]);
    }
    await expect_no_serious_a11y_violations(page, "the adoption records tab");
  });

  test("generate, adopt, roll back and dismiss suggestions", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    await open_strategy(page, token);
    const generated = sent_to(page, /\/strategy\/(feedback|rhythm|pdca)$/);

    // A 7-day feedback suggestion, adopted: the weights table takes its weights.
    await choose(page, "统计窗口", "近 7 天");
    await page.getByRole("button", { name: "生成反哺建议" }).click();
    await expect(notice(page, "反哺建议已生成")).toBeVisible();
    expect(generated).toEqual([{ range_days: 7 }]);
    const latest = await shown_latest(page, token, "feedback");
    expect(latest.detail.range_days).toBe(7);
    await expect(card(page)).toContainText("近 7 天 ·");
    await expect(state(page)).toHaveText("待采纳");

    // While the adoption is on its way every action of the page waits.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(`**/strategy/suggestions/${latest.id}/adopt`, async (route) => {
      await held;
      await route.continue();
    });
    await card(page).getByRole("button", { name: "采纳" }).click();
    await expect(card(page).getByRole("button", { name: "忽略" })).toBeDisabled();
    await expect(page.getByRole("button", { name: "生成反哺建议" })).toBeDisabled();
    await expect(page.locator("[data-slot=weights-table]").getByRole("button", { name: "历史" }).first()).toBeEnabled();
    release();
    await expect(notice(page, "建议已采纳")).toBeVisible();
    await page.unroute(`**/strategy/suggestions/${latest.id}/adopt`);
    await expect(state(page)).toHaveText("已采纳");
    await expect(card(page).getByRole("button")).toHaveText(["回退"]);
    for (const w of latest.detail.weights.slice(0, 3)) {
      await expect(page.locator(`[data-slot=weights-table] tr[data-topic-id="${w.topic_id}"] td`).nth(1)).toHaveText(
        String(w.weight),
      );
    }

    // Rolling it back restores what each topic had before.
    await card(page).getByRole("button", { name: "回退" }).click();
    await expect(notice(page, "建议已回退")).toBeVisible();
    await expect(state(page)).toHaveText("已回退");
    await expect(card(page).getByRole("button")).toHaveCount(0);
    for (const w of latest.detail.weights.slice(0, 3)) {
      await expect(page.locator(`[data-slot=weights-table] tr[data-topic-id="${w.topic_id}"] td`).nth(1)).toHaveText(
        String(w.previous_weight ?? 50),
      );
    }

    // Rhythm dismissed, PDCA adopted; the feedback tab keeps its own latest suggestion.
    await tab(page, "节奏").click();
    await page.getByRole("button", { name: "生成节奏建议" }).click();
    await expect(notice(page, "节奏建议已生成")).toBeVisible();
    await shown_latest(page, token, "rhythm");
    await expect(state(page)).toHaveText("待采纳");
    await card(page).getByRole("button", { name: "忽略" }).click();
    await expect(notice(page, "建议已忽略")).toBeVisible();
    await expect(state(page)).toHaveText("已忽略");
    await expect(card(page).getByRole("button")).toHaveCount(0);

    await tab(page, "PDCA").click();
    await page.getByRole("button", { name: "生成 PDCA 建议" }).click();
    await expect(notice(page, "PDCA 建议已生成")).toBeVisible();
    await shown_latest(page, token, "pdca");
    await expect(card(page)).toContainText("近 7 天的选题、发布与 A/B 事实");
    await card(page).getByRole("button", { name: "采纳" }).click();
    // The feedback adoption's notice may still be up beside this one.
    await expect(notice(page, "建议已采纳").last()).toBeVisible();
    await expect(state(page)).toHaveText("已采纳");
    expect(generated).toEqual([{ range_days: 7 }, { range_days: 7 }, { range_days: 7 }]);

    await tab(page, "反哺").click();
    await expect(card(page)).toHaveAttribute("data-suggestion-id", latest.id);
    await expect(state(page)).toHaveText("已回退");
  });

  test("a new A/B test, its validation, evaluation and a refused action", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const options = await read_api(token, "/strategy/content-options");
    await open_strategy(page, token);
    const created = sent_to(page, /\/strategy\/ab-tests$/);
    await choose(page, "统计窗口", "近 90 天");
    await tab(page, "A/B").click();
    await page.getByRole("button", { name: "新建 A/B 测试" }).click();
    const dialog = page.getByRole("dialog", { name: "新建 A/B 测试" });
    await expect(dialog).toContainText("最小样本 100；统计窗口跟随页面右上角选择（当前 90 天）。");
    await expect(dialog.getByRole("combobox", { name: "对比指标" })).toHaveText("点击率");
    await expect_no_serious_a11y_violations(page, "the new A/B test dialog");

    await dialog.getByRole("button", { name: "创建" }).click();
    await expect(notice(page, "请填写测试名称并选择两个内容版本")).toBeVisible();
    expect(created).toEqual([]);

    // A with a topic: B offers only the other items of that topic.
    const a = options.find((o: any) => o.content_id === "ct_demo_1_04");
    const same_topic = options.filter((o: any) => o.topic_id === a.topic_id && o.content_id !== a.content_id);
    await dialog.getByRole("textbox", { name: "测试名称" }).fill("  复购标题对比  ");
    await choose(page, "A 版本", `${a.title}（${a.topic_title}）`);
    await dialog.getByRole("combobox", { name: "B 版本" }).click();
    await expect(page.getByRole("option")).toHaveText(same_topic.map((o: any) => `${o.title}（${o.topic_title}）`));
    await expect_no_serious_a11y_violations(page, "the B version choices");
    await page.getByRole("option").first().click();
    await choose(page, "对比指标", "留资率");
    await dialog.getByRole("button", { name: "创建" }).click();
    await expect(notice(page, "A/B 测试已创建")).toBeVisible();
    await expect(dialog).toBeHidden();
    expect(created).toEqual([
      {
        name: "复购标题对比",
        variant_a_content_id: a.content_id,
        variant_b_content_id: same_topic[0].content_id,
        metric: "lead_rate",
        range_days: 90,
        min_sample: 100,
      },
    ]);
    const row = page.locator("[data-slot=ab-table] tbody tr").filter({ hasText: "复购标题对比" });
    await expect(row.getByRole("cell").nth(1)).toHaveText("留资率");
    await no_nan(page);

    // Opened again, the dialog starts empty.
    await page.getByRole("button", { name: "新建 A/B 测试" }).click();
    await expect(dialog.getByRole("textbox", { name: "测试名称" })).toHaveValue("");
    await expect(dialog.getByRole("combobox", { name: "A 版本" })).toHaveText("选择 A 版本内容");
    await dialog.getByRole("button", { name: "取消" }).click();
    await expect(dialog).toBeHidden();

    // Evaluation re-reads the running demo test.
    const running = page.locator("[data-slot=ab-table] tbody tr").filter({ hasText: "标题对比：三种喝法 vs 暖身实测" });
    await running.getByRole("button", { name: "评估" }).click();
    await expect(notice(page, "已重新评估 A/B 测试")).toBeVisible();
    await expect(running.getByRole("cell").nth(5)).toHaveText("观察中");

    // A refusal shows the service's message and changes nothing.
    await page.route("**/strategy/ab-tests/*/evaluate", (route) =>
      route.fulfill({
        status: 409,
        contentType: "application/json",
        body: JSON.stringify({ code: 409, message: "该 A/B 测试已结束，无需重新评估", data: null }),
      }),
    );
    const before = (await page.locator("[data-slot=ab-table] tbody").textContent()) ?? "";
    await running.getByRole("button", { name: "评估" }).click();
    await expect(notice(page, "该 A/B 测试已结束，无需重新评估")).toBeVisible();
    await expect(page.locator("[data-slot=ab-table] tbody")).toHaveText(before);
  });

  test("failed loads show their message: the page's banner and the history dialog's own", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const failure = (message: string) => ({
      status: 500,
      contentType: "application/json",
      body: JSON.stringify({ code: 500, message, data: null }),
    });
    await page.route("**/strategy/suggestions", (route) => route.fulfill(failure("策略服务暂时不可用")));
    await open_strategy(page, token);
    await expect(page.getByRole("alert")).toHaveText("策略服务暂时不可用");
    await expect(page.getByText("暂无权重")).toBeVisible();
    await expect(page.getByText("还没有反哺建议")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "the failed load");
    await tab(page, "A/B").click();
    await expect(page.getByText("还没有 A/B 测试")).toBeVisible();
    await tab(page, "采纳记录").click();
    await expect(page.getByText("暂无建议")).toBeVisible();

    // The history fails inside its dialog only.
    await page.unroute("**/strategy/suggestions");
    await page.route("**/strategy/weights/*/history", (route) => route.fulfill(failure("权重历史暂时不可用")));
    await page.reload();
    await page.getByRole("button", { name: "关闭新建会话" }).click();
    await page.locator("[data-slot=weights-table]").getByRole("button", { name: "历史" }).first().click();
    const dialog = page.getByRole("dialog", { name: "权重历史" });
    await expect(dialog.getByRole("alert")).toHaveText("权重历史暂时不可用");
    await expect(page.locator("main [data-slot=inline-alert]")).toHaveCount(0);
    await expect_no_serious_a11y_violations(page, "the failed history");
  });
});
