// The task centre in the real shell: the administrator retries a failed direct
// publication from its detail and follows it in the list to its end. The service's
// clock runs fast (harness SERVICE_TIME_SCALE), so the minute-long run takes seconds.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SIDEBAR, appPerFile, dialogButton, openSidebar, signInThroughDialog as signIn,
} from './lib/app.mjs';
import { xpathLiteral } from './lib/webdriver.mjs';

const ADMIN = '13800000001';
const FAILED_PUBLISH = '内容「冬季护肤的五个误区」· 知乎';

const run = appPerFile();

const row = `//tbody/tr[td[normalize-space(.)=${xpathLiteral(FAILED_PUBLISH)}]]`;
const button = (label) => `//button[normalize-space(.)="${label}"]`;

// The row's cells as text: id, type, business object, stage, progress, status, created, actions.
async function rowCells(s) {
  const [tr] = await s.findAll(row, 'xpath');
  if (!tr) return null;
  return s.execute('return Array.from(arguments[0].cells).map((c) => c.textContent.trim());', tr);
}

test('a failed direct publication is retried from the task centre and ends succeeded', async () => {
  const s = run.app.session;
  await signIn(s, run.service, ADMIN);
  await openSidebar(s);
  await s.click(`${SIDEBAR} a[href="#/tasks"]`);
  // A press outside the sidebar closes it; the list's "刷新" is a harmless one.
  await s.click(button('刷新'), { using: 'xpath' });
  await s.waitFor(async () => (await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0, { what: 'the sidebar to close' });

  const before = await s.waitFor(() => rowCells(s), { what: `the row of ${FAILED_PUBLISH}` });
  assert.deepEqual(before.slice(1, 6), ['平台直发', FAILED_PUBLISH, '校验平台授权', '20%', '已失败']);

  await s.click(`${row}//button[normalize-space(.)="查看"]`, { using: 'xpath' });
  await s.waitForText('任务详情');
  await s.waitForText('知乎授权已过期，请重新授权后重试');
  await s.click(dialogButton('重试'), { using: 'xpath' });
  await s.waitForText('任务已重新排队');
  await s.waitForElement(dialogButton('取消任务'), { using: 'xpath' });
  await s.click('//*[@role="dialog"]//*[@data-slot="dialog-footer"]//button[normalize-space(.)="关闭"]', { using: 'xpath' });
  await s.waitFor(async () => (await s.findAll('[role="dialog"]')).length === 0, { what: 'the dialog to close' });

  // Refresh the list until the run has ended.
  const after = await s.waitFor(async () => {
    await s.click(button('刷新'), { using: 'xpath' });
    const cells = await rowCells(s);
    return cells && cells[5] === '已成功' ? cells : null;
  }, { timeoutMs: 30_000, intervalMs: 500, what: 'the retried task to end succeeded' });
  assert.deepEqual(after.slice(3, 6), ['已完成', '100%', '已成功']);
});
