import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, OBJECT_STORE, PHONES, notice, open_app, open_gallery, token_for } from "./helpers";
import { E2E_UPLOAD_PART_SIZE } from "./global_setup";
// @ts-expect-error -- a plain module shared with the full-stack tests
import { make_png, upload_through_api } from "./fixtures/png_files.mjs";


// Bytes of a real picture from the demo library, so thumbnails of uploads decode.
// A small picture of our own: the library's first PNG may be a large edit another spec saved.
function small_png(): Buffer {
  return make_png(48, 32, (x: number, y: number) => [x * 5, y * 7, 120]);
}

// A file on disk keeps its modification time across choices, as a user's file does,
// so choosing it again finds the saved multipart state.
function temp_file(name: string, size: number): string {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-media-"));
  const file = path.join(dir, name);
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) % 256;
  fs.writeFileSync(file, bytes);
  return file;
}

const upload_input = (page: Page) => page.locator('[data-page=media] input[type="file"]');
const upload_button = (page: Page) => page.getByRole("button", { name: /上传素材|准备上传…|上传中 \d+%/ });

function store_puts(page: Page): string[] {
  const seen: string[] = [];
  page.on("request", (request) => {
    if (request.method() === "PUT" && request.url().startsWith(OBJECT_STORE)) seen.push(new URL(request.url()).searchParams.get("part") ?? "whole");
  });
  return seen;
}

async function open_media(page: Page): Promise<void> {
  await open_app(page, "/media", { token: await token_for(PHONES.admin) });
  await expect(page.getByRole("heading", { name: "素材" })).toBeVisible();
  await expect(page.locator("[data-slot=asset-card]").first()).toBeVisible();
  await close_drawer(page);
}

// The chat drawer opens with the window; it covers the right of the page.
async function close_drawer(page: Page): Promise<void> {
  const drawer = page.getByRole("complementary", { name: "会话" });
  if (await drawer.isVisible()) {
    await page.keyboard.press("Escape");
    await expect(drawer).toBeHidden();
  }
}

test.describe("media page", () => {
  test("shows the library by kind, pages it, and audits each tab", async ({ page }) => {
    test.setTimeout(60_000);
    await open_media(page);
    await expect(page.getByRole("tab", { name: "图片" })).toHaveAttribute("aria-selected", "true");
    await expect(page.getByText(/^共 \d+ 个素材$/)).toBeVisible();
    const total = Number((await page.getByText(/^共 \d+ 个素材$/).textContent())!.match(/\d+/)![0]);
    expect(total).toBeGreaterThan(20);
    await expect(page.locator("[data-slot=asset-card]")).toHaveCount(20);
    // Thumbnails arrive as object URLs.
    await expect(page.locator("[data-slot=asset-card] img").first()).toHaveAttribute("src", /^blob:/);
    await expect(page.getByRole("button", { name: "生成", exact: true })).toBeEnabled();
    await expect_no_serious_a11y_violations(page, "media images tab");

    const first_title = await page.locator("[data-slot=asset-card] p").first().textContent();
    await page.getByRole("button", { name: "第 2 页" }).click();
    await expect(page.locator("[data-slot=asset-card]")).toHaveCount(total - 20);
    await expect(page.locator("[data-slot=asset-card] p").first()).not.toHaveText(first_title!);

    await page.getByRole("tab", { name: "视频" }).click();
    await expect(page.getByText("视频", { exact: true }).first()).toBeVisible();
    await expect(page.locator("[data-slot=asset-card]").filter({ hasText: "kling-v2.1" }).first()).toBeVisible();
    await expect_no_serious_a11y_violations(page, "media videos tab");
  });

  test("uploads an image in one PUT, with progress on the button, then shows it first", async ({ page }) => {
    const png = small_png();
    await open_media(page);
    const puts = store_puts(page);
    // Hold the PUT so the button's progress state can be seen.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(`${OBJECT_STORE}/**`, async (route) => {
      await held;
      await route.continue();
    });
    await upload_input(page).setInputFiles({ name: "门店海报.png", mimeType: "image/png", buffer: png });
    await expect(upload_button(page)).toBeDisabled();
    await expect(upload_button(page)).toHaveText(/准备上传…|上传中 \d+%/);
    await expect_no_serious_a11y_violations(page, "media upload in progress");
    release();
    await expect(notice(page, "素材已上传，可在生图时作为参考图")).toBeVisible();
    await expect(upload_button(page)).toHaveText("上传素材");
    expect(puts).toEqual(["whole"]);
    const card = page.locator("[data-slot=asset-card]").first();
    await expect(card).toContainText("上传：门店海报.png");
    await expect(card.getByText("上传", { exact: true })).toBeVisible();
    await expect(card.locator("img")).toHaveAttribute("src", /^blob:/);
  });

  test("uploads a video in parts, one after another, and switches to the videos tab", async ({ page }) => {
    await open_media(page);
    const puts = store_puts(page);
    const size = Math.round(E2E_UPLOAD_PART_SIZE * 3.5);
    await upload_input(page).setInputFiles(temp_file("产品开箱.mp4", size));
    await expect(notice(page, "视频素材已上传")).toBeVisible();
    expect(puts).toEqual(["1", "2", "3", "4"]);
    await expect(page.getByRole("tab", { name: "视频" })).toHaveAttribute("aria-selected", "true");
    await expect(page.locator("[data-slot=asset-card]").first()).toContainText("上传：产品开箱.mp4");
  });

  test("refuses a file of another type before anything is sent", async ({ page }) => {
    await open_media(page);
    const puts = store_puts(page);
    await upload_input(page).setInputFiles({ name: "报价单.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF") });
    await expect(notice(page, "仅支持 jpg / png / webp / avif / heic 图片与 mp4 / mov 视频")).toBeVisible();
    expect(puts).toEqual([]);
  });

  test("shows the service's refusal of a presign as it comes", async ({ page }) => {
    await open_media(page);
    await page.route(`${API_BASE}/media-assets/uploads/presign`, (route) =>
      route.fulfill({ status: 413, contentType: "application/json", body: JSON.stringify({ code: 413, message: "文件过大：单个素材不能超过 2048 MB", data: null }) }),
    );
    await upload_input(page).setInputFiles({ name: "a.png", mimeType: "image/png", buffer: Buffer.from("x") });
    await expect(notice(page, "文件过大：单个素材不能超过 2048 MB")).toBeVisible();
    await expect(upload_button(page)).toBeEnabled();
  });

  test("a forged upload address is refused by the store with 403", async ({ page }) => {
    await open_media(page);
    await page.route(`${API_BASE}/media-assets/uploads/presign`, async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.data.upload_url = body.data.upload_url.replace(/signature=([0-9a-f])/, (_m: string, c: string) => `signature=${c === "0" ? "1" : "0"}`);
      await route.fulfill({ response, json: body });
    });
    await upload_input(page).setInputFiles({ name: "a.png", mimeType: "image/png", buffer: Buffer.from("small") });
    await expect(notice(page, "上传失败（HTTP 403）")).toBeVisible();
  });

  test("a part whose ETag the page cannot read fails with the ETag text", async ({ page }) => {
    await open_media(page);
    await page.route(`${OBJECT_STORE}/**`, async (route) => {
      if (route.request().method() !== "PUT") return route.continue();
      const response = await route.fetch();
      const headers = { ...response.headers() };
      delete headers["access-control-expose-headers"];
      await route.fulfill({ response, headers });
    });
    await upload_input(page).setInputFiles(temp_file("隐藏ETag.mp4", E2E_UPLOAD_PART_SIZE * 2));
    await expect(notice(page, "分片上传未返回 ETag，请确认对象存储已暴露 ETag 跨域头")).toBeVisible();
  });

  test("a network failure in part 3 is resumed from part 3 after a reload", async ({ page }) => {
    await open_media(page);
    const file = temp_file("断点续传.mp4", E2E_UPLOAD_PART_SIZE * 5 - 100);
    await page.route(`${OBJECT_STORE}/**`, (route) =>
      new URL(route.request().url()).searchParams.get("part") === "3" ? route.abort("connectionreset") : route.continue(),
    );
    let puts = store_puts(page);
    await upload_input(page).setInputFiles(file);
    await expect(notice(page, "上传失败，请检查网络后重试")).toBeVisible();
    expect(puts).toEqual(["1", "2", "3"]);
    const saved = await page.evaluate(() => Object.keys(sessionStorage).filter((k) => k.startsWith("media-upload:")));
    expect(saved).toHaveLength(1);
    expect(saved[0]).toContain("断点续传.mp4|");
    expect(saved[0]).toMatch(/\|library$/);

    await page.unrouteAll();
    await page.reload();
    await expect(page.locator("[data-slot=asset-card]").first()).toBeVisible();
    puts = store_puts(page);
    await upload_input(page).setInputFiles(file);
    await expect(notice(page, "视频素材已上传")).toBeVisible();
    expect(puts).toEqual(["3", "4", "5"]);
    expect(await page.evaluate(() => Object.keys(sessionStorage).filter((k) => k.startsWith("media-upload:")))).toEqual([]);
    // The assembled file is the whole file, byte for byte.
    const token = await token_for(PHONES.admin);
    const list = await (await fetch(`${API_BASE}/media-assets?kind=video`, { headers: { authorization: `Bearer ${token}` } })).json();
    const mine = list.data.items.find((a: { params: { filename?: string } }) => a.params.filename === "断点续传.mp4");
    const content = await fetch(`${API_BASE}/media-assets/${mine.id}/content`, { headers: { authorization: `Bearer ${token}` } });
    expect(Buffer.from(await content.arrayBuffer()).equals(fs.readFileSync(file))).toBe(true);
  });

  test("previews, downloads under its kind and id, and deletes through the confirmation", async ({ page }) => {
    await open_media(page);
    await upload_input(page).setInputFiles({ name: "待删除.png", mimeType: "image/png", buffer: small_png() });
    await expect(notice(page, "素材已上传，可在生图时作为参考图")).toBeVisible();
    const card = page.locator("[data-slot=asset-card]").filter({ hasText: "上传：待删除.png" });

    await card.getByRole("button", { name: "预览 图片" }).click();
    const dialog = page.getByRole("dialog", { name: "产物预览" });
    await expect(dialog.getByRole("img", { name: "素材预览" })).toBeVisible();
    await expect(dialog).toContainText("上传：待删除.png");
    await expect_no_serious_a11y_violations(page, "media preview dialog");
    const from_dialog = page.waitForEvent("download");
    await dialog.getByRole("button", { name: "下载" }).click();
    expect((await from_dialog).suggestedFilename()).toMatch(/^image-[0-9a-f]{8}\.png$/);
    await dialog.getByRole("button", { name: "关闭" }).first().click();
    await expect(dialog).toBeHidden();

    const download = page.waitForEvent("download");
    await card.getByRole("button", { name: "下载" }).click();
    expect((await download).suggestedFilename()).toMatch(/^image-[0-9a-f]{8}\.png$/);

    await card.getByRole("button", { name: "删除" }).click();
    const confirm = page.getByRole("dialog", { name: "删除素材" });
    await expect(confirm).toContainText("确定要删除吗？");
    await expect_no_serious_a11y_violations(page, "media delete confirmation");
    await confirm.getByRole("button", { name: "确认删除" }).click();
    await expect(notice(page, "素材已删除")).toBeVisible();
    await expect(confirm).toBeHidden();
    await expect(card).toHaveCount(0);
  });

  test("an empty library shows its empty state", async ({ page }) => {
    // Every demo account has a library, so the service's answer is replaced by an empty page.
    await page.route(`${API_BASE}/media-assets?*`, (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ code: 0, message: "", data: { items: [], total: 0 } }) }),
    );
    await open_app(page, "/media", { token: await token_for(PHONES.operator) });
    await expect(page.getByText("暂无素材")).toBeVisible();
    await expect(page.getByText("点右上角「生成」或「上传素材」开始；会话内生成后点「保存」的产物也会出现在这里")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "media empty state");
  });
});

async function open_media_gallery(page: Page, hash: string): Promise<void> {
  await open_gallery(page, `#media${hash}`, { token: await token_for(PHONES.admin) });
  await expect(page.getByRole("heading", { name: "素材视图" })).toBeVisible();
}

test.describe("shared media views", () => {
  test("the picker numbers the selection in click order and hands it over on confirm", async ({ page }) => {
    test.setTimeout(60_000);
    await open_media_gallery(page, "");
    await page.getByRole("button", { name: "选择多个素材" }).click();
    const picker = page.getByRole("dialog", { name: "选择素材" });
    await expect(picker).toContainText("选中顺序即展示顺序；确认后整组替换当前素材，并重建内容快照（需重新门禁与审核）。");
    const all = picker.locator("li button");
    await expect(all.first()).toBeVisible();
    for (const i of [0, 1, 2]) await all.nth(i).click();
    await expect(picker.getByText("已选 3 个")).toBeVisible();
    await expect(all.nth(2)).toContainText("已选 3");
    await expect_no_serious_a11y_violations(page, "asset picker with a selection");
    await all.nth(0).click();
    await expect(all.nth(1)).toContainText("已选 1");
    await expect(all.nth(2)).toContainText("已选 2");
    await expect(all.nth(0)).not.toContainText("已选");
    // The selection survives paging.
    await picker.getByRole("button", { name: "第 2 页" }).click();
    await expect(picker.getByText("已选 2 个")).toBeVisible();
    await picker.getByRole("button", { name: "第 1 页" }).click();
    await expect(all.nth(1)).toContainText("已选 1");
    await picker.getByRole("button", { name: "确认引用" }).click();
    await expect(picker.getByRole("button", { name: "保存中…" })).toBeDisabled();
    await expect(picker).toBeHidden();
    await expect(page.getByTestId("chosen")).toHaveText(/^已确认：[0-9a-f-]{36},[0-9a-f-]{36}$/);

    // Opening again starts from the preselected ids; single mode keeps one.
    await page.getByRole("button", { name: "选择一个素材" }).click();
    const single = page.getByRole("dialog", { name: "选择素材" });
    await expect(single).toContainText("选择一个素材；确认后立即保存。");
    await expect(single.getByText("已选 2 个")).toBeVisible();
    await single.locator("li button").nth(5).click();
    await expect(single.getByText("已选 1 个")).toBeVisible();
    await single.locator("li button").nth(5).click();
    await expect(single.getByText("已选 0 个")).toBeVisible();
    await single.getByRole("button", { name: "取消" }).click();
    await expect(single).toBeHidden();
  });

  test("reference thumbnails preview, and a result tile saves to the library once", async ({ page }) => {
    const token = await token_for(PHONES.admin);
    const png = small_png();
    const reference = await upload_through_api(API_BASE, token, "参考.png", png, "conversation");
    const results = [await upload_through_api(API_BASE, token, "结果一.png", png, "conversation"), await upload_through_api(API_BASE, token, "结果二.png", png, "conversation")];
    await open_media_gallery(page, `?refs=${reference}&results=${results.join(",")}`);

    await expect(page.getByText("生成结果（鼠标悬浮图片可保存到素材）")).toBeVisible();
    await expect(page.getByRole("button", { name: "预览生成图片" })).toHaveCount(2);
    await expect_no_serious_a11y_violations(page, "chat media widgets");

    await page.getByRole("button", { name: "预览参考图" }).click();
    const ref_dialog = page.getByRole("dialog", { name: "参考图预览" });
    await expect(ref_dialog).toContainText("会话内上传的参考图；要进入公众号正文，请先保存到素材库再配入内容。");
    await expect(ref_dialog.getByRole("img", { name: "素材预览" })).toBeVisible();
    await expect_no_serious_a11y_violations(page, "reference preview dialog");
    await page.keyboard.press("Escape");

    const tile = page.locator("[data-slot=media-result-tile]").first();
    await tile.hover();
    await tile.getByRole("button", { name: "保存到素材" }).click();
    await expect(notice(page, "已保存到素材")).toBeVisible();
    await expect(tile.getByRole("button", { name: "已保存到素材" })).toBeDisabled();

    const library = await (await fetch(`${API_BASE}/media-assets?page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
    const ids = library.data.items.map((a: { id: string }) => a.id);
    expect(ids).toContain(results[0]);
    expect(ids).not.toContain(results[1]);
    expect(ids).not.toContain(reference);

    await page.getByRole("button", { name: "预览生成图片" }).first().click();
    await expect(page.getByRole("dialog", { name: "生成结果预览" })).toContainText("会话内生成的图片；保存到素材库后才会出现在素材列表。");
  });
});
