// A permission taken from a role in the real shell reaches the people holding it:
// the administrator unticks "查看策略" of the operator's role on the permissions page,
// and the operator, signing in on a second run of the shell, no longer has the
// strategy page in the navigation and is refused by the service.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { APP_ORIGIN, cleanupAll, startService } from './lib/harness.mjs';
import { SIDEBAR, makeAppProfile, openApp, signInThroughDialog } from './lib/app.mjs';

const ADMIN = '13800000001';
const OPERATOR = '13800000002';

let service;

before(async () => {
  service = await startService();
});

after(async () => {
  await cleanupAll();
});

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
  const opProfileBefore = await makeAppProfile(service);
  let app = await openApp(opProfileBefore);
  await signInThroughDialog(app.session, service, OPERATOR);
  assert.ok((await waitForLinks(app.session)).includes('#/strategy'), 'the operator sees 策略 at first');
  await app.close();

  // The administrator changes the role in the shell.
  app = await openApp(await makeAppProfile(service));
  const s = app.session;
  await signInThroughDialog(s, service, ADMIN);
  await waitForLinks(s);
  await s.navigate(`${APP_ORIGIN}/index.html#/admin/permissions`);
  await app.waitForPage();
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
  await app.close();

  const roles = await fetch(`${service.apiBase}/roles?page=1&page_size=100`, {
    headers: { authorization: `Bearer ${adminToken}` },
  }).then((r) => r.json());
  const role = roles.data.items.find((r) => r.code === 'content_operator');
  assert.ok(!role.permissions.includes('strategy:read'), 'the service holds the saved set');
  assert.ok(role.permissions.includes('content:read'), 'only the unticked code went');

  // A second run of the shell: the operator signs in afresh.
  app = await openApp(await makeAppProfile(service));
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
