// The artifact dialog of the content page against the real service, as the
// administrator. Changes stay for the rest of the run, so this file works only on
// the demo items 2, 10 and 12 (ct_demo_1_nn) and runs its tests in order.
import { expect, test, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, notice, open_app, PHONES, sent_bodies, token_for } from "./helpers";

test.describe.configure({ mode: "serial", timeout: 120_000 });

const item_id = (n: number) => `ct_demo_1_${String(n).padStart(2, "0")}`;
const artifacts = (page: Page) => page.locator("[data-slot=artifact-dialog]");
const blocks = (page: Page) => artifacts(page).locator("[data-slot=snapshot-block]");
const media_rows = (page: Page) => artifacts(page).locator("[data-slot=media-ref]");

type ContentItem = {
  id: string;
  title: string;
  body: string;
  version: number;
  status: string;
  gate_report: { issues: unknown[] } | null;
  media_refs: any[];
};

async function api(token: string, path: string, init: RequestInit = {}) {
  const response = await fetch(`${API_BASE}${path}`, { ...init, headers: { authorization: `Bearer ${token}`, ...init.headers } });
  return (await response.json()) as { code: number; message: string; data: any };
}

async function read_item(token: string, n: number): Promise<ContentItem> {
  const { data } = await api(token, "/content/items");
  return (data as ContentItem[]).find((item) => item.id === item_id(n))!;
}

async function open_artifacts(page: Page, token: string, n: number) {
  await open_app(page, "/content", { token });
  await page.getByRole("button", { name: "关闭新建会话" }).click();
  await page.getByRole("tab", { name: "内容", exact: true }).click();
  await page.locator(`tbody tr[data-content-id="${item_id(n)}"]`).getByRole("button", { name: "查看" }).click();
  await page.locator("[data-slot=content-detail]").getByRole("button", { name: "产物" }).click();
  await expect(artifacts(page)).toBeVisible();
}

const badges = (page: Page) => artifacts(page).locator("[data-slot=artifact-badges]");

test("item 10: editing the title and body makes draft versions; blanks are refused on the page", async ({ page }) => {
  const token = await token_for(PHONES.admin);
  const before = await read_item(token, 10);
  const patches = sent_bodies(page, "PATCH", new RegExp(`/content/items/${item_id(10)}$`));
  await open_artifacts(page, token, 10);

  const dialog = artifacts(page);
  await expect(dialog.getByRole("heading", { name: before.title })).toBeVisible();
  await expect(dialog).toContainText(
    "可编辑标题与正文（已发布不可编辑）；配图可裁剪 / 加文字 / 调亮度对比度或重新生成。 保存后版本递增并回到草稿，需重新门禁与审核",
  );
  for (const text of ["x_twitter", "图文", `v${before.version}`, "AI 生成", "已驳回", "创建："]) await expect(badges(page)).toContainText(text);
  await expect(badges(page)).not.toContainText("审核：");
  // Snapshots newest first; only the current one lacks a rollback.
  await expect(blocks(page)).toHaveCount(before.version);
  await expect(blocks(page).first()).toContainText("当前版本");
  await expect(blocks(page).first().getByRole("button", { name: "回滚到此版本" })).toHaveCount(0);
  await expect(blocks(page).nth(1).getByRole("button", { name: "回滚到此版本" })).toBeVisible();
  await expect(blocks(page).last()).toContainText("v1");
  await expect(blocks(page).last()).toContainText(`content/${item_id(10)}/v1.json`);
  await expect(blocks(page).last()).toContainText("application/json");
  await expect(blocks(page).last()).toContainText(/体积\d+(\.\d)? (B|KB)/);
  const gate = dialog.locator("[data-slot=artifact-gate]");
  await expect(gate).toContainText("未通过");
  await expect(gate.getByRole("row")).toHaveCount(1 + before.gate_report!.issues.length);
  await expect_no_serious_a11y_violations(page, "the artifact dialog");

  // A title of spaces never leaves the page.
  await dialog.getByRole("button", { name: "编辑标题" }).click();
  const title = dialog.getByRole("textbox", { name: "物料标题" });
  await expect(title).toHaveValue(before.title);
  await title.fill("   ");
  await dialog.getByRole("button", { name: "保存", exact: true }).click();
  await expect(notice(page, "内容不能为空")).toBeVisible();
  await expect(title).toBeVisible();
  await expect_no_serious_a11y_violations(page, "editing the title");
  expect(patches).toEqual([]);

  await title.fill("  热柠檬茶冬季上新｜三种喝法  ");
  await dialog.getByRole("button", { name: "保存", exact: true }).click();
  await expect(notice(page, "已保存，需重新门禁与审核")).toBeVisible();
  await expect(title).toBeHidden();
  await expect(dialog.getByRole("heading", { name: "热柠檬茶冬季上新｜三种喝法" })).toBeVisible();
  await expect(badges(page)).toContainText(`v${before.version + 1}`);
  await expect(badges(page)).toContainText("草稿");
  await expect(gate).toContainText("尚未执行门禁");
  await expect(blocks(page)).toHaveCount(before.version + 1);
  await expect(blocks(page).first()).toContainText("manual_edit");
  // The page behind reloaded too.
  await expect(page.locator("[data-slot=content-badges]")).toContainText(`v${before.version + 1}`);

  // The body: blanks refused, then a two-line text kept as typed.
  await dialog.getByRole("button", { name: "编辑正文" }).click();
  const body = dialog.getByRole("textbox", { name: "正文" });
  await expect(body).toHaveAttribute("rows", "12");
  await expect(body).toHaveValue(before.body);
  await body.fill("\n  \n");
  await dialog.getByRole("button", { name: "保存", exact: true }).click();
  await expect(notice(page, "内容不能为空").last()).toBeVisible();
  await body.fill("第二版：热柠檬茶冬季上新。\n到店出示本帖，第二杯半价。");
  await dialog.getByRole("button", { name: "保存", exact: true }).click();
  await expect(body).toBeHidden();
  await expect(dialog.locator("[data-slot=artifact-body]")).toHaveText("第二版：热柠檬茶冬季上新。\n到店出示本帖，第二杯半价。");
  await expect(badges(page)).toContainText(`v${before.version + 2}`);

  expect(patches).toEqual([{ title: "热柠檬茶冬季上新｜三种喝法" }, { body: "第二版：热柠檬茶冬季上新。\n到店出示本帖，第二杯半价。" }]);
  const after = await read_item(token, 10);
  expect([after.title, after.version, after.status]).toEqual(["热柠檬茶冬季上新｜三种喝法", before.version + 2, "draft"]);
});

test("item 10: new pictures are appended, the picker replaces the set, a refused save keeps it open", async ({ page }) => {
  const token = await token_for(PHONES.admin);
  const before = await read_item(token, 10);
  const media = before.media_refs.filter((ref) => !("artifact_id" in ref));
  // The demo's first picture has an asset and a prompt, the second is external.
  expect(media.map((ref) => [ref.type, ref.source, Boolean(ref.asset_id)])).toEqual([
    ["image", media[0].source, true],
    ["image", "external", false],
  ]);
  const first_id: string = media[0].asset_id;
  const patches = sent_bodies(page, "PATCH", new RegExp(`/content/items/${item_id(10)}$`));
  const generations = sent_bodies(page, "POST", /\/media-assets\/generate$/);
  await open_artifacts(page, token, 10);
  const dialog = artifacts(page);

  await expect(dialog.getByRole("columnheader")).toHaveText(["预览", "类型", "来源", "描述", "操作"]);
  await expect(media_rows(page)).toHaveCount(2);
  await expect(media_rows(page).nth(0).getByRole("button", { name: "编辑" })).toBeVisible();
  await expect(media_rows(page).nth(1).getByRole("cell")).toHaveText(["—", "image", "external", "—", "—"]);

  // Regenerating: the form starts from the first picture's prompt and the defaults.
  await dialog.getByRole("button", { name: "重新生成配图" }).click();
  const regenerate = page.locator("[data-slot=regenerate-dialog]");
  await expect(regenerate.getByRole("heading", { name: "重新生成配图" })).toBeVisible();
  const prompt = regenerate.getByRole("textbox", { name: "提示词" });
  await expect(prompt).toHaveValue(media[0].prompt);
  await expect(prompt).toHaveAttribute("placeholder", "画面主体、风格、构图、光线");
  const count = regenerate.getByRole("spinbutton", { name: "数量" });
  await expect(count).toHaveValue("1");
  await expect(regenerate.getByRole("combobox", { name: "清晰度" })).toHaveText("2K");
  await expect(regenerate.getByRole("combobox", { name: "比例" })).toHaveText("1:1 方图");
  await expect_no_serious_a11y_violations(page, "the regenerate dialog");
  await count.fill("9");
  await expect(count).toHaveValue("4");
  await count.fill("2");
  await regenerate.getByRole("combobox", { name: "比例" }).click();
  await page.getByRole("option", { name: "16:9 横图" }).click();
  await prompt.fill("  ");
  await regenerate.getByRole("button", { name: "开始生成" }).click();
  await expect(notice(page, "请填写提示词")).toBeVisible();
  expect(generations).toEqual([]);

  await prompt.fill("热柠檬茶杯特写，暖色窗边光");
  await regenerate.getByRole("button", { name: "开始生成" }).click();
  await expect(regenerate.getByRole("status")).toContainText(/生成中：|生成完成，正在保存…/);
  await expect(notice(page, "配图已生成并保存")).toBeVisible({ timeout: 20_000 });
  await expect(regenerate).toBeHidden();
  await expect(notice(page, "素材已更新，需重新门禁与审核")).toBeVisible();
  expect(generations).toEqual([{ kind: "image", prompt: "热柠檬茶杯特写，暖色窗边光", count: 2, size: "2K", aspect_ratio: "16:9" }]);
  // The external picture had no asset, so it is not sent back; the two new ones follow the first.
  expect(patches).toHaveLength(1);
  const appended: string[] = patches[0].asset_ids;
  expect(appended).toHaveLength(3);
  expect(appended[0]).toBe(first_id);
  await expect(media_rows(page)).toHaveCount(3);
  await expect(media_rows(page).nth(2)).toContainText("热柠檬茶杯特写，暖色窗边光");
  await expect(badges(page)).toContainText(`v${before.version + 1}`);
  const library = await api(token, "/media-assets?kind=image&page_size=100");
  expect(appended.slice(1).every((id) => library.data.items.some((asset: { id: string }) => asset.id === id))).toBe(true);

  // A task that ends without pictures appends nothing and leaves the form for another try.
  await page.route(`${API_BASE}/tasks/*`, async (route) => {
    const response = await route.fetch();
    const body = await response.json();
    body.data = { ...body.data, status: "succeeded", progress: 100, stage: "转存素材", result: { asset_ids: [7, ""] } };
    await route.fulfill({ response, json: body });
  });
  await dialog.getByRole("button", { name: "重新生成配图" }).click();
  await regenerate.getByRole("button", { name: "开始生成" }).click();
  await expect(notice(page, "生成完成但没有返回素材，请重试")).toBeVisible();
  await expect(regenerate.getByRole("button", { name: "开始生成" })).toBeEnabled();
  await page.unroute(`${API_BASE}/tasks/*`);
  await regenerate.getByRole("button", { name: "取消" }).click();
  expect(patches).toHaveLength(1);

  // Editing a picture puts the edited copy in its place.
  await media_rows(page).nth(0).getByRole("button", { name: "编辑" }).click();
  const editor = page.getByRole("dialog", { name: "编辑图片" });
  await expect(editor.getByRole("button", { name: "保存为新素材" })).toBeEnabled();
  await editor.getByRole("button", { name: "保存为新素材" }).click();
  await expect(notice(page, "已保存为新素材")).toBeVisible();
  await expect(editor).toBeHidden();
  await expect(badges(page)).toContainText(`v${before.version + 2}`);
  expect(patches).toHaveLength(2);
  const edited: string = patches[1].asset_ids[0];
  expect(edited).not.toBe(first_id);
  expect(patches[1].asset_ids).toEqual([edited, ...appended.slice(1)]);
  await expect(media_rows(page).nth(0)).toHaveAttribute("data-asset-id", edited);

  // The picker starts from the current list; the order of choice is the new order.
  await dialog.getByRole("button", { name: "选择素材" }).click();
  const picker = page.getByRole("dialog", { name: "选择素材" });
  await expect(picker).toContainText("选中顺序即展示顺序；确认后整组替换当前素材，并重建内容快照（需重新门禁与审核）。");
  await expect(picker.locator("li button[aria-pressed=true]")).toHaveCount(3);
  await expect(picker).toContainText("已选 3 个");
  await expect_no_serious_a11y_violations(page, "choosing media");
  const chosen = (n: number) => picker.locator("li button").filter({ hasText: `已选 ${n}` });
  const first_tile = (await chosen(1).elementHandle())!;
  await first_tile.click(); // [new1, new2]
  await chosen(1).click(); // [new2]
  await first_tile.click(); // [new2, edited]
  await expect(picker).toContainText("已选 2 个");
  await picker.getByRole("button", { name: "确认引用" }).click();
  await expect(picker).toBeHidden();
  await expect(badges(page)).toContainText(`v${before.version + 3}`);
  expect(patches[2]).toEqual({ asset_ids: [appended[2], edited] });
  await expect(media_rows(page)).toHaveCount(2);
  await expect(media_rows(page).nth(0)).toHaveAttribute("data-asset-id", appended[2]);

  // The service refuses a list naming an asset that is gone; the picker stays with its choice.
  const gone = appended[2];
  await dialog.getByRole("button", { name: "选择素材" }).click();
  await expect(picker.locator("li button[aria-pressed=true]")).toHaveCount(2);
  expect((await api(token, `/media-assets/${gone}`, { method: "DELETE" })).code).toBe(0);
  await picker.getByRole("button", { name: "确认引用" }).click();
  await expect(notice(page, `素材不存在：${gone}`)).toBeVisible();
  await expect(picker).toBeVisible();
  await picker.getByRole("button", { name: "取消" }).click();
  expect((await read_item(token, 10)).version).toBe(before.version + 3);
});

test("item 10: replaying v1 and rolling back to it restores its title and body", async ({ page }) => {
  const token = await token_for(PHONES.admin);
  const before = await read_item(token, 10);
  await open_artifacts(page, token, 10);
  const dialog = artifacts(page);
  const v1 = blocks(page).last();

  await v1.getByRole("button", { name: "回放快照" }).click();
  await expect(v1.getByText("哈希一致")).toBeVisible();
  const panel = v1.locator("[data-slot=replay-panel]");
  await expect(panel).toContainText("热柠檬茶冬季上新（初稿）");
  await expect(panel).toContainText("x_twitter / 图文");
  await expect(panel).toContainText(`content/${item_id(10)}/v1.json`);
  await expect(panel.getByRole("region", { name: "快照正文" })).toContainText(/^初稿：/);
  await expect(dialog.locator("[data-slot=replay-panel]")).toHaveCount(1);
  await expect_no_serious_a11y_violations(page, "a replayed snapshot");

  await v1.getByRole("button", { name: "回滚到此版本" }).hover();
  await expect(page.getByRole("tooltip")).toHaveText("按该版本重建新版本（历史快照保留），保存后需重新门禁与审核");
  await v1.getByRole("button", { name: "回滚到此版本" }).click();
  const confirm = page.getByRole("dialog", { name: "回滚到该快照版本" });
  await expect(confirm).toContainText(
    `将以 v1 的标题、正文与素材重建为新版本（当前 v${before.version}），历史快照保留；保存后回到草稿，需重新门禁与审核。`,
  );
  await expect_no_serious_a11y_violations(page, "the rollback confirmation");
  await confirm.getByRole("button", { name: "确认回滚" }).click();
  await expect(notice(page, "已回滚到该版本，需重新门禁与审核")).toBeVisible();
  await expect(confirm).toBeHidden();
  await expect(dialog.getByRole("heading", { name: "热柠檬茶冬季上新（初稿）" })).toBeVisible();
  await expect(dialog.locator("[data-slot=artifact-body]")).toContainText(/^初稿：/);
  await expect(badges(page)).toContainText(`v${before.version + 1}`);
  await expect(blocks(page).first()).toContainText("rollback");
  await expect(blocks(page)).toHaveCount(before.version + 1);

  const after = await read_item(token, 10);
  expect(after.title).toBe("热柠檬茶冬季上新（初稿）");
  expect(after.body.startsWith("初稿：")).toBe(true);
  expect([after.version, after.status]).toEqual([before.version + 1, "draft"]);
});

test("items 12 and 2: a changed snapshot, a lost snapshot and a published item", async ({ page }) => {
  const token = await token_for(PHONES.admin);
  const rollbacks = sent_bodies(page, "POST", /\/rollback$/);

  // Item 12's v2 no longer matches its hash: replay says so and rollback is refused.
  const before12 = await read_item(token, 12);
  await open_artifacts(page, token, 12);
  await expect(blocks(page)).toHaveCount(3);
  const v2 = blocks(page).nth(1);
  await v2.getByRole("button", { name: "回放快照" }).click();
  await expect(v2.getByText("哈希不一致")).toBeVisible();
  await expect(blocks(page).first().getByText(/哈希/)).toHaveCount(0);
  await expect_no_serious_a11y_violations(page, "a snapshot whose hash no longer matches");
  await v2.getByRole("button", { name: "回滚到此版本" }).click();
  const confirm = page.getByRole("dialog", { name: "回滚到该快照版本" });
  await confirm.getByRole("button", { name: "确认回滚" }).click();
  await expect(notice(page, "快照校验失败（哈希不一致），不能回滚")).toBeVisible();
  await expect(confirm).toBeVisible();
  await confirm.getByRole("button", { name: "取消" }).click();
  expect(rollbacks).toHaveLength(1);
  expect((await read_item(token, 12)).version).toBe(before12.version);

  // Its v1 is gone: the replay fails inside the section.
  const v1 = blocks(page).last();
  await v1.getByRole("button", { name: "回放快照" }).click();
  const snapshots = artifacts(page).locator("[data-slot=artifact-snapshots]");
  await expect(snapshots.getByRole("alert")).toHaveText("快照不存在或已被清理");
  await expect(snapshots.locator("[data-slot=replay-panel]")).toHaveCount(0);
  await expect_no_serious_a11y_violations(page, "a snapshot that is gone");
  // A later replay that works replaces the failure.
  await blocks(page).first().getByRole("button", { name: "回放快照" }).click();
  await expect(blocks(page).first().getByText("哈希一致")).toBeVisible();
  await expect(snapshots.getByRole("alert")).toHaveCount(0);

  // A published item is read-only, yet its snapshots replay.
  await page.keyboard.press("Escape");
  await page.locator("[data-slot=content-detail]").getByRole("button", { name: "关闭", exact: true }).last().click();
  await page.locator(`tbody tr[data-content-id="${item_id(2)}"]`).getByRole("button", { name: "查看" }).click();
  await page.locator("[data-slot=content-detail]").getByRole("button", { name: "产物" }).click();
  const dialog = artifacts(page);
  await expect(badges(page)).toContainText("已发布");
  await expect(badges(page)).toContainText("审核：");
  await expect(blocks(page)).toHaveCount(2);
  for (const name of ["编辑标题", "编辑正文", "回滚到此版本", "重新生成配图", "选择素材", "编辑"]) {
    await expect(dialog.getByRole("button", { name, exact: true })).toHaveCount(0);
  }
  await blocks(page).last().getByRole("button", { name: "回放快照" }).click();
  await expect(blocks(page).last().getByText("哈希一致")).toBeVisible();
  await expect_no_serious_a11y_violations(page, "a published item's artifacts");
});
