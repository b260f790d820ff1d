// The whole product as a user meets it: the real shell, its embedded page and
// the local service, signing in with an SMS code read from the service's log.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import {
  APP_ORIGIN, cleanupAll, shellProcesses, spawnShellDirect, startService,
} from './lib/harness.mjs';
import { makeAppProfile, openApp, readJson, waitForPublish } from './lib/app.mjs';
import { SIDEBAR, signIn as signInWith } from './lib/sign_in.mjs';

const ADMIN = '13800000001';
const READER = '13800000004';

const ALL_GROUPS = ['accounts', 'tallow', 'resources', 'execute', 'account', 'admin', 'finance'];

let service;
let profile;
let app;

before(async () => {
  service = await startService();
  profile = await makeAppProfile(service);
  app = await openApp(profile);
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

const signIn = (s, phone) => signInWith(s, service, phone);

async function sidebarState(s) {
  return s.execute(`
    const aside = document.querySelector('${SIDEBAR}');
    return {
      groups: Array.from(aside.querySelectorAll('[data-nav-group]')).map((g) => g.getAttribute('data-nav-group')),
      links: Array.from(aside.querySelectorAll('nav a[href]')).map((a) => a.getAttribute('href')),
      signed_in: !!aside.querySelector('button[aria-haspopup="menu"]'),
    };`);
}

async function waitSignedIn(s, expected) {
  return s.waitFor(async () => {
    const st = await sidebarState(s);
    return st.signed_in === expected ? st : null;
  }, { what: expected ? 'the signed-in sidebar' : 'the signed-out sidebar' });
}

describe('sign-in, navigation and sign-out', () => {
  test('a skill:read-only reader signs in through the dialog, sees just that item, and signs out', async () => {
    const s = app.session;
    assert.equal((await app.invoke('load_token')).value, null, 'fresh keyring');
    await signIn(s, READER);
    const st = await waitSignedIn(s, true);
    assert.deepEqual(st.groups, ['accounts', 'admin']);
    assert.deepEqual(st.links, ['#/admin/generation']);
    const token = (await app.invoke('load_token')).value;
    assert.equal(typeof token, 'string');
    assert.ok(token.length > 0, 'the sign-in stored its token in the vault');

    await s.click(`${SIDEBAR} button[aria-haspopup="menu"]`);
    const signOut = await s.waitForElement('//*[@role="menuitem"][contains(normalize-space(.), "退出登录")]', { using: 'xpath' });
    await s.waitForText('通知');
    await s.waitForText('账号与数据');
    await signOut.click();
    await waitSignedIn(s, false);
    assert.equal((await app.invoke('load_token')).value, null, 'sign-out cleared the vault');
  });

  test('the administrator sees every group and stays signed in across a restart', async () => {
    await signIn(app.session, ADMIN);
    const st = await waitSignedIn(app.session, true);
    assert.deepEqual(st.groups, ALL_GROUPS);
    for (const href of ['#/dashboard', '#/admin/users', '#/admin/generation', '#/finance/refund', '#/account/bill']) {
      assert.ok(st.links.includes(href), `${href} listed for the administrator`);
    }
    assert.ok(!st.links.includes('#/admin/event-dictionary'), 'later-stage items stay hidden');
    const token = (await app.invoke('load_token')).value;

    await app.close();
    app = await openApp(profile);
    const again = await waitSignedIn(app.session, true);
    assert.deepEqual(again.groups, ALL_GROUPS);
    assert.equal((await app.invoke('load_token')).value, token);
  });

  test('a reload on a deep route comes back on that route, still signed in', async () => {
    const s = app.session;
    // The restarted app first settles on its start route once the profile is in; a
    // navigation made before that is overwritten by the start route's redirect.
    await s.waitFor(() => s.execute('return location.hash === "#/dashboard";'), { what: 'the start route' });
    await s.navigate(`${APP_ORIGIN}/index.html#/admin/users`);
    await app.waitForPage();
    await waitSignedIn(s, true);
    await s.refresh();
    await app.waitForPage();
    await waitSignedIn(s, true);
    assert.equal(await s.execute('return location.hash;'), '#/admin/users');
    const current = await s.execute(`return Array.from(document.querySelectorAll('${SIDEBAR} nav a[aria-current="page"]')).map((a) => a.getAttribute('href'));`);
    assert.deepEqual(current, ['#/admin/users'], 'the sidebar marks the reloaded route as current');
  });
});

describe('one instance', () => {
  test('a second start hands over to the running window and exits', async () => {
    const second = spawnShellDirect(profile);
    const [code, signal] = await Promise.race([
      once(second, 'exit'),
      new Promise((_, reject) => setTimeout(() => reject(new Error(`second start still running:\n${second.output}`)), 10_000)),
    ]);
    assert.equal(code, 0, `exit ${code ?? signal}; output:\n${second.output}`);
    assert.equal(shellProcesses(profile.tag).length, 1, 'one shell process');
    assert.deepEqual(await app.session.windowHandles().then((h) => h.length), 1);
    assert.equal(await app.session.execute('return 6 * 7;'), 42, 'the first window still answers');
  });
});

describe('local publish from the page', () => {
  test('a succeeded publish ends in the page\'s success notice, a failed one in its error notice', async () => {
    const s = app.session;
    await app.listen(['local-executor-status']);
    const token = (await app.invoke('load_token')).value;
    const run = (recordId) => app.invoke('run_local_executor', { recordId, apiBase: service.origin, chromePort: profile.chromePort });

    assert.equal((await run('exit-0')).ok, true);
    await waitForPublish(app, 'exit-0');
    await s.waitForText('本机发布完成', { timeoutMs: 10_000 });
    assert.equal(readJson(profile.executorRecord).token, token, 'the executor got the signed-in user\'s token');

    assert.equal((await run('exit-2-quiet')).ok, true);
    await waitForPublish(app, 'exit-2-quiet');
    await s.waitForText('知乎未登录，请先在执行器浏览器里登录', { timeoutMs: 10_000 });
  });
});
