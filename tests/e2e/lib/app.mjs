// Shared steps of the end-to-end tests: a profile wired to a service and the
// fixture executor, and starting the shell against it.

import fs from 'node:fs';
import { after, before } from 'node:test';
import path from 'node:path';
import { Keys } from './webdriver.mjs';
import {
  FIXTURES, cleanupAll, freePort, makeProfile, startDriver, startService, startShell,
} from './harness.mjs';

export const FIXTURE_AGENT_ROOT = path.join(FIXTURES, 'agent-root');
export const FAKE_CHROME = path.join(FIXTURES, 'bin', 'fake-chrome');

// A profile whose shell talks to `service` and launches the fixture executor.
export async function makeAppProfile(service, extraEnv = {}) {
  const chromePort = await freePort();
  const profile = await makeProfile();
  profile.chromePort = chromePort;
  profile.executorRecord = path.join(profile.root, 'executor.json');
  Object.assign(profile.env, {
    XDG_RUNTIME_DIR: profile.dirs.runtime,
    TALLOW_AI_AGENT_ROOT: FIXTURE_AGENT_ROOT,
    TALLOW_AGENT_PYTHON: '/usr/bin/python3',
    TALLOW_CHROME_PATH: FAKE_CHROME,
    E2E_EXECUTOR_RECORD: profile.executorRecord,
    ...(service ? { ORVANE_API_BASE_URL: service.apiBase } : {}),
    ...extraEnv,
  });
  return profile;
}

// One service and one app for a whole test file: started before its first test,
// closed (with everything the harness started) after its last. Call at the top level.
export function appPerFile() {
  const ctx = { service: null, app: null };
  before(async () => {
    ctx.service = await startService();
    ctx.app = await openApp(await makeAppProfile(ctx.service));
  });
  after(async () => {
    await ctx.app?.close().catch(() => {});
    await cleanupAll();
  });
  return ctx;
}

// Starts a driver with the profile's environment (plus overrides) and the shell under it.
export async function openApp(profile, envOverrides = {}) {
  const driver = await startDriver({ ...profile.env, ...envOverrides });
  try {
    const app = await startShell(profile, driver);
    await app.waitForPage();
    const close = app.close.bind(app);
    app.close = async () => {
      const how = await close();
      await driver.stop();
      return how;
    };
    return app;
  } catch (e) {
    // Some failures (a timed-out request's DOMException) have a read-only message, so
    // the driver's output goes on a new error that keeps the first as its cause.
    const output = driver.output.slice(-4000);
    await driver.stop();
    throw new Error(`${e?.name ?? 'Error'}: ${e?.message ?? e}\nWebKitWebDriver output:\n${output}`, { cause: e });
  }
}

export function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// Waits until the final status of a local publish has arrived; returns that publish's events.
export async function waitForPublish(app, recordId, timeoutMs = 30_000) {
  const events = await app.session.waitFor(async () => {
    const all = await app.events();
    const mine = all.filter((e) => e.payload && e.payload.record_id === recordId);
    const done = mine.some((e) => e.event === 'local-executor-status' && e.payload.status !== 'started');
    return done ? mine : null;
  }, { timeoutMs, what: `the final status of local publish ${recordId}` });
  return events;
}

export const FAKE_BROWSER = path.join(FIXTURES, 'bin', 'fake-browser');

// Makes the fixture browser the profile's default handler for http and https, so
// the shell's URL opener (the desktop's default-application lookup) hands it every
// address. Call before starting the shell; returns a reader of the opened addresses.
export function installFakeBrowser(profile) {
  const log = path.join(profile.root, 'opened-urls.txt');
  const id = 'orvane-e2e-browser.desktop';
  const apps = path.join(profile.dirs.data, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, id), [
    '[Desktop Entry]', 'Type=Application', 'Name=E2E Browser', `Exec=${FAKE_BROWSER} %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', 'NoDisplay=true', '',
  ].join('\n'));
  fs.writeFileSync(path.join(profile.dirs.config, 'mimeapps.list'), [
    '[Default Applications]', `x-scheme-handler/http=${id}`, `x-scheme-handler/https=${id}`, '',
  ].join('\n'));
  profile.env.E2E_OPENED_URLS = log;
  return () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
}

export const SIDEBAR = 'aside[aria-label="侧栏"]';

export async function openSidebar(s) {
  if ((await s.findAll(`${SIDEBAR}[data-state="open"]`)).length) return;
  await s.click('button[aria-label="显示侧栏"]');
  await s.waitForElement(`${SIDEBAR}[data-state="open"]`);
  await new Promise((r) => setTimeout(r, 300)); // let the slide-in finish before clicking inside
}

export const dialogButton = (label) => `//*[@role="dialog"]//button[normalize-space(.)="${label}"]`;

// Signs in the way a user does: sidebar, "登录", phone, code from the SMS log, agreement, submit.
export async function signInThroughDialog(s, service, phone) {
  await openSidebar(s);
  await s.click('//aside[@aria-label="侧栏"]//button[normalize-space(.)="登录"]', { using: 'xpath' });
  await s.waitForText('注册 / 登录');
  await (await s.waitForElement('[role="dialog"] input[name="phone"]')).sendKeys(phone);
  const seen = service.smsCodes(phone).length;
  const request = await s.waitForElement(dialogButton('获取验证码'), { using: 'xpath' });
  await s.waitFor(() => request.enabled(), { what: 'the code button to be enabled' });
  await request.click();
  const code = await service.waitForSmsCode(phone, seen);
  await (await s.waitForElement('[role="dialog"] input[name="code"]')).sendKeys(code);
  await s.click('[role="dialog"] [role="checkbox"][aria-label="同意协议"]');
  await s.click(dialogButton('登录'), { using: 'xpath' });
  await s.waitFor(async () => (await s.findAll('[role="dialog"] input[name="phone"]')).length === 0, {
    what: 'the login dialog to close after signing in',
  });
  await s.waitForElement(`${SIDEBAR} button[aria-haspopup="menu"]`, { timeoutMs: 15_000 }).catch(async () => {
    await openSidebar(s);
    return s.waitForElement(`${SIDEBAR} button[aria-haspopup="menu"]`);
  });
}

// The session drawer's chat: its composer and its conversation.
export const DRAWER = 'aside[aria-label="会话"]';
export const DRAWER_FIELD = `${DRAWER} textarea[aria-label="输入消息"]`;
export const DRAWER_CONVERSATION = `${DRAWER} [data-chat-view="conversation"]`;

/** Sends `text` from the drawer's composer once it takes input. */
export async function sendInDrawer(s, text) {
  const field = await s.waitForElement(DRAWER_FIELD);
  await s.waitFor(() => field.enabled(), { what: 'the composer to be enabled' });
  await field.sendKeys(text);
  await field.sendKeys(Keys.ENTER);
}
