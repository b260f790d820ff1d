#!/usr/bin/env node
// Starts the local service and the shell (no WebDriver) on an Xvfb of its own,
// waits for the page, and writes a PNG of the whole screen for people to look at.
//
//   node tests/e2e/screenshot.mjs [out.png] [--wait SECONDS] [--route /admin/users]
//
// The shell runs inside a private D-Bus session with a freshly unlocked keyring,
// so it starts signed out, exactly as on a new machine.

import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import {
  SHELL_BIN, cleanupAll, makeProfile, makeTempDir, requireBinary, shellProcesses, startService,
} from './lib/harness.mjs';
import { waitFor } from './lib/webdriver.mjs';

const argv = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = argv.indexOf(name);
  if (i < 0) return fallback;
  const v = argv[i + 1];
  argv.splice(i, 2);
  return v;
};
const waitSeconds = Number(opt('--wait', '5'));
const route = opt('--route', '');
const out = path.resolve(argv[0] || 'orvane-screen.png');

const children = [];
function stop(child) {
  if (child.exitCode === null && child.signalCode === null) {
    try { child.kill('SIGTERM'); } catch { /* gone */ }
  }
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  children.push(xvfb);
  let text = '';
  xvfb.stdio[3].on('data', (b) => { text += b.toString(); });
  await waitFor(() => /\d+\n/.test(text), { timeoutMs: 10_000, what: 'Xvfb to report its display' });
  return `:${text.trim()}`;
}

async function main() {
  requireBinary(SHELL_BIN, 'build the shell first');
  const display = await startXvfb();
  const service = await startService();
  const profile = await makeProfile({
    DISPLAY: display,
    ORVANE_API_BASE_URL: service.apiBase,
    ...(route ? { ORVANE_START_URI: `orvane://app/index.html#${route}` } : {}),
  });
  profile.env.XDG_RUNTIME_DIR = profile.dirs.runtime;
  const keyringHome = await makeTempDir('keyring');
  // The keyring gets a folder of its own; the shell keeps its profile's environment.
  const inner = `eval "$(echo -n test | HOME='${keyringHome}' XDG_DATA_HOME='${keyringHome}' `
    + 'gnome-keyring-daemon --unlock --components=secrets | sed "s/^/export /")"; exec "$0"';
  const shell = spawn('dbus-run-session', ['--', 'sh', '-c', inner, SHELL_BIN], {
    env: profile.env, stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(shell);
  let log = '';
  shell.stdout.on('data', (b) => { log += b; });
  shell.stderr.on('data', (b) => { log += b; });
  await waitFor(() => /窗口 main 已打开/.test(log) || shell.exitCode !== null, {
    timeoutMs: 20_000, what: 'the shell window',
  });
  if (shell.exitCode !== null) throw new Error(`the shell exited (${shell.exitCode}):\n${log}`);
  // No driver to ask: give the page time to load its script and fetch from the service.
  await new Promise((r) => setTimeout(r, waitSeconds * 1000));
  execFileSync('import', ['-display', display, '-window', 'root', out]);
  console.log(`wrote ${out}`);
  // The shell quits cleanly on SIGTERM; its session bus and keyring follow it.
  for (const pid of shellProcesses(profile.tag)) process.kill(pid, 'SIGTERM');
  await Promise.race([once(shell, 'exit'), new Promise((r) => setTimeout(r, 5000))]);
  await service.stop();
}

let code = 0;
try {
  await main();
} catch (e) {
  console.error(e.message);
  code = 1;
} finally {
  for (const c of children.reverse()) stop(c);
  await cleanupAll();
}
process.exit(code);
