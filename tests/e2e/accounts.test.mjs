// Authorising a Zhihu account in the real shell: the page asks the shell's URL
// opener to show the 模拟授权 address in the system browser (here a fixture that
// records it), the test confirms on that page over HTTP as the user would, and the
// sidebar picks the new account up.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanupAll, startService } from './lib/harness.mjs';
import { installFakeBrowser, makeAppProfile, openApp } from './lib/app.mjs';

const ADMIN = '13800000001';
const SIDEBAR = 'aside[aria-label="侧栏"]';
const ACCOUNTS = `${SIDEBAR} [data-nav-group="accounts"]`;

let service;
let app;
let openedUrls;

before(async () => {
  service = await startService();
  const profile = await makeAppProfile(service);
  openedUrls = installFakeBrowser(profile);
  app = await openApp(profile);
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

async function post(path, body, token) {
  const res = await fetch(`${service.apiBase}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  const envelope = await res.json();
  assert.equal(envelope.code, 0, `${path}: ${envelope.message}`);
  return envelope.data;
}

// The service's own sign-in with the code from its log; the token goes into the shell's vault.
async function signInThroughVault(phone) {
  const seen = service.smsCodes(phone).length;
  await post('/auth/sms-codes', { phone });
  const code = await service.waitForSmsCode(phone, seen);
  const { access_token } = await post('/auth/sessions', { phone, code });
  assert.equal((await app.invoke('save_token', { token: access_token })).ok, true);
  await app.session.refresh();
  await app.waitForPage();
}

test('a Zhihu account authorised on the 模拟授权 page opened by the shell appears in the sidebar', async () => {
  const s = app.session;
  await signInThroughVault(ADMIN);
  await s.click('button[aria-label="显示侧栏"]');
  await s.waitForElement(`${SIDEBAR}[data-state="open"]`);
  await s.waitForElement(`${ACCOUNTS} li[data-account-id]`);
  const names = await s.execute(`return Array.from(document.querySelectorAll('${ACCOUNTS} li[data-account-id]')).map((li) => li.textContent);`);
  assert.ok(!names.some((n) => n.includes('知乎')), `no Zhihu account yet: ${names}`);

  await s.click(`${ACCOUNTS} button[aria-label="添加账号"]`);
  await s.click('[role="dialog"] button[data-platform="zhihu"]');
  await s.waitForText('正在进行授权...');
  const [url] = await s.waitFor(() => openedUrls().length > 0 && openedUrls(), { what: 'the system browser to be asked to open the address' });
  assert.match(url, new RegExp(`^${service.origin}/mock-auth/zhihu/[0-9a-f]{64}$`));

  // The user's side, in the browser: read the page, then send its form.
  const page = await fetch(url);
  assert.equal(page.status, 200);
  const html = await page.text();
  assert.match(html, /<title>模拟授权<\/title>/);
  assert.match(html, /演示管理员/);
  assert.match(html, /<form method="post">/);
  const name = html.match(/name="display_name"[^>]*value="([^"]*)"/)?.[1];
  assert.equal(name, '知乎·增长实验室');
  const done = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ display_name: name, decision: 'confirm' }).toString(),
  });
  assert.equal(done.status, 200);
  assert.match(await done.text(), /授权成功/);

  // Within a poll or two the dialog notices, closes, and the sidebar lists the account.
  await s.waitForText('已授权：知乎·增长实验室', { timeoutMs: 15_000 });
  const row = await s.waitFor(async () => {
    const rows = await s.execute(`return Array.from(document.querySelectorAll('${ACCOUNTS} li[data-account-id]')).map((li) => ({
      text: li.textContent, health: li.querySelector('[data-health]')?.getAttribute('data-health') }));`);
    return rows.find((r) => r.text.includes('知乎·增长实验室'));
  }, { what: 'the Zhihu account in the sidebar' });
  assert.equal(row.health, 'healthy');
  assert.equal((await s.findAll('[role="dialog"]')).length, 0, 'the dialogs closed');

  // Its tooltip tells the health and when it was checked.
  await s.execute(`Array.from(document.querySelectorAll('${ACCOUNTS} li[data-account-id]')).find((li) => li.textContent.includes('知乎·增长实验室')).querySelector('[tabindex="0"]').focus();`);
  const tip = await s.waitForElement('[role="tooltip"]');
  assert.match(await tip.text(), /^正常检查于 \d{4}\/\d\d\/\d\d \d\d:\d\d$/);
});
