// Refund review in the real shell: the finance user approves a customer's pending
// refund application; the list shows it with the channel, and the applicant's own
// next reads (the approval form, the notice) show the decision.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { appPerFile, dialogButton, signInThroughDialog, SIDEBAR } from './lib/app.mjs';

const FINANCE = '13800000003';

const run = appPerFile();

async function call(token, method, path, body) {
  const res = await fetch(`${run.service.apiBase}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, envelope.message);
  return envelope.data;
}
const read = (token, path) => call(token, 'GET', path);

async function tokenFor(phone) {
  const seen = run.service.smsCodes(phone).length;
  await call('', 'POST', '/auth/sms-codes', { phone });
  const code = await run.service.waitForSmsCode(phone, seen);
  return (await call('', 'POST', '/auth/sessions', { phone, code })).access_token;
}

describe('refund review in the shell', () => {
  test('the finance user approves a customer refund application', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, FINANCE);
    const token = (await run.app.invoke('load_token')).value;
    const pending = await read(token, '/finance/refund-requests?page=1&page_size=20&range_days=30&status=pending');
    assert.ok(pending.items.length > 0, 'a pending application is seeded');
    const target = pending.items[0];
    // The seeded customers' phones are 1390000xxxx; the list shows the last four digits.
    const applicantPhone = `1390000${target.user_phone_masked.slice(-4)}`;
    const applicant = await tokenFor(applicantPhone);
    const noticesBefore = (await read(applicant, '/notifications?unread_only=false&page=1&page_size=100')).items
      .filter((n) => n.category === 'billing_refund').length;

    await s.execute('location.hash = "#/finance/refund"; return true;');
    const row = `tr[data-refund="${target.id}"]`;
    await s.waitForElement(row, { timeoutMs: 20_000 });
    // Signing in left the sidebar open over the page; a press outside closes it.
    await s.click('[data-slot="page-header"] h1');
    await s.waitFor(async () => (await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0,
      { what: 'the sidebar to close' });

    await s.click(`//tr[@data-refund="${target.id}"]//button[normalize-space(.)="通过"]`, { using: 'xpath' });
    await s.waitForText('通过退款申请');
    await s.click(dialogButton('确认通过'), { using: 'xpath' });
    await s.waitForText('退款申请已通过');
    await s.waitFor(async () => (await s.findAll('[role="dialog"]')).length === 0, { what: 'the dialog to close' });
    // Pending is the default filter: the decided application leaves the list.
    await s.waitFor(async () => (await s.findAll(row)).length === 0, { what: 'the approved row to leave the pending list' });

    const all = await read(token, '/finance/refund-requests?page=1&page_size=100&range_days=30');
    const decided = all.items.find((r) => r.id === target.id);
    assert.ok(['processing', 'succeeded'].includes(decided.status), decided.status);
    assert.match(decided.channel_refund_no, /^RF\d+/);

    // The applicant reads the decision on the next read.
    const form = await read(token, `/approvals/${target.approval_id}`);
    assert.equal(form.status, 'approved');
    const notices = (await read(applicant, '/notifications?unread_only=false&page=1&page_size=100')).items
      .filter((n) => n.category === 'billing_refund');
    assert.ok(notices.length > noticesBefore, 'the applicant was told');
    assert.match(notices[0].title, /退款/);
  });
});
