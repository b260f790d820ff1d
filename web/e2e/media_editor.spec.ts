// The image editor on the media page, as the operator: a crop and a brightness
// change checked pixel by pixel in the saved PNG, a caption with emoji and CJK, and
// a picture too big to edit refused from its header without being decoded.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, token_for } from "./helpers";
// @ts-expect-error -- a plain module shared with the full-stack tests
import { make_flat_png, make_png, read_png, upload_through_api } from "./fixtures/png_files.mjs";

const WORK_WIDTH = 560;
// 1120 wide: f = 2, so every working pixel is two natural ones.
const NATURAL = { width: 1120, height: 840 };
// Each pixel tells where it came from: red counts columns of 5, green rows of 4.
const source_pixel = (x: number, y: number) => [Math.floor(x / 5), Math.floor(y / 4), 100];

async function content_of(token: string, id: string): Promise<Buffer> {
  const response = await fetch(`${API_BASE}/media-assets/${encodeURIComponent(id)}/content`, { headers: { authorization: `Bearer ${token}` } });
  expect(response.status).toBe(200);
  return Buffer.from(await response.arrayBuffer());
}

async function open_editor_for(page: Page, token: string, filename: string) {
  await open_app(page, "/media", { token });
  const drawer = page.getByRole("complementary", { name: "会话" });
  if (await drawer.isVisible()) await page.keyboard.press("Escape");
  const card = page.locator("[data-slot=asset-card]").filter({ hasText: `上传：${filename}` });
  await card.getByRole("button", { name: "编辑" }).click();
  const dialog = page.getByRole("dialog", { name: "编辑图片" });
  await expect(dialog).toBeVisible();
  return dialog;
}

test.describe("image editor", () => {
  test("crops by dragging and brightens: the new asset is the crop at natural size with the filter applied, the original stays", async ({ page }) => {
    test.setTimeout(60_000);
    const token = await token_for(PHONES.operator);
    const filename = `像素-${Date.now()}.png`;
    const original = await upload_through_api(API_BASE, token, filename, make_png(NATURAL.width, NATURAL.height, source_pixel));
    const dialog = await open_editor_for(page, token, filename);
    await expect(dialog).toContainText("拖动选择裁剪区域；可叠加文字并调整亮度 / 对比度。保存后生成一条新素材，原图不变。");
    const canvas = dialog.locator("canvas");
    await expect(canvas).toHaveAttribute("width", "560");
    await expect(canvas).toHaveAttribute("height", "420");
    await expect_no_serious_a11y_violations(page, "image editor, loaded");

    // A slip of 8 pixels is no crop: the whole picture stays selected.
    const box = (await canvas.boundingBox())!;
    const at = (x: number, y: number) => ({ x: box.x + (x * box.width) / WORK_WIDTH, y: box.y + (y * box.height) / 420 });
    const drag = async (from: { x: number; y: number }, to: { x: number; y: number }) => {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
      await page.mouse.move(to.x, to.y);
      await page.mouse.up();
    };
    await drag(at(30, 30), at(38, 200));

    // Dragged from the lower right to the upper left, as a user may.
    const start = at(310, 260);
    const end = at(90, 60);
    await drag(start, end);
    await dialog.getByRole("slider", { name: "亮度" }).fill("0.8");
    await expect(dialog.getByText("亮度 0.80")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "image editor, cropped and darkened");

    const edited = page.waitForResponse((r) => r.url().includes(`/media-assets/${original}/edits`));
    await dialog.getByRole("button", { name: "保存为新素材" }).click();
    const record = (await (await edited).json()).data;
    await expect(notice(page, "已保存为新素材")).toBeVisible();
    await expect(dialog).toBeHidden();
    expect(record).toMatchObject({ kind: "image", provider: "image_edit", mime_type: "image/png" });
    expect(record.params.edited_from).toBe(original);

    // The crop in working pixels, as the page measured the pointer.
    const to_work = (p: { x: number; y: number }) => ({ x: ((p.x - box.x) * WORK_WIDTH) / box.width, y: ((p.y - box.y) * 420) / box.height });
    const [a, b] = [to_work(start), to_work(end)];
    const f = NATURAL.width / WORK_WIDTH;
    const region = {
      x: Math.round(Math.min(a.x, b.x) * f),
      y: Math.round(Math.min(a.y, b.y) * f),
      width: Math.round(Math.abs(a.x - b.x) * f),
      height: Math.round(Math.abs(a.y - b.y) * f),
    };
    const png = read_png(await content_of(token, record.id));
    expect([png.width, png.height]).toEqual([region.width, region.height]);
    for (const [i, j] of [[0, 0], [region.width - 1, 0], [0, region.height - 1], [region.width - 1, region.height - 1], [123, 77], [301, 333]]) {
      const [r, g, bl] = source_pixel(region.x + i, region.y + j);
      const got = png.rgba(i, j);
      const want = [r, g, bl].map((v) => Math.round(v * 0.8));
      for (let c = 0; c < 3; c++) expect(Math.abs(got[c] - want[c]), `pixel (${i}, ${j}) channel ${c}: ${got} vs ${want}`).toBeLessThanOrEqual(2);
      expect(got[3]).toBe(255);
    }

    // The library holds both, and the original's bytes are untouched.
    const original_png = read_png(await content_of(token, original));
    expect([original_png.width, original_png.height]).toEqual([NATURAL.width, NATURAL.height]);
    expect(original_png.rgba(500, 400).slice(0, 3)).toEqual(source_pixel(500, 400));
    const cards = page.locator("[data-slot=asset-card]");
    const edit_card = cards.filter({ hasText: `编辑-${filename}` });
    await expect(edit_card).toHaveCount(1);
    await expect(edit_card.locator("[data-slot=badge]", { hasText: "编辑" })).toBeVisible();
    await expect(cards.filter({ hasText: `上传：${filename}` })).toHaveCount(1);
  });

  test("a caption of CJK and emoji is drawn into the saved picture", async ({ page }) => {
    test.setTimeout(60_000);
    const token = await token_for(PHONES.operator);
    const filename = `标题-${Date.now()}.png`;
    await upload_through_api(API_BASE, token, filename, make_png(400, 300, (x: number, y: number) => [40 + (x % 50), 60 + (y % 50), 90]));
    const dialog = await open_editor_for(page, token, filename);
    await dialog.getByRole("textbox", { name: "文字" }).fill("冬日暖饮🍋☕ 第二杯半价");
    await dialog.getByRole("combobox", { name: "位置" }).click();
    await page.getByRole("option", { name: "顶部" }).click();
    await dialog.getByRole("slider", { name: "字号" }).fill("8");
    await expect(dialog.getByText("字号 8%")).toBeVisible();
    await expect_no_serious_a11y_violations(page, "image editor, caption");
    const edited = page.waitForResponse((r) => r.url().includes("/edits"));
    await dialog.getByRole("button", { name: "保存为新素材" }).click();
    const record = (await (await edited).json()).data;
    expect(record.params.width).toBe(400);
    const png = read_png(await content_of(token, record.id));
    expect([png.width, png.height]).toEqual([400, 300]);
    // The source has no white; the caption's fill is white, centred on y = s = 32 at 8 % of 400.
    const white_in = (y0: number, y1: number) => {
      let n = 0;
      for (let y = y0; y < y1; y++) for (let x = 0; x < 400; x++) if (png.rgba(x, y).slice(0, 3).every((v: number) => v > 235)) n++;
      return n;
    };
    expect(white_in(16, 48)).toBeGreaterThan(200);
    expect(white_in(100, 300)).toBe(0);
  });

  test("a picture too big to edit is refused from its header, before it is decoded", async ({ page }) => {
    test.setTimeout(60_000);
    const token = await token_for(PHONES.operator);
    const filename = `巨幅-${Date.now()}.png`;
    await upload_through_api(API_BASE, token, filename, make_flat_png(10_000, 5_000, [200, 120, 40]));
    // Count every decode the page asks of an image element.
    await page.addInitScript(() => {
      const decode = HTMLImageElement.prototype.decode;
      (window as unknown as { __decodes: number }).__decodes = 0;
      HTMLImageElement.prototype.decode = function (this: HTMLImageElement) {
        (window as unknown as { __decodes: number }).__decodes++;
        return decode.call(this);
      };
    });
    const dialog = await open_editor_for(page, token, filename);
    await expect(dialog.getByRole("alert")).toHaveText("图片过大（10000×5000），无法在本机编辑");
    await expect(dialog.locator("canvas")).toHaveCount(0);
    await expect(dialog.getByRole("button", { name: "保存为新素材" })).toBeDisabled();
    expect(await page.evaluate(() => (window as unknown as { __decodes: number }).__decodes)).toBe(0);
    await expect_no_serious_a11y_violations(page, "image editor, too large");
  });
});
