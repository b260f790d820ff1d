// Content versions in the real shell: the administrator rewrites a content item's
// body in the artifact dialog, then rolls it back to its first snapshot, and the
// first draft's body is back both in the dialog and in what the service returns.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { appPerFile, signInThroughDialog } from './lib/app.mjs';

const ADMIN = '13800000001';
// Demo item 10: three AI versions; its first one is the "初稿" wording.
const ITEM = 'ct_demo_1_10';
const DIALOG = '[data-slot="artifact-dialog"]';
const inDialog = (label) => `//*[@data-slot="artifact-dialog"]//button[normalize-space(.)="${label}" or @aria-label="${label}"]`;

const run = appPerFile();

async function readItem(token) {
  const res = await fetch(`${run.service.apiBase}/content/items`, { headers: { authorization: `Bearer ${token}` } });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, envelope.message);
  return envelope.data.find((item) => item.id === ITEM);
}

const dialogText = (s, slot) =>
  s.execute(`return document.querySelector('${DIALOG} [data-slot="${slot}"]')?.textContent ?? '';`);

describe('content versions in the shell', () => {
  test('an edited body is rolled back to the first snapshot through the dialog', async () => {
    const s = run.app.session;
    await signInThroughDialog(s, run.service, ADMIN);
    const token = (await run.app.invoke('load_token')).value;
    const before = await readItem(token);

    await s.execute('location.hash = "#/content"; return true;');
    // Signing in left the sidebar open over the page; a press outside closes it.
    await s.click('[data-slot="content-kpis"]', { timeoutMs: 20_000 });
    await s.waitFor(async () => (await s.findAll('aside[aria-label="侧栏"][data-state="open"]')).length === 0,
      { what: 'the sidebar to close' });
    await s.click('//*[@role="tab"][normalize-space(.)="内容"]', { using: 'xpath', timeoutMs: 20_000 });
    await s.click(`tr[data-content-id="${ITEM}"] button`, { timeoutMs: 15_000 });
    await s.click('//*[@data-slot="content-detail"]//button[normalize-space(.)="产物"]', { using: 'xpath' });
    await s.waitForElement(`${DIALOG} [data-slot="snapshot-block"]`, { timeoutMs: 15_000 });

    // A new body first, so the rollback has something to undo.
    await s.click(inDialog('编辑正文'), { using: 'xpath' });
    const field = await s.waitForElement(`${DIALOG} textarea[aria-label="正文"]`);
    await field.clear();
    await field.sendKeys('全栈改写的正文：热柠檬茶第二杯半价。');
    await s.click(inDialog('保存'), { using: 'xpath' });
    await s.waitFor(async () => (await dialogText(s, 'artifact-body')).startsWith('全栈改写的正文'),
      { what: 'the saved body in the dialog' });
    assert.equal((await readItem(token)).version, before.version + 1);

    // Roll back to the last block: the first version.
    await s.click(`(//*[@data-slot="snapshot-block"])[last()]//button[normalize-space(.)="回滚到此版本"]`, { using: 'xpath' });
    await s.click('//*[@role="dialog"]//button[normalize-space(.)="确认回滚"]', { using: 'xpath' });
    await s.waitForText('已回滚到该版本，需重新门禁与审核');
    await s.waitFor(async () => (await dialogText(s, 'artifact-body')).startsWith('初稿：'),
      { what: "the first draft's body in the dialog" });
    assert.match(await dialogText(s, 'artifact-badges'), new RegExp(`v${before.version + 2}`));

    const after = await readItem(token);
    assert.ok(after.body.startsWith('初稿：'), after.body);
    assert.equal(after.title, '热柠檬茶冬季上新（初稿）');
    assert.equal(after.version, before.version + 2);
    assert.equal(after.status, 'draft');
    const [current] = after.media_refs.filter((ref) => 'artifact_id' in ref);
    assert.equal(current.skill, 'rollback');
  });
});
