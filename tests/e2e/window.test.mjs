// Moving the window by its drag strips with the real pointer: X input through
// xdotool (XTEST), so the shell sees the same press, motion and release events a
// user's mouse makes, and the window's place read back from the X server.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cleanupAll, freePort, shellProcesses } from './lib/harness.mjs';
import { makeAppProfile, openApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';

const HEADER_STRIP = '[data-slot="header-strip"]';
const SIDEBAR = 'aside[aria-label="侧栏"]';
const SIDEBAR_STRIP = `${SIDEBAR} > div:first-child`;

let app;
let windowId;

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
}

function shellVars(text) {
  return Object.fromEntries(text.trim().split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
}

// Where the X server has the shell's window (no window manager: the toplevel itself).
function windowPos() {
  const g = shellVars(xdotool('getwindowgeometry', '--shell', windowId));
  return { x: g.X, y: g.Y };
}

// Pointer events as the page received them, in order.
async function pointerEvents() {
  return app.session.execute('return window.__e2ePointer.splice(0);');
}

// The shell answers bridge messages in the order they were sent: once this one is
// answered, every request the page made before it (a drag) has been handled.
async function bridgeRoundTrip() {
  const r = await app.invoke('load_token');
  assert.equal(r.ok, true, JSON.stringify(r));
}

async function waitForPageEvent(type, { x, y } = {}) {
  return waitFor(async () => {
    const seen = await pointerEvents();
    return seen.find((e) => e.type === type && (x === undefined || (e.x === x && e.y === y))) || null;
  }, { timeoutMs: 5_000, intervalMs: 50, what: `the page to receive ${type}${x === undefined ? '' : ` at ${x},${y}`}` });
}

// Screen point on an element's middle line where nothing (a button on the strip, the
// session drawer over part of it) lies on top of it.
async function screenPointOf(selector) {
  const at = await app.session.execute(
    `const el = document.querySelector(arguments[0]);
     const r = el.getBoundingClientRect();
     const y = Math.round(r.top + r.height / 2);
     for (const f of [0.5, 0.25, 0.75, 0.1, 0.9]) {
       const x = Math.round(r.left + r.width * f);
       if (document.elementFromPoint(x, y) === el) return { x, y };
     }
     return null;`,
    selector,
  );
  assert.ok(at, `${selector} is covered all along its middle`);
  const offset = await pageToScreen();
  return { x: at.x + offset.x, y: at.y + offset.y, page: at };
}

// The page's origin on the screen, measured by pointing at a known place.
async function pageToScreen() {
  const pos = windowPos();
  const probe = { x: pos.x + 400, y: pos.y + 400 };
  await pointerEvents();
  xdotool('mousemove', probe.x, probe.y);
  const seen = await waitForPageEvent('mousemove');
  return { x: probe.x - seen.x, y: probe.y - seen.y };
}

before(async () => {
  // No service is needed: a closed loopback port keeps the page's calls local.
  const port = await freePort();
  const profile = await makeAppProfile({ apiBase: `http://127.0.0.1:${port}/api/v1` });
  app = await openApp(profile);
  const [pid] = shellProcesses(profile.tag);
  windowId = xdotool('search', '--onlyvisible', '--pid', pid, '--name', '^Orvane$').trim().split('\n')[0];
  assert.ok(windowId, 'the shell window was not found on the X server');
  await app.session.execute(
    `window.__e2ePointer = [];
     for (const type of ['mousemove', 'mousedown', 'mouseup'])
       addEventListener(type, (e) => window.__e2ePointer.push({ type, x: e.clientX, y: e.clientY }), true);`,
  );
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

async function openSidebar() {
  if ((await app.session.findAll(`${SIDEBAR}[data-state="open"]`)).length) return;
  await app.session.click('button[aria-label="显示侧栏"]');
  await app.session.waitForElement(`${SIDEBAR}[data-state="open"]`);
  // The sidebar slides in; its strip must be in place before it is aimed at.
  await app.session.waitFor(() => app.session.execute(
    'return document.querySelector(arguments[0]).getBoundingClientRect().left === 0;', SIDEBAR,
  ), { what: 'the sidebar to finish sliding in' });
}

describe('window dragging by the drag strips', () => {
  const strips = [
    { name: 'header strip', selector: HEADER_STRIP, prepare: async () => {} },
    { name: 'sidebar strip', selector: SIDEBAR_STRIP, prepare: openSidebar },
  ];

  for (const strip of strips) {
    test(`a quick click on the ${strip.name} leaves the window in place when the pointer moves on`, async () => {
      await strip.prepare();
      const start = windowPos();
      const point = await screenPointOf(strip.selector);
      xdotool('mousemove', point.x, point.y);
      await pointerEvents();
      xdotool('click', 1);
      // Once answered, the shell has handled the press's drag request. On a loaded
      // machine the button may still have been down then, so a move began and the
      // release ended it unseen by the page: either way no button is held now.
      await bridgeRoundTrip();

      // The pointer's motion must reach the page, not move the window. A move that
      // the release ended takes the first buttonless motion to finish, so the
      // pointer keeps stepping between two neighbouring points until the page sees one.
      const away = { x: point.page.x + 150, y: point.page.y + 120 };
      let step = 0;
      await waitFor(async () => {
        const pos = windowPos();
        if (pos.x !== start.x || pos.y !== start.y) return true;
        const dx = step++ % 2;
        xdotool('mousemove', point.x + 150 + dx, point.y + 120);
        return (await pointerEvents()).some((e) => e.type === 'mousemove' && e.y === away.y && e.x - away.x <= 1 && e.x >= away.x);
      }, { timeoutMs: 5_000, intervalMs: 100, what: 'the pointer motion to be handled' });
      assert.deepEqual(windowPos(), start, 'the window followed the pointer with no button held');
    });
  }

  test('pressing on the header strip and moving moves the window with the pointer until the release', async () => {
    const start = windowPos();
    const point = await screenPointOf(HEADER_STRIP);
    xdotool('mousemove', point.x, point.y);
    await pointerEvents();
    xdotool('mousedown', 1);
    try {
      await waitForPageEvent('mousedown');
      await bridgeRoundTrip();
      xdotool('mousemove', point.x + 120, point.y + 90);
      const moved = { x: start.x + 120, y: start.y + 90 };
      await waitFor(() => {
        const pos = windowPos();
        return pos.x === moved.x && pos.y === moved.y;
      }, { timeoutMs: 5_000, intervalMs: 50, what: `the window to follow the pointer to ${JSON.stringify(moved)}` });
    } finally {
      xdotool('mouseup', 1);
    }
    const released = windowPos();

    // After the release the window stays where it was dropped.
    const page = await pageToScreen();
    const probe = { x: released.x + 600, y: released.y + 500 };
    xdotool('mousemove', probe.x, probe.y);
    await waitForPageEvent('mousemove', { x: probe.x - page.x, y: probe.y - page.y });
    assert.deepEqual(windowPos(), released);
  });
});

describe('window icon', () => {
  test('a shell run from its build folder shows the page logo as its window icon', () => {
    // The first two words of _NET_WM_ICON are the first icon's width and height.
    const out = execFileSync('xprop', ['-id', windowId, '-notype', '-f', '_NET_WM_ICON', '32c', '=$0,$1\n', '_NET_WM_ICON'],
      { encoding: 'utf8' });
    const m = out.match(/_NET_WM_ICON=(\d+),(\d+)/);
    assert.ok(m, `the window has no icon: ${out.trim()}`);
    assert.deepEqual([Number(m[1]), Number(m[2])], [256, 256]);
  });
});
