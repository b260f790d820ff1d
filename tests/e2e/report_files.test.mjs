// Report files in the real shell: the scripted agent's "报告" reply lists two HTML
// reports; saving one goes through the shell's save dialog (answered by the
// ORVANE_TEST_SAVE_PATH override) and writes the service's bytes; a write that
// fails reaches the user with the shell's own text; a cancelled dialog shows
// nothing; opening one hands a ticket address to the system browser (a fixture
// that records it), which shows the report without any token.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { APP_INDEX, cleanupAll, startService } from './lib/harness.mjs';
import { installFakeBrowser, makeAppProfile, openApp, signInThroughDialog } from './lib/app.mjs';
import { Keys } from './lib/webdriver.mjs';

const OPERATOR = '13800000002';
const WEEKLY = '本周内容运营周报.html';
const LEADS = '线索来源明细.html';
const DRAWER = 'aside[aria-label="会话"]';
const CONVERSATION = '[data-chat-view="conversation"]';
const ROW = `${CONVERSATION} [data-slot="artifact-row"]`;
const saveButton = (name) => `${CONVERSATION} button[aria-label="下载 ${name}"]`;
const openButton = (name) => `${CONVERSATION} button[aria-label="在浏览器中打开 ${name}"]`;
const NOTICES = 'return Array.from(document.querySelectorAll("[data-slot=notice]")).map((n) => n.textContent);';

let service;
let profile;
let app;
let openedUrls;
let reportPath;
let token;
let sessionId;
let artifactIds;

before(async () => {
  service = await startService();
  profile = await makeAppProfile(service);
  openedUrls = installFakeBrowser(profile);
  reportPath = path.join(profile.dirs.downloads, '周报 副本.html');
  app = await openApp(profile, { ORVANE_TEST_SAVE_PATH: reportPath });
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

async function api(pathname, init = {}) {
  return fetch(`${service.apiBase}${pathname}`, { ...init, headers: { authorization: `Bearer ${token}`, ...init.headers } });
}

async function serviceContent(name) {
  const res = await api(`/report-artifacts/${encodeURIComponent(artifactIds[name])}/content?inline=true`, { headers: { accept: 'text/html' } });
  assert.equal(res.status, 200);
  return Buffer.from(await res.arrayBuffer());
}

// A row's buttons are disabled while its action runs; enabled again, it has ended.
async function waitForRowIdle(s, name) {
  await s.waitFor(async () => (await s.find(saveButton(name))).enabled(), { what: `the row of ${name} to be idle` });
}

test('a report from a reply is saved through the shell with the service\'s bytes', async () => {
  const s = app.session;
  await signInThroughDialog(s, service, OPERATOR);
  token = (await app.invoke('load_token')).value;
  await s.click('button[aria-label="新建会话"]');
  const field = await s.waitForElement(`${DRAWER} textarea[aria-label="输入消息"]`);
  await field.sendKeys('报告：出一份本周的内容运营周报');
  await field.sendKeys(Keys.ENTER);
  await s.waitFor(async () => (await s.findAll(ROW)).length === 2, { timeoutMs: 30_000, what: 'two report rows under the reply' });

  const sessions = await (await api('/sessions?page=1&page_size=100')).json();
  sessionId = sessions.data.items[0].id;
  const history = (await (await api(`/sessions/${encodeURIComponent(sessionId)}/messages`)).json()).data;
  const messages = Array.isArray(history) ? history : history.items;
  artifactIds = {};
  for (const call of messages.at(-1).tool_calls) for (const a of call.artifacts ?? []) artifactIds[a.file_name] = a.artifact_id;
  assert.deepEqual(Object.keys(artifactIds).sort(), [LEADS, WEEKLY].sort());

  await s.click(saveButton(WEEKLY));
  await s.waitFor(() => fs.existsSync(reportPath), { what: 'the report file to be written' });
  await waitForRowIdle(s, WEEKLY);
  assert.ok(fs.readFileSync(reportPath).equals(await serviceContent(WEEKLY)), 'the file holds the service\'s bytes');
  assert.deepEqual(await s.execute(NOTICES), [], 'a saved file needs no notice');
});

test('a write that fails shows the shell\'s text behind "保存文件失败："', async () => {
  const s = app.session;
  fs.rmSync(reportPath);
  fs.mkdirSync(reportPath);
  try {
    await s.click(saveButton(LEADS));
    const shown = await s.waitFor(async () => (await s.execute(NOTICES)).find((t) => t.includes('保存文件失败：')), { what: 'the save failure notice' });
    assert.match(shown, /保存文件失败：写入文件失败：.+/);
    assert.ok(fs.statSync(reportPath).isDirectory(), 'the folder is left alone');
  } finally {
    fs.rmSync(reportPath, { recursive: true, force: true });
  }
});

test('open hands the system browser a ticket address that shows the report without a token', async () => {
  const s = app.session;
  await s.click(openButton(WEEKLY));
  const [url] = await s.waitFor(() => openedUrls().length > 0 && openedUrls(), { what: 'the system browser to be asked to open the address' });
  assert.ok(url.startsWith(`${service.apiBase}/report-artifacts/`), url);
  const res = await fetch(url);
  assert.equal(res.status, 200);
  assert.ok(Buffer.from(await res.arrayBuffer()).equals(await serviceContent(WEEKLY)), 'the ticket address shows the same report');
});

test('a cancelled save dialog shows nothing and writes nothing; the history keeps the reports', async () => {
  await app.close();
  app = await openApp(profile, { ORVANE_TEST_SAVE_PATH: '::cancel' });
  const s = app.session;
  await s.navigate(`${APP_INDEX}#/chat/${encodeURIComponent(sessionId)}`);
  await app.waitForPage();
  await s.waitFor(async () => (await s.findAll(ROW)).length === 2, { timeoutMs: 20_000, what: 'the reports listed in the history' });
  const before = fs.readdirSync(profile.dirs.downloads);
  // Record what the shell answers the page's save, to know when the action is over.
  await s.execute(`const ipc = window.__ORVANE_IPC__, invoke = ipc.invoke.bind(ipc);
    window.__saves = [];
    ipc.invoke = (cmd, args) => {
      const answer = invoke(cmd, args);
      if (cmd === 'save_report_file') answer.then((value) => window.__saves.push({ value }), (error) => window.__saves.push({ error: String(error) }));
      return answer;
    };`);
  await s.click(saveButton(WEEKLY));
  const [answer] = await s.waitFor(() => s.execute('return window.__saves.length ? window.__saves : null;'), { what: 'the shell to answer the save' });
  assert.deepEqual(answer, { value: null }, 'the dialog was cancelled');
  await waitForRowIdle(s, WEEKLY);
  assert.deepEqual(await s.execute(NOTICES), []);
  assert.deepEqual(fs.readdirSync(profile.dirs.downloads), before);
});
