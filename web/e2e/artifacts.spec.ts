// Report files under a reply, against the real service's scripted agent ("报告"):
// opened through a ticket address in the browser, saved through the shell's save
// dialog (the stand-in records it) or, outside the shell, as a download.
import fs from "node:fs";
import { expect, test, type Locator, type Page } from "@playwright/test";
import { expect_no_serious_a11y_violations } from "./a11y";
import { API_BASE, PHONES, notice, open_app, open_gallery, token_for } from "./helpers";

test.describe.configure({ timeout: 60_000 });

const WEEKLY = "本周内容运营周报.html";
const LEADS = "线索来源明细.html";
const GONE = "报告文件不存在或已被删除";

const drawer = (page: Page) => page.locator('aside[aria-label="会话"]');
const conversation = (page: Page) => drawer(page).locator("[data-chat-view=conversation]");
const artifact_list = (scope: Locator) => scope.locator("[data-slot=artifact-list]");
const row = (scope: Locator, name: string) => scope.locator("[data-slot=artifact-row]").filter({ hasText: name });
const open_button = (scope: Locator, name: string) => scope.getByRole("button", { name: `在浏览器中打开 ${name}` });
const save_button = (scope: Locator, name: string) => scope.getByRole("button", { name: `下载 ${name}` });

type ShellCall = { cmd: string; args: Record<string, unknown> };
const shell_calls = (page: Page, cmd: string) =>
  page.evaluate((name) => (window as any).__ORVANE_FAKE__.calls.filter((c: ShellCall) => c.cmd === name).map((c: ShellCall) => c.args), cmd);

/** After the token has been read, the page behaves as in an ordinary browser. */
const leave_shell = (page: Page) => page.evaluate(() => ((window as any).__ORVANE_SHELL__ = false));

async function content_of(token: string, artifact_id: string): Promise<Buffer> {
  const answer = await fetch(`${API_BASE}/report-artifacts/${encodeURIComponent(artifact_id)}/content?inline=true`, {
    headers: { authorization: `Bearer ${token}`, accept: "text/html" },
  });
  expect(answer.status).toBe(200);
  return Buffer.from(await answer.arrayBuffer());
}

/** The artifacts of the newest assistant message of the user's newest session. */
async function reply_artifacts(token: string): Promise<Record<string, string>> {
  const headers = { authorization: `Bearer ${token}` };
  const sessions = await (await fetch(`${API_BASE}/sessions?page=1&page_size=100`, { headers })).json();
  const session_id = sessions.data.items[0].id;
  const messages = await (await fetch(`${API_BASE}/sessions/${session_id}/messages?page=1&page_size=100`, { headers })).json();
  const items: any[] = Array.isArray(messages.data) ? messages.data : messages.data.items;
  const reply = items.filter((m) => m.role === "assistant").at(-1);
  const ids: Record<string, string> = {};
  for (const call of reply.tool_calls) for (const a of call.artifacts ?? []) ids[a.file_name] = a.artifact_id;
  return ids;
}

async function ask_for_report(page: Page, token: string): Promise<Locator> {
  // The drawer opens on its landing view on every start.
  await open_app(page, "/dashboard", { token });
  const field = drawer(page).getByRole("textbox", { name: "输入消息" });
  await field.fill("报告：出一份本周的内容运营周报");
  await field.press("Enter");
  const list = artifact_list(conversation(page));
  await expect(list.locator("[data-slot=artifact-row]")).toHaveCount(2);
  return list;
}

test("a report reply: list, save through the shell, its failure, busy rows", async ({ page }) => {
  const token = await token_for(PHONES.operator);
  const list = await ask_for_report(page, token);
  await expect(list).toContainText("产物");
  await expect(list).toContainText("2 项文件变更");
  await expect(list.locator("[data-slot=artifact-row]")).toContainText([WEEKLY, LEADS]);
  await expect(row(list, WEEKLY)).toContainText(/新建\d+\.\d KB · \d\d\/\d\d \d\d:\d\d · Orvane/);
  await expect_no_serious_a11y_violations(page, "report artifacts under a reply");

  const ids = await reply_artifacts(token);
  await save_button(list, WEEKLY).click();
  await expect.poll(() => shell_calls(page, "save_report_file")).toHaveLength(1);
  const [saved] = await shell_calls(page, "save_report_file");
  expect(saved.fileName).toBe(WEEKLY);
  expect(Buffer.from(saved.content as string, "utf8").equals(await content_of(token, ids[WEEKLY]))).toBe(true);
  await expect(page.locator("[data-slot=notice]")).toHaveCount(0);

  // The shell's own text reaches the user behind the page's prefix.
  await page.evaluate(() => (window as any).__ORVANE_FAKE__.fail("save_report_file", "写入文件失败：权限不足"));
  await save_button(list, LEADS).click();
  await expect(notice(page, "保存文件失败：写入文件失败：权限不足")).toBeVisible();
  await expect_no_serious_a11y_violations(page, "report artifacts, save failed");

  // While one row waits for the service, only its own buttons are disabled.
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route("**/open-ticket", async (route) => {
    await held;
    await route.continue();
  });
  await open_button(list, WEEKLY).click();
  await expect(open_button(list, WEEKLY)).toBeDisabled();
  await expect(save_button(list, WEEKLY)).toBeDisabled();
  await expect(open_button(list, LEADS)).toBeEnabled();
  await expect(save_button(list, LEADS)).toBeEnabled();
  await expect_no_serious_a11y_violations(page, "report artifacts, one row busy");
  release();
  await expect(open_button(list, WEEKLY)).toBeEnabled();
  const [opened] = await shell_calls(page, "opener|open_url");
  expect(opened.url).toMatch(new RegExp(`^${API_BASE.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}/report-artifacts/[^?]+/view\\?ticket=`));
});

test("outside the shell: open shows the report in a popup without a token, save downloads it", async ({ page }) => {
  const token = await token_for(PHONES.operator);
  const list = await ask_for_report(page, token);
  const ids = await reply_artifacts(token);
  await leave_shell(page);

  const popup_opened = page.waitForEvent("popup");
  await open_button(list, WEEKLY).click();
  const popup = await popup_opened;
  await popup.waitForLoadState();
  expect(popup.url()).toMatch(/\/report-artifacts\/[^/]+\/view\?ticket=/);
  await expect(popup.locator("body")).toContainText("本周内容运营周报");
  expect(await popup.evaluate(() => window.opener)).toBeNull();
  await popup.close();

  const download_started = page.waitForEvent("download");
  await save_button(list, LEADS).click();
  const download = await download_started;
  expect(download.suggestedFilename()).toBe(LEADS);
  const bytes = fs.readFileSync((await download.path())!);
  expect(bytes.equals(await content_of(token, ids[LEADS]))).toBe(true);
  expect(await shell_calls(page, "save_report_file")).toEqual([]);
});

test("the list under a kept message: one row per report, long names cut, missing size and time", async ({ page }) => {
  await open_gallery(page, "#conversation?state=artifacts");
  const list = artifact_list(page.locator("[data-message-id=a-a1]"));
  const rows = list.locator("[data-slot=artifact-row]");
  // Two report calls both name the weekly report: it is listed once, where it came first.
  await expect(rows).toHaveCount(3);
  await expect(list).toContainText("3 项文件变更");
  await expect(rows.nth(0)).toContainText(`${WEEKLY}新建18.4 KB · 12/15 09:05 · Orvane`);
  await expect(rows.nth(1)).toContainText(`${LEADS}新建2.3 MB · 12/15 09:06 · Orvane`);
  await expect(rows.nth(2)).toContainText("— · — · Orvane");
  const name = rows.nth(2).locator("span[title]");
  const [shown, full] = await name.evaluate((el) => [el.clientWidth, el.scrollWidth]);
  expect(full).toBeGreaterThan(shown);
  expect(await name.evaluate((el) => el.getBoundingClientRect().height)).toBeLessThan(24);
  await expect_no_serious_a11y_violations(page, "report artifacts in the gallery");
});

test("a report that no longer exists: open and save show the service's message", async ({ page }) => {
  const token = await token_for(PHONES.operator);
  const sessions = await (await fetch(`${API_BASE}/sessions?page=1&page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
  const seeded = sessions.data.items.find((s: { title: string }) => s.title === "本周运营周报");
  await open_app(page, `/chat/${seeded.id}`, { token });
  const list = artifact_list(page.locator("main [data-chat-view=conversation]"));
  await expect(list.locator("[data-slot=artifact-row]")).toHaveCount(2);
  const close = page.getByRole("button", { name: "关闭新建会话" });
  if (await close.isVisible()) await close.click();
  await open_button(list, LEADS).click();
  await expect(notice(page, GONE)).toHaveCount(1);
  await expect(open_button(list, LEADS)).toBeEnabled();
  await save_button(list, LEADS).click();
  await expect(notice(page, GONE)).toHaveCount(2);
  expect(await shell_calls(page, "save_report_file")).toEqual([]);
  expect(await shell_calls(page, "opener|open_url")).toEqual([]);
  await expect_no_serious_a11y_violations(page, "report artifacts, one no longer there");
});
