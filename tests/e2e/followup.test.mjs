// Follow-up in the real shell: a lead joined to an enabled sequence from its detail
// dialog has the sequence's first step (no wait) sent at once through the bound X
// account; the enrolment moves on to step 2 with its next run on the service's clock,
// and the message shows in that account's thread with the lead's own X profile.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanupAll, startService } from './lib/harness.mjs';
import { makeAppProfile, openApp, signInThroughDialog } from './lib/app.mjs';
import { Keys } from './lib/webdriver.mjs';

const ADMIN = '13800000001';
// Demo lead 04 of the administrator came in through X; its X profile is Grace Wu.
const LEAD = 'ld_demo_1_04';
const LEAD_NAME = 'Sophie Zhao';
const LEAD_PEER = '1846100010';
const SEQUENCE = '新线索首日问候';
const FIRST_STEP = '你好，感谢关注橙帆！我是你的专属顾问，有任何问题都可以直接私信我。';
const DETAIL = '[role="dialog"] [data-slot="lead-followup"]';
const ROWS = `${DETAIL} [data-slot="enrollments-table"] tbody tr`;
const NOTICES = 'return Array.from(document.querySelectorAll("[data-slot=notice]")).map((n) => n.textContent);';

let service;
let app;
let token;

before(async () => {
  service = await startService();
  app = await openApp(await makeAppProfile(service));
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

async function call(method, route) {
  const res = await fetch(`${service.apiBase}${route}`, { method, headers: { authorization: `Bearer ${token}` } });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, `${method} ${route}: ${res.status} ${envelope.message}`);
  return envelope.data;
}

const textOf = (s, selector) =>
  s.execute('return Array.from(document.querySelectorAll(arguments[0])).map((e) => e.textContent);', selector);

async function closeDrawer(s) {
  const close = await s.findAll('button[aria-label="关闭新建会话"]');
  for (const b of close) if (await b.displayed()) await b.click();
}

test('a lead joined to a sequence from its detail has the first step sent through its X account', async () => {
  const s = app.session;
  await signInThroughDialog(s, service, ADMIN);
  token = (await app.invoke('load_token')).value;
  const before = await call('GET', `/catch/leads/${LEAD}/enrollments`);
  assert.deepEqual(before.map((e) => e.status), ['failed']);

  await s.execute('location.hash = "#/catch"; return true;');
  await s.waitForElement('input[aria-label="关键词"]');
  await closeDrawer(s);
  const keyword = await s.waitForElement('input[aria-label="关键词"]');
  await keyword.sendKeys(LEAD_NAME);
  await keyword.sendKeys(Keys.ENTER);
  await s.click(`//tr[@data-lead-id="${LEAD}"]//button[normalize-space(.)="查看"]`, { using: 'xpath' });
  await s.waitForElement(`${DETAIL} [data-slot="enrollments-table"]`);
  await s.waitFor(async () => (await textOf(s, `${DETAIL} [role="combobox"]`)).join('').includes(SEQUENCE), {
    what: 'the first enabled sequence offered',
  });
  await s.click(`//*[@data-slot="lead-followup"]//button[normalize-space(.)="加入序列"]`, { using: 'xpath' });

  await s.waitFor(async () => (await s.findAll(ROWS)).length === 2, { what: 'the new enrolment in the table' });
  const newest = (await textOf(s, ROWS))[0];
  assert.match(newest, new RegExp(`^${SEQUENCE}进行中第 2 步\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}—$`));
  assert.ok((await s.execute(NOTICES)).some((t) => t.includes('线索已加入序列')));

  // The service agrees: the step ran on joining, and the next one is due 72 hours after it.
  const [enrolment] = await call('GET', `/catch/leads/${LEAD}/enrollments`);
  assert.equal(enrolment.status, 'running');
  assert.equal(enrolment.current_step, 1);
  assert.equal(Date.parse(enrolment.next_run_at) - Date.parse(enrolment.created_at), 72 * 3_600_000);

  // The message is in the bound account's thread with the lead's X profile.
  await s.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); return true;');
  await s.waitFor(async () => (await s.findAll(DETAIL)).length === 0, { what: 'the lead detail to close' });
  await s.click('//button[@role="tab"][normalize-space(.)="私信账号"]', { using: 'xpath' });
  await s.click('//tr[@data-binding="orvane_cn"]//button[normalize-space(.)="私信触达"]', { using: 'xpath' });
  await s.click(`[role="dialog"] [data-slot="recipient"][data-user-id="${LEAD_PEER}"]`);
  await s.waitFor(
    async () => (await textOf(s, '[role="dialog"] [data-slot="message"][data-direction="outbound"]')).some((t) => t.includes(FIRST_STEP)),
    { what: 'the first step in the thread' },
  );
});
