// The agreement saved on the agreements page is what signed-out people read: the
// administrator edits the user agreement in the real shell, signs out, and the sign-in
// dialog's "用户协议" link shows the new text. The original text is put back at the end.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanupAll, startService } from './lib/harness.mjs';
import { SIDEBAR, dialogButton, makeAppProfile, openApp, openSidebar, signInThroughDialog } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ADMIN = '13800000001';

let service;

before(async () => {
  service = await startService();
});

after(async () => {
  await cleanupAll();
});

async function api(token, method, path, body) {
  const response = await fetch(`${service.apiBase}${path}`, {
    method,
    headers: { ...(token ? { authorization: `Bearer ${token}` } : {}), 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
}

// A token of the test's own, so the restore still works after the page signed out.
async function apiToken(phone) {
  const seen = service.smsCodes(phone).length;
  // The resend interval passes quickly on the service's fast clock.
  await waitFor(async () => (await api(null, 'POST', '/auth/sms-codes', { phone })).code === 0,
    { what: 'an SMS code for the restoring token' });
  const code = await service.waitForSmsCode(phone, seen);
  const session = await api(null, 'POST', '/auth/sessions', { phone, code });
  assert.equal(session.code, 0, session.message);
  return session.data.access_token;
}

async function signOut(s) {
  await openSidebar(s);
  await s.click(`${SIDEBAR} button[aria-haspopup="menu"]`);
  const item = await s.waitForElement('//*[@role="menuitem"][contains(normalize-space(.), "退出登录")]', { using: 'xpath' });
  await item.click();
  await s.waitFor(async () => (await s.findAll(`${SIDEBAR} button[aria-haspopup="menu"]`)).length === 0,
    { what: 'the signed-out sidebar' });
}

test('the user agreement saved on /admin/legal is what the sign-in dialog links to', async () => {
  const app = await openApp(await makeAppProfile(service));
  const s = app.session;
  await signInThroughDialog(s, service, ADMIN);
  const token = await apiToken(ADMIN);
  const original = (await api(token, 'GET', '/legal/documents')).data.find((d) => d.code === 'user_agreement');
  assert.ok(original, 'the seeded user agreement');
  const marker = `全栈测试版本 ${Date.now().toString(36)}`;
  try {
    await s.execute('location.hash = "#/admin/legal"; return true;');
    await s.waitForText('协议配置', { timeoutMs: 20_000 });
    for (const b of await s.findAll('button[aria-label="关闭新建会话"]')) if (await b.displayed()) await b.click();
    const body = await s.waitForElement('textarea#legal-content');
    await s.waitFor(async () => (await body.property('value')) === original.content, { what: 'the stored agreement in the editor' });
    await body.clear();
    await body.sendKeys(`# ${marker}\n\n本协议由浏览器全栈测试改写。`);
    const save = dialogButton('保存').replace('//*[@role="dialog"]', '//*[@data-slot="legal-admin-page"]');
    await s.waitFor(async () => (await s.findXPath(save)).enabled(), { what: 'the save button to be enabled' });
    await s.click(save, { using: 'xpath' });
    await s.waitForText('协议已保存，公开页面即时生效');
    const stored = await api(null, 'GET', '/legal/documents/user_agreement');
    assert.ok(stored.data.content.includes(marker), 'the service keeps the saved text');

    await signOut(s);
    await openSidebar(s);
    await s.click('//aside[@aria-label="侧栏"]//button[normalize-space(.)="登录"]', { using: 'xpath' });
    await s.waitForText('注册 / 登录');
    await s.click('//*[@role="dialog"]//a[contains(normalize-space(.), "用户协议")]', { using: 'xpath' });
    await s.waitFor(async () => (await s.execute('return location.hash;')) === '#/legal/user_agreement',
      { what: 'the agreement page' });
    await s.waitForText(marker, { tag: 'h1', timeoutMs: 20_000 });
    assert.equal((await s.findAll('[role="dialog"] input[name="phone"]')).length, 0, 'the link closed the sign-in dialog');
  } finally {
    await api(token, 'PUT', '/legal/documents/user_agreement', { title: original.title, content: original.content });
    await app.close();
  }
  const restored = await api(null, 'GET', '/legal/documents/user_agreement');
  assert.equal(restored.data.content, original.content);
});
