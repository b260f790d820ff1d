// One chat turn in the real shell, the whole road: the drawer's landing view, a
// streamed reply, a choice answered, a local_executor event that makes the shell
// start the stand-in executor (ai-agent/) against a stand-in browser, the success
// notice; then the session in the history menu, deleted with confirmation. And the
// XSS corpus streamed by the service into the real web view: nothing runs.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { REPO, cleanupAll, makeTempDir, startService } from './lib/harness.mjs';
import { DRAWER, DRAWER_CONVERSATION as CONVERSATION, dialogButton, makeAppProfile, openApp, signInThroughDialog, sendInDrawer as send } from './lib/app.mjs';
import { xss_reply_scripts } from '../../web/e2e/fixtures/xss_reply.mjs';

const ADMIN = '13800000001';
const MENU = 'nav[aria-label="会话历史"]';

let service;
let app;

before(async () => {
  const corpus = JSON.parse(fs.readFileSync(path.join(REPO, 'web/e2e/fixtures/xss_corpus.json'), 'utf8'));
  const scripts = path.join(await makeTempDir('agent-scripts'), 'scripts.json');
  fs.writeFileSync(scripts, JSON.stringify(xss_reply_scripts(corpus, 'XSS语料回答', 'XSS语料选项')));
  service = await startService({ agentScripts: scripts });
  // The real stand-in executor, not the test fixture: it checks the token and the
  // browser's debugging port, prints its steps and exits 0.
  const profile = await makeAppProfile(service, { TALLOW_AI_AGENT_ROOT: path.join(REPO, 'ai-agent') });
  app = await openApp(profile);
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

// The assistant messages kept in the drawer's conversation, by text.
const assistantTexts = (s) =>
  s.execute(`return Array.from(document.querySelectorAll('${CONVERSATION} [data-slot="markdown-content"]')).map((e) => e.textContent);`);

test('a request answered with a choice, then published on this machine, then deleted from the history', async () => {
  const s = app.session;
  await signInThroughDialog(s, service, ADMIN);
  await app.listen(['local-executor-status', 'local-executor-log']);

  // Signing in through the sidebar closed the drawer; "新建会话" opens it on its landing view.
  await s.click('button[aria-label="新建会话"]');
  await s.waitForElement(`${DRAWER} [data-chat-view="landing"]`);
  const request = '把这篇新品文章发布到知乎';
  await send(s, request);
  await s.waitForElement(CONVERSATION);
  const card = await s.waitForElement(`${CONVERSATION} [data-slot="choice-card"]`, { timeoutMs: 20_000 });
  assert.match(await card.text(), /本机发布/);

  // Answering the prompt sends the option's label as the next message.
  await s.click(`//*[@data-slot="choice-card"]//button[contains(normalize-space(.), "本机发布")]`, { using: 'xpath' });
  const statuses = await s.waitFor(async () => {
    const done = (await app.events()).filter((e) => e.event === 'local-executor-status' && e.payload.status !== 'started');
    return done.length ? done : null;
  }, { timeoutMs: 30_000, what: 'the local publish to finish' });
  assert.equal(statuses[0].payload.status, 'succeeded', JSON.stringify(statuses));
  const recordId = statuses[0].payload.record_id;
  assert.ok(recordId, 'the status names the publish record');
  const lines = (await app.events()).filter((e) => e.event === 'local-executor-log' && e.payload.record_id === recordId).map((e) => e.payload.line);
  assert.ok(lines.some((l) => l.includes(`发布记录 ${recordId}`)), `the executor was started for the record:\n${lines.join('\n')}`);
  await s.waitForText('本机发布完成', { timeoutMs: 10_000 });

  // The streamed replies were rendered as markdown and kept once the turns ended.
  await s.waitFor(async () => (await assistantTexts(s)).length >= 1, { what: 'the kept replies' });
  assert.equal((await s.findAll(`${DRAWER} button[aria-label="中断生成"]`)).length, 0, 'no reply is still streaming');

  // The session is in the history menu, titled by the first message, and can be deleted.
  await s.click('button[aria-label="会话历史"]');
  // (WebKit's driver calls the truncated title button hidden, so it is read by script.)
  const shown = await s.waitFor(() => s.execute(`return document.querySelector('${MENU} button[title="${request}"]')?.textContent;`), { what: 'the session in the history menu' });
  assert.equal(shown, `${[...request].slice(0, 7).join('')}...`);
  await s.click(`${MENU} button[aria-label="删除会话 ${request}"]`);
  await s.waitForText(`确认删除会话「${request}」？该操作不可撤销。`);
  await s.click(dialogButton('确认删除'), { using: 'xpath' });
  await s.waitFor(async () => (await s.findAll('[role="dialog"]')).length === 0, { what: 'the dialog to close' });
  await s.waitForElement(`${DRAWER} [data-chat-view="landing"]`);

  const token = (await app.invoke('load_token')).value;
  const list = await (await fetch(`${service.apiBase}/sessions?page=1&page_size=100`, { headers: { authorization: `Bearer ${token}` } })).json();
  assert.ok(!list.data.items.some((item) => item.title === request), 'the service no longer lists the session');
});

test('the XSS corpus streamed into the real web view runs nothing and navigates nowhere', async () => {
  const s = app.session;
  const before = await s.execute('return location.href;');
  await send(s, 'XSS语料回答');
  await s.waitForElement(CONVERSATION);
  // The turn ends with the article preview and its charts in the kept message.
  await s.waitForElement(`${CONVERSATION} iframe[title="公众号排版预览"]`, { timeoutMs: 60_000 });
  await s.waitFor(async () => (await s.findAll(`${DRAWER} button[aria-label="中断生成"]`)).length === 0, { timeoutMs: 60_000, what: 'the reply to end' });
  await send(s, 'XSS语料选项');
  await s.waitForElement(`${CONVERSATION} [data-slot="choice-card"]`, { timeoutMs: 30_000 });
  await s.waitFor(async () => (await s.findAll(`${DRAWER} button[aria-label="中断生成"]`)).length === 0, { timeoutMs: 30_000, what: 'the prompt turn to end' });

  const frames = await s.findAll(`${CONVERSATION} iframe`);
  assert.ok(frames.length >= 1, 'the article preview is shown');
  for (const frame of frames) {
    const sandbox = await s.execute('return arguments[0].getAttribute("sandbox");', frame);
    assert.equal(sandbox, '', 'every preview frame is sandboxed with every restriction');
  }
  // A dialog would have made every script call fail with "unexpected alert open".
  const state = await s.execute('return { xss: window.__xss === undefined ? null : window.__xss, href: location.href, svg: document.querySelectorAll("[data-chat-view] svg[onload], [data-chat-view] [onerror], [data-chat-view] script").length };');
  assert.deepEqual(state, { xss: null, href: before, svg: 0 });
});
