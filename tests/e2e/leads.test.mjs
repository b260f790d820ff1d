// Working a lead in the real shell: the operator opens a new lead from the pool,
// moves it to following up with an owner, then to converted, and the counter cards
// above the pool follow each save.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { appPerFile, dialogButton, signInThroughDialog, SIDEBAR } from './lib/app.mjs';

const OPERATOR = '13800000002';
// A new demo lead of the operator's that nothing else in this file touches.
const LEAD = 'ld_demo_2_06';

const run = appPerFile();

async function read(token, path) {
  const res = await fetch(`${run.service.apiBase}${path}`, { headers: { authorization: `Bearer ${token}` } });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, envelope.message);
  return envelope.data;
}

// The value shown on the counter card with this label.
const cardValue = (s, label) =>
  s.execute(
    `const card = [...document.querySelectorAll('[data-slot="kpi-card"]')]
       .find((c) => c.firstElementChild?.textContent === arguments[0]);
     return card?.querySelector('[data-slot="kpi-value"]')?.textContent ?? '';`,
    label,
  );

async function waitForCard(s, label, value) {
  await s.waitFor(async () => (await cardValue(s, label)) === String(value), {
    what: `the "${label}" card to show ${value}`,
  });
}

async function saveLead(s, { status, owner }) {
  await s.click(`tr[data-lead-id="${LEAD}"] button`, { timeoutMs: 15_000 });
  await s.waitForText('评分依据');
  // A press on the select while the dialog is still fading in may not open it: press
  // again until its options are there.
  const option = `//*[@role="option"][normalize-space(.)="${status}"]`;
  await s.waitFor(async () => {
    if ((await s.findAll(option, 'xpath')).length > 0) return true;
    await s.click('//*[@role="dialog"]//button[@role="combobox"]', { using: 'xpath', timeoutMs: 5_000 });
    await new Promise((r) => setTimeout(r, 300));
    return (await s.findAll(option, 'xpath')).length > 0;
  }, { what: `the status select to offer ${status}` });
  await s.click(option, { using: 'xpath' });
  if (owner !== undefined) {
    // The dialog may still be settling in: retry until the field takes the text.
    await s.waitFor(async () => {
      const field = await s.waitForElement('[role="dialog"] input[placeholder="客服 / 销售账号"]');
      await field.clear();
      await field.sendKeys(owner);
      return (await field.property('value')) === owner;
    }, { what: 'the owner typed into the detail' });
  }
  await s.click(dialogButton('保存'), { using: 'xpath' });
  await s.waitForText('线索已更新');
  await s.waitFor(async () => (await s.findAll('[role="dialog"]')).length === 0, { what: 'the detail to close' });
}

describe('lead pool in the shell', () => {
  test('a new lead is worked to converted with an owner, and the cards follow', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, OPERATOR);
    const token = (await run.app.invoke('load_token')).value;
    const before = await read(token, '/catch/summary');
    assert.equal((await read(token, `/leads/${LEAD}`)).status, 'new');

    await s.execute('location.hash = "#/catch"; return true;');
    await s.waitForElement(`tr[data-lead-id="${LEAD}"]`, { timeoutMs: 20_000 });
    // Signing in left the sidebar open over the page; a press outside closes it.
    await s.click('(//*[@data-slot="kpi-card"])[4]', { using: 'xpath' });
    await s.waitFor(async () => (await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0,
      { what: 'the sidebar to close' });
    await waitForCard(s, '新线索', before.leads_new);

    await saveLead(s, { status: '跟进中', owner: '小吴' });
    await waitForCard(s, '新线索', before.leads_new - 1);
    await waitForCard(s, '跟进中', before.leads_following + 1);
    let lead = await read(token, `/leads/${LEAD}`);
    assert.equal(lead.status, 'following');
    assert.equal(lead.assigned_to, '小吴');
    await s.waitFor(
      async () =>
        (await s.execute(`return document.querySelector('tr[data-lead-id="${LEAD}"]')?.textContent ?? '';`)).includes('小吴'),
      { what: 'the owner in the row' },
    );

    await saveLead(s, { status: '已转化' });
    await waitForCard(s, '跟进中', before.leads_following);
    await waitForCard(s, '已转化', before.leads_converted + 1);
    lead = await read(token, `/leads/${LEAD}`);
    assert.equal(lead.status, 'converted');
    assert.equal(lead.assigned_to, '小吴');
    assert.equal((await read(token, '/catch/summary')).leads_total, before.leads_total);
  });
});
