// A permission taken from a role in the real shell reaches the people holding it:
// the administrator unticks "查看策略" of the operator's role on the permissions page,
// and the operator, signing in on a second run of the shell, no longer has the
// strategy page in the navigation and is refused by the service.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanupAll, startService } from './lib/harness.mjs';
import { SIDEBAR, makeAppProfile, openApp, openSidebar, signInThroughDialog } from './lib/app.mjs';

const ADMIN = '13800000001';
const OPERATOR = '13800000002';

let service;

before(async () => {
  service = await startService();
});

after(async () => {
  await cleanupAll();
});

// The token vault is the session keyring, shared by every run: sign out before the
// next person signs in.
async function signOut(s) {
  await openSidebar(s);
  await s.click(`${SIDEBAR} button[aria-haspopup="menu"]`);
  const item = await s.waitForElement('//*[@role="menuitem"][contains(normalize-space(.), "退出登录")]', { using: 'xpath' });
  await item.click();
  await s.waitFor(async () => (await s.findAll(`${SIDEBAR} button[aria-haspopup="menu"]`)).length === 0,
    { what: 'the signed-out sidebar' });
}

// The sidebar left open by the sign-in and the session drawer both cover the page.
async function closeOverlays(s) {
  for (const b of await s.findAll('button[aria-label="关闭新建会话"]')) if (await b.displayed()) await b.click();
  if ((await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0) return;
  // A press outside the sidebar closes it; the grid's title is clear of both panels.
  await s.click('[data-slot="permission-grid"] [data-slot="card-title"]');
  await s.waitFor(async () => (await s.findAll(`${SIDEBAR}[data-state="open"]`)).length === 0, { what: 'the sidebar to close' });
}

const sidebarLinks = (s) =>
  s.execute(`return Array.from(document.querySelectorAll('${SIDEBAR} nav a[href]')).map((a) => a.getAttribute('href'));`);

async function waitForLinks(s) {
  return s.waitFor(async () => {
    const links = await sidebarLinks(s);
    return links.length > 0 ? links : null;
  }, { what: 'the signed-in navigation' });
}

test('unticking strategy:read of the operator role hides 策略 from the operator and the service refuses it', async () => {
  // The operator starts with the strategy page.
  const profile = await makeAppProfile(service);
  let app = await openApp(profile);
  await signInThroughDialog(app.session, service, OPERATOR);
  assert.ok((await waitForLinks(app.session)).includes('#/strategy'), 'the operator sees 策略 at first');
  await signOut(app.session);

  // The administrator changes the role in the shell.
  const s = app.session;
  await signInThroughDialog(s, service, ADMIN);
  await waitForLinks(s);
  await s.execute('location.hash = "#/admin/permissions"; return true;');
  await s.waitForText('选择角色后为其分配权限', { timeoutMs: 20_000 });
  await closeOverlays(s);
  await s.click('[data-role-code="content_operator"]');
  await s.waitForText('为「内容运营」勾选可操作的功能与动作，保存后立即生效');
  const box = '[data-slot="permission-grid"] button[role="checkbox"][id="perm-strategy:read"]';
  await s.waitFor(async () => (await s.execute(`return document.querySelector('${box}')?.getAttribute('aria-checked');`)) === 'true',
    { what: 'strategy:read ticked for the operator role' });
  await s.click(box);
  const save = '//*[@data-slot="permission-grid"]//button[normalize-space(.)="保存权限"]';
  await s.waitFor(async () => (await s.findXPath(save)).enabled(), { what: 'the save button to be enabled' });
  await s.click(save, { using: 'xpath' });
  await s.waitForText('权限已保存');
  const adminToken = (await app.invoke('load_token')).value;
  const roles = await fetch(`${service.apiBase}/roles?page=1&page_size=100`, {
    headers: { authorization: `Bearer ${adminToken}` },
  }).then((r) => r.json());
  const role = roles.data.items.find((r) => r.code === 'content_operator');
  assert.ok(!role.permissions.includes('strategy:read'), 'the service holds the saved set');
  assert.ok(role.permissions.includes('content:read'), 'only the unticked code went');
  await signOut(s);
  await app.close();

  // A second run of the shell: the operator signs in afresh.
  app = await openApp(profile);
  await signInThroughDialog(app.session, service, OPERATOR);
  const links = await waitForLinks(app.session);
  assert.ok(!links.includes('#/strategy'), `策略 is gone from the navigation: ${links.join(', ')}`);
  assert.ok(links.includes('#/content'), 'the rest of the role stays');
  const token = (await app.invoke('load_token')).value;
  await app.close();

  const refused = await fetch(`${service.apiBase}/strategy/suggestions`, { headers: { authorization: `Bearer ${token}` } });
  assert.equal(refused.status, 403);
  assert.equal((await refused.json()).code, 403);
});
