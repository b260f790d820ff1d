// Starts and stops the real pieces for end-to-end tests: the local service, a
// WebKitWebDriver, and the shell (through the driver, or directly). Every
// process started here is tagged with an environment marker so that cleanup
// can find it — including grandchildren such as the executor browser that the
// shell deliberately lets go of — without touching anything else on the box.

import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, waitFor, webkitCapabilities } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const E2E_DIR = path.resolve(here, '..');
export const REPO = path.resolve(E2E_DIR, '..', '..');
export const FIXTURES = path.join(E2E_DIR, 'fixtures');

export const SHELL_BIN = process.env.ORVANE_SHELL_BIN || path.join(REPO, 'shell/build/orvane');
export const SERVICE_BIN = process.env.ORVANE_SERVICE_BIN || path.join(REPO, 'service/build/orvane-service');
export const DRIVER_BIN = process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver';

export const APP_ORIGIN = 'orvane://app';
export const APP_INDEX = `${APP_ORIGIN}/index.html`;

const MARK = 'ORVANE_E2E_TAG';
const RUN_TAG = `${process.pid}-${Date.now().toString(36)}`;
let tagCounter = 0;

const tracked = new Set(); // child processes started directly
const tags = new Set(); // environment tags handed to process trees
const tempDirs = new Set();

export async function freePort() {
  const srv = net.createServer();
  srv.listen(0, '127.0.0.1');
  await once(srv, 'listening');
  const { port } = srv.address();
  srv.close();
  await once(srv, 'close');
  return port;
}

export async function portAnswers(port, host = '127.0.0.1', timeoutMs = 300) {
  return new Promise((resolve) => {
    const sock = net.connect({ port, host });
    const done = (ok) => { sock.destroy(); resolve(ok); };
    sock.setTimeout(timeoutMs, () => done(false));
    sock.once('connect', () => done(true));
    sock.once('error', () => done(false));
  });
}

export async function makeTempDir(prefix) {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), `orvane-e2e-${prefix}-`));
  tempDirs.add(dir);
  return dir;
}

function newTag() {
  const tag = `${RUN_TAG}-${++tagCounter}`;
  tags.add(tag);
  return tag;
}

function track(child, name) {
  tracked.add(child);
  child.once('exit', () => tracked.delete(child));
  child.e2eName = name;
  return child;
}

export function requireBinary(file, hint) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
  } catch {
    throw new Error(`missing executable ${file} — ${hint}`);
  }
}

// ---------------------------------------------------------------- service

export class Service {
  constructor(child, port, dataDir) {
    this.child = child;
    this.port = port;
    this.dataDir = dataDir;
    this.origin = `http://127.0.0.1:${port}`;
    this.apiBase = `${this.origin}/api/v1`;
    this.logPath = path.join(dataDir, 'service.log');
  }

  smsCodes(phone) {
    let text = '';
    try {
      text = fs.readFileSync(this.logPath, 'utf8');
    } catch {
      return [];
    }
    const re = new RegExp(`\\[sms\\] code for ${phone}: (\\d{6})`, 'g');
    return [...text.matchAll(re)].map((m) => m[1]);
  }

  // Waits for a code newer than the `seen` codes already logged for the phone.
  async waitForSmsCode(phone, seen = 0, timeoutMs = 10_000) {
    return waitFor(() => {
      const codes = this.smsCodes(phone);
      return codes.length > seen ? codes[codes.length - 1] : null;
    }, { timeoutMs, what: `SMS code for ${phone} in ${this.logPath}` });
  }

  async stop() {
    await stopChild(this.child);
  }
}

// The service's clock runs this many times faster than real time, so task plans of a
// minute finish in a second or two; sign-in codes (5 min) still last 7.5 s of real time.
export const SERVICE_TIME_SCALE = 40;

// The scripted agent answers without pacing; `agentScripts` names a file of extra replies.
export async function startService({ allowOrigins = [], timeScale = SERVICE_TIME_SCALE, agentScripts = null } = {}) {
  requireBinary(SERVICE_BIN, 'build it: cmake -S service -B service/build && cmake --build service/build');
  const dataDir = await makeTempDir('service');
  // The object store (presigned uploads) gets a free port of its own too.
  const args = ['--port', '0', '--object-store-port', '0', '--data-dir', dataDir, '--time-scale', String(timeScale), '--agent-pace', '0'];
  if (agentScripts) args.push('--agent-scripts', agentScripts);
  for (const o of allowOrigins) args.push('--allow-origin', o);
  const env = { ...process.env, [MARK]: newTag() };
  const child = track(spawn(SERVICE_BIN, args, { env, stdio: ['ignore', 'pipe', 'pipe'] }), 'service');
  let out = '';
  const [port, storePort] = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not listen within 20 s; output:\n${out}`)), 20_000);
    const onData = (buf) => {
      out += buf.toString('utf8');
      const m = out.match(/^listening on http:\/\/127\.0\.0\.1:(\d+)/m);
      const s = out.match(/object store listening on http:\/\/127\.0\.0\.1:(\d+)/);
      if (m && s) {
        clearTimeout(timer);
        resolve([Number(m[1]), Number(s[1])]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.once('exit', (code, sig) => {
      clearTimeout(timer);
      reject(new Error(`service exited (${code ?? sig}) before listening; output:\n${out}`));
    });
  });
  // Keep draining so a chatty log never blocks the service on a full pipe.
  child.stdout.resume();
  child.stderr.resume();
  const service = new Service(child, port, dataDir);
  service.objectStorePort = storePort;
  return service;
}

// ---------------------------------------------------------------- profile

// A user profile of its own for the shell: folders, keyring stays the session's.
export async function makeProfile(extraEnv = {}) {
  const root = await makeTempDir('profile');
  const dirs = {
    home: path.join(root, 'home'),
    config: path.join(root, 'config'),
    data: path.join(root, 'data'),
    cache: path.join(root, 'cache'),
    downloads: path.join(root, 'downloads'),
    runtime: path.join(root, 'runtime'),
  };
  for (const d of Object.values(dirs)) await fsp.mkdir(d, { recursive: true, mode: 0o700 });
  const tag = newTag();
  const env = {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_DOWNLOAD_DIR: dirs.downloads,
    // No accessibility bus under Xvfb.
    NO_AT_BRIDGE: '1',
    [MARK]: tag,
    ...extraEnv,
  };
  delete env.USERPROFILE;
  return { root, dirs, env, tag };
}

export const APP_ID = 'com.tallow.desktop';

export function profileFiles(profile) {
  return {
    windowState: path.join(profile.dirs.config, APP_ID, '.window-state.json'),
    preferences: path.join(profile.dirs.data, APP_ID, 'preferences.json'),
    log: path.join(profile.dirs.data, APP_ID, 'logs', 'Orvane.log'),
  };
}

// ---------------------------------------------------------------- driver + shell

export class Driver {
  constructor(child, port) {
    this.child = child;
    this.port = port;
    this.url = `http://127.0.0.1:${port}`;
    this.output = '';
  }
  async stop() {
    await stopChild(this.child);
  }
}

export async function startDriver(env) {
  const port = await freePort();
  const child = track(spawn(DRIVER_BIN, [`--port=${port}`, '--host=local'], { env, stdio: ['ignore', 'pipe', 'pipe'] }), 'driver');
  const driver = new Driver(child, port);
  const keep = (b) => { driver.output = (driver.output + b.toString('utf8')).slice(-20_000); };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${driver.output}`);
    const r = await fetch(`${driver.url}/status`, { signal: AbortSignal.timeout(1000) });
    return r.ok;
  }, { timeoutMs: 10_000, what: 'WebKitWebDriver /status' });
  return driver;
}

// One running shell under automation. `close()` ends the session and with it the
// shell window; the driver (and its environment) can start the shell again.
export class ShellApp {
  constructor(profile, driver, session) {
    this.profile = profile;
    this.driver = driver;
    this.session = session;
  }

  // Calls a bridge command from inside the page; never throws for a rejection.
  async invoke(cmd, args) {
    return this.session.executeAsync(
      `const [cmd, args, done] = arguments;
       const ipc = window.__ORVANE_IPC__;
       if (!ipc) { done({ ok: false, error: 'no bridge', type: 'none' }); return; }
       let p;
       try { p = args === undefined ? ipc.invoke(cmd) : ipc.invoke(cmd, args); }
       catch (e) { done({ ok: false, error: String(e), type: 'throw' }); return; }
       p.then((value) => done({ ok: true, value: value === undefined ? '<undefined>' : value }),
              (e) => done({ ok: false, error: typeof e === 'string' ? e : String(e), type: typeof e }));`,
      cmd, args === undefined ? null : args,
    ).then((r) => r, (e) => ({ ok: false, error: String(e), type: 'webdriver' }));
  }

  // Subscribes to shell events and records them in the page (window.__e2eEvents).
  async listen(eventNames) {
    return this.session.executeAsync(
      `const [names, done] = arguments;
       const ipc = window.__ORVANE_IPC__;
       window.__e2eEvents = window.__e2eEvents || [];
       Promise.all(names.map((event) => {
         // Kept as JSON text: the page's key order survives, which the driver's
         // own serialisation of returned objects does not promise.
         const handler = ipc.register_callback((e) => window.__e2eEvents.push(JSON.stringify(e)));
         return ipc.invoke('event|listen', { event, handler });
       })).then((ids) => done({ ok: true, ids }), (e) => done({ ok: false, error: String(e) }));`,
      eventNames,
    );
  }

  async events() {
    const texts = await this.session.execute('return window.__e2eEvents || [];');
    return texts.map((t) => JSON.parse(t));
  }

  async waitForPage(timeoutMs = 20_000) {
    await this.session.waitFor(
      () => this.session.execute(
        'return document.readyState === "complete" && !!document.getElementById("root") && document.getElementById("root").childElementCount > 0;',
      ),
      { timeoutMs, what: 'the page to mount into #root' },
    );
  }

  // Ends the session the way WebDriver does: the driver closes the browsing
  // context and the shell closes its window (saving its state) and exits. If it
  // is still there after a grace period, SIGTERM, which the shell treats alike.
  // Returns how it ended: 'session' or 'sigterm'.
  async close() {
    try {
      await this.session.delete();
    } catch {
      // The browser may be gone already; the driver may say so.
    }
    const gone = () => !shellProcesses(this.profile.tag).length;
    try {
      await waitFor(gone, { timeoutMs: 5_000, what: 'the shell to exit after the session ended' });
      return 'session';
    } catch {
      for (const pid of shellProcesses(this.profile.tag)) {
        try { process.kill(pid, 'SIGTERM'); } catch { /* gone */ }
      }
      try {
        await waitFor(gone, { timeoutMs: 10_000, what: 'the shell to exit on SIGTERM' });
        return 'sigterm';
      } catch {
        // A shell left running would take the next start of this profile for a second
        // instance and hand it the focus, so the next session would never get a window.
        for (const pid of shellProcesses(this.profile.tag)) {
          try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
        }
        await waitFor(gone, { timeoutMs: 5_000, what: 'the shell to exit on SIGKILL' }).catch(() => {});
        return 'sigkill';
      }
    }
  }
}

export async function startShell(profile, driver, { timeoutMs = 60_000 } = {}) {
  requireBinary(SHELL_BIN, 'build it: cmake -S shell -B shell/build && cmake --build shell/build');
  const session = await Session.create(driver.url, webkitCapabilities(SHELL_BIN, ['--automation']), { timeoutMs });
  await session.setTimeouts({ script: 30_000, pageLoad: 30_000, implicit: 0 });
  const app = new ShellApp(profile, driver, session);
  return app;
}

// Starts the shell binary directly (no WebDriver), in the profile's environment.
export function spawnShellDirect(profile, args = [], extraEnv = {}) {
  requireBinary(SHELL_BIN, 'build the shell first');
  const child = track(spawn(SHELL_BIN, args, {
    env: { ...profile.env, ...extraEnv },
    stdio: ['ignore', 'pipe', 'pipe'],
  }), 'shell-direct');
  child.output = '';
  const keep = (b) => { child.output = (child.output + b.toString('utf8')).slice(-20_000); };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  return child;
}

// ---------------------------------------------------------------- cleanup

// PIDs of live processes carrying the given tag in their environment.
export function taggedProcesses(tag) {
  const needle = Buffer.from(`${MARK}=${tag}\0`);
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const envBuf = fs.readFileSync(`/proc/${entry}/environ`);
      if (envBuf.includes(needle)) {
        const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
        const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
        if (state !== 'Z') pids.push(Number(entry));
      }
    } catch {
      // Process ended or is not ours to read.
    }
  }
  return pids;
}

// PIDs of shell main processes (not WebKit helpers) in the tagged tree.
export function shellProcesses(tag) {
  return taggedProcesses(tag).filter((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === fs.realpathSync(SHELL_BIN);
    } catch {
      return false;
    }
  });
}

async function stopChild(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, 'exit');
  child.kill('SIGTERM');
  const t = setTimeout(() => { try { child.kill('SIGKILL'); } catch { /* gone */ } }, graceMs);
  await exited;
  clearTimeout(t);
}

export function killTagged(tag, signal = 'SIGKILL') {
  for (const pid of taggedProcesses(tag)) {
    try { process.kill(pid, signal); } catch { /* gone */ }
  }
}

// Stops everything this module started. Safe to call more than once.
// Every file of a run shares one keyring (run.sh unlocks it once), and each file
// expects to start signed out: whatever a file signed in with goes when it ends.
function forgetStoredToken() {
  spawnSync('secret-tool', ['clear', 'service', 'com.tallow.desktop', 'username', 'access_token'], {
    stdio: 'ignore',
  });
}

export async function cleanupAll({ keepTemp = !!process.env.E2E_KEEP_TEMP } = {}) {
  await Promise.all([...tracked].map((c) => stopChild(c)));
  for (const tag of tags) {
    killTagged(tag, 'SIGTERM');
  }
  await new Promise((r) => setTimeout(r, 200));
  for (const tag of tags) killTagged(tag, 'SIGKILL');
  forgetStoredToken();
  if (!keepTemp) {
    for (const d of tempDirs) await fsp.rm(d, { recursive: true, force: true }).catch(() => {});
    tempDirs.clear();
  }
}

// A last resort when a test file dies without its after() hook running.
process.once('exit', () => {
  for (const c of tracked) { try { c.kill('SIGKILL'); } catch { /* gone */ } }
  for (const tag of tags) { try { killTagged(tag, 'SIGKILL'); } catch { /* gone */ } }
});
