// Publishing in the real shell: an approved content item published from the chat by
// the real stand-in executor (ai-agent/) against a stand-in browser, closing the loop
// through the service, so the records tab shows it published and reads its metrics
// back; a platform publication the platform refuses shows the platform's reason; a
// scheduled one is published when the service's clock reaches its time.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { REPO, cleanupAll, startService } from './lib/harness.mjs';
import { DRAWER, DRAWER_CONVERSATION as CONVERSATION, makeAppProfile, openApp, sendInDrawer as send, signInThroughDialog, waitForPublish } from './lib/app.mjs';

const ADMIN = '13800000001';
// Demo content item 8 of the administrator: a Zhihu copy in review whose gate passed.
const IN_REVIEW_ZHIHU = 'ct_demo_1_08';
// Item 12: approved, and the platform refuses it for its wording.
const REFUSED_GZH = 'ct_demo_1_12';
const REFUSAL = '内容含有绝对化用语「全网最低价」，违反《广告法》第九条，平台拒绝发布';
// Item 9: a WeChat copy in review that needs the factual confirmation to be approved.
const TO_SCHEDULE_GZH = 'ct_demo_1_09';
const MINUTE = 60_000;

let service;
let app;
let token;

before(async () => {
  service = await startService();
  const profile = await makeAppProfile(service, { TALLOW_AI_AGENT_ROOT: path.join(REPO, 'ai-agent') });
  app = await openApp(profile);
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

async function call(method, route, body) {
  const res = await fetch(`${service.apiBase}${route}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, `${method} ${route}: ${res.status} ${envelope.message}`);
  return envelope.data;
}

test('an approved item published from the chat by the local executor reads back published', async () => {
  const s = app.session;
  await signInThroughDialog(s, service, ADMIN);
  token = (await app.invoke('load_token')).value;
  await app.listen(['local-executor-status', 'local-executor-log']);

  const reviewed = await call('POST', `/content/items/${IN_REVIEW_ZHIHU}/review`, { action: 'approve' });
  assert.equal(reviewed.status, 'approved');

  await s.click('button[aria-label="新建会话"]');
  await s.waitForElement(`${DRAWER} [data-chat-view="landing"]`);
  await send(s, '把它发布到知乎');
  await s.waitForElement(CONVERSATION);
  await s.waitForElement(`${CONVERSATION} [data-slot="choice-card"]`, { timeoutMs: 20_000 });
  await s.click(`//*[@data-slot="choice-card"]//button[contains(normalize-space(.), "本机发布")]`, { using: 'xpath' });

  const started = await s.waitFor(async () => (await app.events()).find((e) => e.event === 'local-executor-status'),
    { timeoutMs: 20_000, what: 'the local publish to start' });
  const recordId = started.payload.record_id;
  const events = await waitForPublish(app, recordId);
  const lines = events.filter((e) => e.event === 'local-executor-log').map((e) => `${e.payload.stream}: ${e.payload.line}`);
  const final = events.find((e) => e.event === 'local-executor-status' && e.payload.status !== 'started');
  assert.equal(final.payload.status, 'succeeded', `${JSON.stringify(final.payload)}\n${lines.join('\n')}`);
  assert.ok(lines.some((l) => l.includes('填写标题')), `the executor printed its steps:\n${lines.join('\n')}`);
  assert.ok(!lines.some((l) => l.includes(token)), 'the token never reaches the output');
  await s.waitForText('本机发布完成', { timeoutMs: 10_000 });

  // The executor's receipt went through the service: the record of the approved item
  // is published with its post id, and the item with it.
  const { record, content } = await call('GET', `/content/publish-records/${encodeURIComponent(recordId)}`);
  assert.equal(content.id, IN_REVIEW_ZHIHU);
  assert.equal(record.status, 'published');
  assert.match(record.platform_post_id, /^p\/\d+$/);
  assert.equal(record.publish_url, `https://zhuanlan.zhihu.com/${record.platform_post_id}`);
  const items = await call('GET', '/content/items');
  assert.equal(items.find((i) => i.id === IN_REVIEW_ZHIHU)?.status, 'published');

  // The records tab shows it published under its source, and reads its metrics back.
  await openRecord(s, recordId);
  const cells = await rowText(s, recordId);
  assert.match(cells, /已发布/);
  assert.match(cells, /本机执行器/);
  assert.ok(cells.includes(record.platform_post_id), cells);
  assert.match(cells, /未回读/);
  await clickInRow(s, recordId, '回读');
  await s.waitForText('平台数据已回读');
  await s.waitFor(async () => /曝光 [\d,]+ · 点赞 [\d,]+/.test(await rowText(s, recordId)), { what: 'the metrics in the row' });
});

// The content page's records tab, freshly loaded, and the row of one record.
async function openRecord(s, recordId) {
  await s.execute('location.hash = "#/"; return true;');
  await s.execute('location.hash = "#/content"; return true;');
  await s.click('//*[@role="tab"][normalize-space(.)="发布记录"]', { using: 'xpath', timeoutMs: 20_000 });
  return s.waitForElement(`tr[data-record-id="${recordId}"]`, { timeoutMs: 15_000 });
}

const rowText = (s, recordId) => s.execute(`return document.querySelector('tr[data-record-id="${recordId}"]')?.textContent ?? '';`);

const clickInRow = (s, recordId, label) =>
  s.click(`//tr[@data-record-id="${recordId}"]//button[normalize-space(.)="${label}"]`, { using: 'xpath' });

async function activeAccount(platform) {
  const data = await call('GET', '/accounts');
  const accounts = Array.isArray(data) ? data : data.items;
  const account = accounts.find((a) => a.platform_code === platform && a.status === 'active');
  assert.ok(account, `an active ${platform} account in ${JSON.stringify(accounts)}`);
  return account;
}

// The service's own time: the creation time of a new chat session.
const serviceClock = async () => Date.parse((await call('POST', '/sessions', { title: '排期时钟' })).created_at);

async function recordOf(contentId, predicate) {
  const records = await call('GET', '/content/publish-records');
  return records.find((r) => r.content_id === contentId && predicate(r)) ?? null;
}

test('a platform publication the platform refuses shows its reason in the records tab', async () => {
  const s = app.session;
  const account = await activeAccount('gzh');
  const result = await call('POST', `/content/items/${REFUSED_GZH}/publish`, { mode: 'platform', account_id: account.id });
  assert.equal(result.mode, 'queued');
  const failed = await s.waitFor(() => recordOf(REFUSED_GZH, (r) => r.status === 'failed' && r.id === result.record?.id),
    { timeoutMs: 20_000, what: 'the refused record to fail' });
  assert.equal(failed.last_error, REFUSAL);

  await openRecord(s, failed.id);
  assert.match(await rowText(s, failed.id), /失败/);
  // The status badge explains itself on focus with the platform's reason. The tab may still re-render the
  // row after a reload, which drops the focus, so it is given again until the reason shows.
  const focusBadge = `const badge = [...document.querySelectorAll('tr[data-record-id="${failed.id}"] [tabindex="0"]')]
    .find((e) => e.textContent.trim() === '失败');
    if (badge && document.activeElement !== badge) badge.focus();
    return !!badge && document.body.innerText.includes(${JSON.stringify(REFUSAL)});`;
  await s.waitFor(() => s.execute(focusBadge), { timeoutMs: 15_000, what: 'the failed badge to show the platform reason on focus' });
});

test('a scheduled platform publication is published when the service clock reaches its time', async () => {
  const s = app.session;
  const account = await activeAccount('gzh');
  await call('POST', `/content/items/${TO_SCHEDULE_GZH}/review`, { action: 'approve', manual_confirmed: true });
  // The service's clock runs faster than ours: the time is set from its own reading.
  const serviceNow = await serviceClock();
  const at = new Date(serviceNow + 10 * MINUTE).toISOString();
  const result = await call('POST', `/content/items/${TO_SCHEDULE_GZH}/publish`, { mode: 'platform', account_id: account.id, scheduled_at: at });
  const id = result.record?.id;
  assert.ok(id, JSON.stringify(result));
  const planned = await recordOf(TO_SCHEDULE_GZH, (r) => r.id === id);
  assert.equal(planned.status, 'queued', 'not before its time');
  assert.equal(Date.parse(planned.scheduled_at), Date.parse(at));

  await openRecord(s, id);
  assert.match(await rowText(s, id), /排队中/);
  assert.match(await rowText(s, id), /计划/);
  await s.waitFor(() => recordOf(TO_SCHEDULE_GZH, (r) => r.id === id && r.status === 'published'),
    { timeoutMs: 60_000, what: 'the scheduled record to be published' });
  // Read after the record was seen published: the service's clock had reached the time.
  const seenAt = await serviceClock();
  assert.ok(seenAt >= Date.parse(at), `published by ${new Date(seenAt).toISOString()}, before its time ${at}`);
  await openRecord(s, id);
  assert.match(await rowText(s, id), /已发布/);
});
