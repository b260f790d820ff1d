// Every route of the navigation, as the administrator in the real shell, is a working
// page: the list comes from the page's own sidebar plus the routes it never lists, and
// each must show neither the placeholder, nor an error notice or error alert, nor a
// serious or critical accessibility violation.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanupAll, startService } from './lib/harness.mjs';
import { SIDEBAR, makeAppProfile, openApp, signInThroughDialog } from './lib/app.mjs';
import { seriousAxeViolations } from './lib/axe.mjs';

const ADMIN = '13800000001';
const PLACEHOLDER = '此功能正在建设中';
// Reachable but never listed: a later-stage item, and an extra item under 效果.
const HIDDEN_ROUTES = ['/admin/event-dictionary', '/attribution/codes'];

let service;

before(async () => {
  service = await startService();
});

after(async () => {
  await cleanupAll();
});

// What the page shows once the route has loaded: placeholder, errors, still loading.
// The finance pages' reconciliation card shows billing halted by a seeded difference as
// an error alert on purpose: that is the demo's state, not a page that failed. Only that
// alert, with that reason, is let through.
const READ_STATE = `
  const is_halted_billing = (n) =>
    !!n.closest('[data-slot="reconciliation-card"]') && /^(对账发现|计费已暂停)/.test(n.innerText.trim());
  const main = document.querySelector('main');
  const text = main ? main.innerText : '';
  return {
    hash: location.hash,
    placeholder: text.includes(${JSON.stringify(PLACEHOLDER)}),
    loading: !!document.querySelector('main [data-slot="skeleton"], main [aria-busy="true"]'),
    notices: Array.from(document.querySelectorAll('[data-slot="notice"][data-variant="error"]')).map((n) => n.innerText),
    alerts: Array.from(document.querySelectorAll('main [data-slot="inline-alert"][data-variant="error"]'))
      .filter((n) => !is_halted_billing(n))
      .map((n) => n.innerText),
    filled: text.trim().length > 0,
  };
`;

test('every route of the navigation shows a working page to the administrator', async () => {
  const app = await openApp(await makeAppProfile(service));
  const s = app.session;
  try {
    await signInThroughDialog(s, service, ADMIN);
    const listed = await s.waitFor(async () => {
      const hrefs = await s.execute(
        `return Array.from(document.querySelectorAll('${SIDEBAR} nav a[href^="#/"]')).map((a) => a.getAttribute('href').slice(1));`,
      );
      return hrefs.length > 0 ? hrefs : null;
    }, { what: 'the signed-in navigation' });
    // The administrator holds every code: every group of the table is there.
    for (const expected of ['/dashboard', '/media', '/tasks', '/account/usage', '/admin/users', '/admin/legal', '/finance/refund']) {
      assert.ok(listed.includes(expected), `${expected} in the sidebar: ${listed.join(', ')}`);
    }
    const routes = [...new Set([...listed, ...HIDDEN_ROUTES])];

    const failures = [];
    for (const route of routes) {
      await s.execute(`location.hash = ${JSON.stringify(`#${route}`)}; return true;`);
      let state;
      try {
        state = await s.waitFor(async () => {
          const now = await s.execute(READ_STATE);
          return now.hash === `#${route}` && now.filled && !now.loading ? now : null;
        }, { timeoutMs: 20_000, what: `${route} to finish loading` });
      } catch (error) {
        failures.push(`${route}: ${error.message}`);
        continue;
      }
      const problems = [];
      if (state.placeholder) problems.push(`shows "${PLACEHOLDER}"`);
      if (state.notices.length) problems.push(`error notice: ${state.notices.join(' | ')}`);
      if (state.alerts.length) problems.push(`error alert: ${state.alerts.join(' | ')}`);
      const violations = await seriousAxeViolations(s);
      if (violations.length) problems.push(`axe: ${violations.join('; ')}`);
      if (problems.length) failures.push(`${route}: ${problems.join('; ')}`);
      // A notice outlives its route; close any so the next route starts clean.
      await s.execute(`document.querySelectorAll('[data-slot="notice"] button').forEach((b) => b.click()); return true;`);
    }
    assert.deepEqual(failures, [], `routes that are not working pages:\n${failures.join('\n')}`);
    assert.ok(routes.length >= 27, `visited ${routes.length} routes`);
  } finally {
    await app.close();
  }
});
