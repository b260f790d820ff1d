// A reply that needs the user's confirmation, in the real shell: it waits with the
// card shown and the stream open, goes on after "允许一次" and stops after "拒绝".

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanupAll, startService } from './lib/harness.mjs';
import { DRAWER, DRAWER_CONVERSATION as CONVERSATION, makeAppProfile, openApp, signInThroughDialog, sendInDrawer as send } from './lib/app.mjs';

const OPERATOR = '13800000002';
const CARD = `${CONVERSATION} [data-slot="tool-confirm-card"]`;
const STOP = `${DRAWER} button[aria-label="中断生成"]`;
const cardButton = (label) => `//aside[@aria-label="会话"]//*[@data-slot="tool-confirm-card"]//button[normalize-space(.)="${label}"]`;

let service;
let app;

before(async () => {
  // A slower clock than usual: the service treats an unanswered confirmation as
  // refused after ten minutes of its time, which must outlast the driver's steps.
  service = await startService({ timeScale: 4 });
  app = await openApp(await makeAppProfile(service));
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

/** The kept assistant messages: their answer text and whether they called a tool. */
const keptReplies = (s) =>
  s.execute(`return Array.from(document.querySelectorAll('${CONVERSATION} [data-slot="message"][data-role="assistant"]')).map((m) => ({
    text: m.querySelector('[data-slot="markdown-content"]')?.textContent ?? '',
    tools: m.querySelectorAll('[data-slot="tool-call-summary"]').length,
  }));`);

/** Waits for the card of a reply that is waiting, and checks that it is really waiting. */
async function waitingCard(s, kept) {
  const card = await s.waitForElement(CARD, { timeoutMs: 20_000 });
  assert.match(await card.text(), /请求执行 mcp__tallow__send_direct_message/);
  assert.match(await card.text(), /将以你的 X 账号向 3 位线索发送私信，发出后无法撤回/);
  const live = await s.execute(`return {
    stop: document.querySelectorAll('${STOP}').length,
    kept: document.querySelectorAll('${CONVERSATION} [data-slot="message"][data-role="assistant"]').length,
    stage: document.querySelector('${DRAWER} [data-slot="stage-indicator"]')?.getAttribute('data-stage') ?? null,
  };`);
  assert.deepEqual(live, { stop: 1, kept, stage: 'confirm' }, 'the reply waits: stream open, no answer kept yet');
  return card;
}

async function waitForTurnEnd(s) {
  await s.waitFor(async () => (await s.findAll(STOP)).length === 0, { timeoutMs: 20_000, what: 'the reply to end' });
}

test('a confirmation allowed once lets the reply go on; a refused one stops it', async () => {
  const s = app.session;
  await signInThroughDialog(s, service, OPERATOR);
  await s.click('button[aria-label="新建会话"]');
  await s.waitForElement(`${DRAWER} [data-chat-view="landing"]`);

  await send(s, '确认后给这 3 位线索发私信');
  await s.waitForElement(CONVERSATION);
  await waitingCard(s, 0);
  await s.click(cardButton('允许一次'), { using: 'xpath' });
  await s.waitForText('已向 3 位线索发送私信。', { timeoutMs: 20_000 });
  await waitForTurnEnd(s);
  assert.equal((await s.findAll(CARD)).length, 0, 'the card is gone once decided');
  const [allowed] = await keptReplies(s);
  assert.match(allowed.text, /已向 3 位线索发送私信。/);
  assert.equal(allowed.tools, 1, 'the allowed reply ran its tool');

  // Not remembered: the next request asks again, and this time it is refused.
  await send(s, '再确认发一轮私信');
  await waitingCard(s, 1);
  await s.click(cardButton('拒绝'), { using: 'xpath' });
  await s.waitForText('好的，这次不发送私信，没有执行任何操作。', { timeoutMs: 20_000 });
  await waitForTurnEnd(s);
  const replies = await keptReplies(s);
  assert.equal(replies.length, 2);
  assert.equal(replies[1].tools, 0, 'the refused reply ran no tool');
  assert.equal((await s.findAll(CARD)).length, 0);
});
