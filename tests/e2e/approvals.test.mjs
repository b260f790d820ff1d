// The approvals page in the real shell: the administrator approves a pending
// document approval from its detail, and the lists read afterwards show it decided.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SIDEBAR, appPerFile, dialogButton, openSidebar, signInThroughDialog as signIn,
} from './lib/app.mjs';

const ADMIN = '13800000001';

const run = appPerFile();

const button = (label) => `//button[normalize-space(.)="${label}"]`;
const tab = (label) => `//*[@role="tab"][normalize-space(.)="${label}"]`;
const rowOf = (id) => `tbody tr[data-approval-id="${id}"]`;

// A row's cells as text: checkbox, action, target, requester, assignee, reason, status, created, actions.
async function rowCells(s, id) {
  const [tr] = await s.findAll(rowOf(id));
  if (!tr) return null;
  return s.execute('return Array.from(arguments[0].cells).map((c) => c.textContent.trim());', tr);
}

test('a pending approval decided on the approvals page is shown decided in the list', async () => {
  const s = run.app.session;
  await signIn(s, run.service, ADMIN);
  await openSidebar(s);
  await s.click(`${SIDEBAR} a[href="#/approvals"]`);
  // A press outside the sidebar closes it; the page's "刷新" is a harmless one.
  await s.click(button('刷新'), { using: 'xpath' });
  await s.waitFor(async () => (await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0, { what: 'the sidebar to close' });

  // The first pending form of the list, by its id.
  const first = await s.waitForElement('tbody tr[data-approval-id]');
  const id = await first.attribute('data-approval-id');
  const before = await rowCells(s, id);
  assert.equal(before[6], '待审批');

  await s.click(`//tbody/tr[@data-approval-id="${id}"]//button[normalize-space(.)="查看"]`, { using: 'xpath' });
  await s.waitForText('审批详情');
  await (await s.waitForElement('[role="dialog"] textarea')).sendKeys('端到端验证：同意');
  await s.click(dialogButton('通过'), { using: 'xpath' });
  await s.waitForText('审批已通过');
  await s.waitForText('端到端验证：同意', { tag: 'dd' });
  await s.click('[role="dialog"] button[aria-label="关闭"]');
  await s.waitFor(async () => (await s.findAll('[role="dialog"]')).length === 0, { what: 'the dialog to close' });

  // The pending list was read again without it; the decided tab lists it approved.
  await s.waitFor(async () => (await rowCells(s, id)) === null, { what: 'the decided form to leave the pending list' });
  await s.click(tab('我已审批'), { using: 'xpath' });
  const after = await s.waitFor(() => rowCells(s, id), { what: 'the form in the decided list' });
  assert.equal(after[6], '已通过');
  assert.deepEqual(after.slice(1, 3), before.slice(1, 3));
});
