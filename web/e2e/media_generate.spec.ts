// Generation from the media page, as the operator: fields and their limits, the
// dialog's own refusals and the service's, a failing, a cancelled and a successful task.
import { expect, test, type Page, type Request } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, token_for } from "./helpers";

async function open_media(page: Page, token: string): Promise<void> {
  await open_app(page, "/media", { token });
  await expect(page.getByRole("heading", { name: "素材" })).toBeVisible();
  const drawer = page.getByRole("complementary", { name: "会话" });
  if (await drawer.isVisible()) {
    await page.keyboard.press("Escape");
    await expect(drawer).toBeHidden();
  }
}

async function open_generate(page: Page) {
  await page.getByRole("button", { name: "生成", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "生成素材" });
  await expect(dialog).toBeVisible();
  return dialog;
}

function generate_body(request: Request): Record<string, unknown> {
  return JSON.parse(request.postData() ?? "{}");
}

async function api(token: string, path: string, init: RequestInit = {}) {
  const response = await fetch(`${API_BASE}${path}`, { ...init, headers: { authorization: `Bearer ${token}`, "content-type": "application/json" } });
  return (await response.json()) as { code: number; message: string; data: any };
}

test.describe("media generation", () => {
  test("an image: count clamps, the dialog's and the service's refusals, a failing task, then a saved result in the list", async ({ page }) => {
    test.setTimeout(120_000);
    const token = await token_for(PHONES.operator);
    await open_media(page, token);
    const dialog = await open_generate(page);
    await expect(dialog).toContainText("提交后自动轮询进度；完成后保存进素材库。");
    await expect(dialog.getByRole("button", { name: "生成图片" })).toHaveAttribute("aria-pressed", "true");
    await expect(dialog.getByRole("textbox", { name: "提示词" })).toHaveAttribute("placeholder", "画面主体、风格、构图、光线；用参考图时说明要保留与要改变的部分");
    await expect(dialog.getByRole("combobox", { name: "清晰度" })).toHaveText("2K");
    await expect(dialog.getByRole("combobox", { name: "比例" })).toHaveText("1:1 方图");
    await expect_no_serious_a11y_violations(page, "generate dialog, image fields");

    const count = dialog.getByRole("spinbutton", { name: "数量" });
    for (const [typed, stored] of [["9", "4"], ["0", "1"], ["3", "3"]]) {
      await count.fill(typed);
      await expect(count).toHaveValue(stored);
    }

    const submit = dialog.getByRole("button", { name: "开始生成" });
    await submit.click();
    await expect(dialog.getByRole("alert")).toHaveText("请填写提示词");

    const prompt = dialog.getByRole("textbox", { name: "提示词" });
    await prompt.fill("街头暴力冲突的海报");
    await submit.click();
    await expect(dialog.getByRole("alert")).toHaveText("提示词未通过内容安全审核：包含「暴力」，请修改后重试");
    await expect_no_serious_a11y_violations(page, "generate dialog, refused prompt");

    await prompt.fill("测试超时的冬季饮品海报");
    await submit.click();
    await expect(dialog.getByRole("status").filter({ hasText: "生成失败" })).toHaveText("生成失败：上游模型生成超时，请稍后重试");
    await expect(dialog.getByRole("button", { name: "开始生成" })).toBeEnabled();
    await expect(dialog.getByRole("button", { name: "生成图片" })).toBeEnabled();
    await expect_no_serious_a11y_violations(page, "generate dialog, failed task");

    // A reference from the library, kept in the order chosen.
    await dialog.getByRole("button", { name: "选择参考图" }).click();
    const picker = page.getByRole("dialog", { name: "选择参考图" });
    await expect(picker).toContainText("选中顺序即参考顺序，最多 10 张；确认后用于本次生图。");
    const entries = picker.locator("li button");
    await expect(entries.first()).toBeVisible();
    await entries.nth(1).click();
    await entries.nth(0).click();
    await expect_no_serious_a11y_violations(page, "generate dialog, reference picker");
    await picker.getByRole("button", { name: "确认引用" }).click();
    await expect(picker).toBeHidden();
    await expect(dialog.getByRole("button", { name: "已选 2 张" })).toBeVisible();

    await dialog.getByRole("combobox", { name: "比例" }).click();
    await page.getByRole("option", { name: "16:9 横图" }).click();
    await count.fill("2");
    const the_prompt = `冬日热柠檬茶海报，暖色调 ${Date.now()}`;
    await prompt.fill(the_prompt);
    const sent = page.waitForRequest((r) => r.url().endsWith("/media-assets/generate") && r.method() === "POST");
    await submit.click();
    const body = generate_body(await sent);
    expect(body).toMatchObject({ kind: "image", prompt: the_prompt, count: 2, size: "2K", aspect_ratio: "16:9" });
    expect(body.reference_asset_ids).toHaveLength(2);
    await expect(notice(page, "图片已生成并保存")).toBeVisible({ timeout: 20_000 });
    await expect(dialog).toBeHidden();
    const made = page.locator("[data-slot=asset-card]").filter({ hasText: the_prompt });
    await expect(made).toHaveCount(2);
    await expect(made.first()).toContainText("seedream-4.0");
    await expect(made.first()).toContainText("2K · 16:9 · 2 张");

    // Reopening starts from the defaults again.
    await open_generate(page);
    await expect(page.getByRole("textbox", { name: "提示词" })).toHaveValue("");
    await expect(page.getByRole("spinbutton", { name: "数量" })).toHaveValue("1");
    await expect(page.getByRole("button", { name: "选择参考图" })).toBeVisible();
  });

  test("a video: frames pair up and exclude multimodal references, sound by default sends nothing, silent sends false", async ({ page }) => {
    test.setTimeout(60_000);
    const token = await token_for(PHONES.operator);
    await open_media(page, token);
    await page.getByRole("tab", { name: "视频" }).click();
    const dialog = await open_generate(page);
    await expect(dialog.getByRole("button", { name: "生成视频" })).toHaveAttribute("aria-pressed", "true");
    await expect(dialog.getByRole("combobox", { name: "分辨率" })).toHaveText("720P");
    await expect(dialog.getByRole("combobox", { name: "比例" })).toHaveText("16:9 横屏");
    await expect(dialog.getByRole("combobox", { name: "有声" })).toHaveText("默认");
    await expect_no_serious_a11y_violations(page, "generate dialog, video fields");

    const duration = dialog.getByRole("spinbutton", { name: "时长（秒）" });
    await duration.fill("90");
    await expect(duration).toHaveValue("60");
    await duration.fill("8");

    await expect(dialog.getByRole("button", { name: "选择尾帧" })).toBeDisabled();
    const choose_one = async (button: string, title: string, confirm: string) => {
      await dialog.getByRole("button", { name: button }).click();
      const picker = page.getByRole("dialog", { name: title });
      await picker.locator("li button").first().click();
      await picker.getByRole("button", { name: confirm }).click();
      await expect(picker).toBeHidden();
    };
    await choose_one("选择首帧", "选择首帧图片", "确认");
    await choose_one("选择尾帧", "选择尾帧图片", "确认");
    await expect(dialog.getByRole("button", { name: "已选 1 张" })).toHaveCount(2);
    await choose_one("选择参考图", "选择多模态参考图", "确认引用");

    await dialog.getByRole("textbox", { name: "提示词" }).fill("镜头从柠檬茶杯缓慢推近");
    await dialog.getByRole("button", { name: "开始生成" }).click();
    await expect(dialog.getByRole("alert")).toHaveText("首尾帧与多模态参考不可同时使用");

    // Clearing the first frame clears the last one with it.
    await dialog.getByRole("button", { name: "清除" }).first().click();
    await expect(dialog.getByRole("button", { name: "选择首帧" })).toBeVisible();
    await expect(dialog.getByRole("button", { name: "选择尾帧" })).toBeDisabled();

    const sent = page.waitForRequest((r) => r.url().endsWith("/media-assets/generate") && r.method() === "POST");
    await dialog.getByRole("button", { name: "开始生成" }).click();
    const body = generate_body(await sent);
    expect(body).toMatchObject({ kind: "video", resolution: "720p", ratio: "16:9", duration: 8 });
    expect(body.reference_images).toEqual([expect.stringMatching(/^asset:\/\/.+/)]);
    expect(body).not.toHaveProperty("generate_audio");
    expect(body).not.toHaveProperty("first_frame");
    expect(body).not.toHaveProperty("return_last_frame");
    await expect(notice(page, "视频已生成并保存")).toBeVisible({ timeout: 20_000 });
    await expect(page.locator("[data-slot=asset-card]").filter({ hasText: "镜头从柠檬茶杯缓慢推近" }).first()).toContainText("kling-v2.1");

    // Silent, with draft mode: the service's refusal comes back as it is, and nothing is generated.
    await page.route(`${API_BASE}/media-assets/generate`, (route) =>
      route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ code: 400, message: "时长须为 1–60 秒", data: null }) }),
    );
    const again = await open_generate(page);
    await again.getByRole("textbox", { name: "提示词" }).fill("无声样片");
    await again.getByRole("combobox", { name: "有声" }).click();
    await page.getByRole("option", { name: "无声" }).click();
    await again.getByRole("checkbox", { name: "样片模式" }).check();
    const silent = page.waitForRequest((r) => r.url().endsWith("/media-assets/generate"));
    await again.getByRole("button", { name: "开始生成" }).click();
    expect(generate_body(await silent)).toMatchObject({ kind: "video", generate_audio: false, draft: true });
    await expect(again.getByRole("alert")).toHaveText("时长须为 1–60 秒");
  });

  test("a task cancelled while it runs ends the follow with 生成已取消", async ({ page }) => {
    const token = await token_for(PHONES.operator);
    await open_media(page, token);
    // The task is cancelled through the task API once it runs, before the page hears its id.
    await page.route(`${API_BASE}/media-assets/generate`, async (route) => {
      const response = await route.fetch();
      const answer = await response.json();
      const id = encodeURIComponent(answer.data.task_id);
      await expect.poll(async () => (await api(token, `/tasks/${id}`)).data.status, { timeout: 10_000, intervals: [20] }).toBe("running");
      expect((await api(token, `/tasks/${id}/cancel`, { method: "POST" })).code).toBe(0);
      await route.fulfill({ response, json: answer });
    });
    const dialog = await open_generate(page);
    // A video runs longest, so the cancel lands while it generates.
    await dialog.getByRole("button", { name: "生成视频" }).click();
    await dialog.getByRole("textbox", { name: "提示词" }).fill("被取消的短片");
    await dialog.getByRole("button", { name: "开始生成" }).click();
    await expect(dialog.getByRole("status").filter({ hasText: "生成已" })).toHaveText("生成已取消");
    await expect(dialog.getByRole("button", { name: "开始生成" })).toBeEnabled();
    await expect(dialog.getByRole("progressbar")).toBeHidden();
    await expect_no_serious_a11y_violations(page, "generate dialog, cancelled task");
  });
});
