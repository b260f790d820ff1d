// Executor output flood: how responsive the page stays while the local executor
// writes as fast as it can, and how many lines per second reach the page.
//
// The page times a trivial bridge command (page -> shell -> page) every 20 ms,
// first while idle, then during the flood. Figures only; nothing is asserted.

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cleanupAll, freePort } from '../../tests/e2e/lib/harness.mjs';
import { makeAppProfile, openApp } from '../../tests/e2e/lib/app.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const LINES = Number(process.env.FLOOD_LINES || 200000);
const IDLE_MS = 4000;
const FLOOD_LIMIT_MS = Number(process.env.FLOOD_LIMIT_MS || 240000);

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => (s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN);
  return { n: s.length, median: at(0.5), p95: at(0.95), max: s.length ? s[s.length - 1] : NaN };
}

const fmt = (x) => (Number.isFinite(x) ? x.toFixed(1) : 'n/a');

async function main() {
  const port = await freePort();
  const profile = await makeAppProfile(
    { origin: `http://127.0.0.1:${port}`, apiBase: `http://127.0.0.1:${port}/api/v1` },
    { TALLOW_AI_AGENT_ROOT: path.join(here, 'agent'), FLOOD_LINES: String(LINES) },
  );
  const app = await openApp(profile);
  try {
    const saved = await app.invoke('save_token', { token: 'flood-bench' });
    if (!saved.ok) throw new Error(`save_token: ${saved.error}`);
    // A counting listener, and the sampler of bridge round trips.
    await app.session.executeAsync(`
      const done = arguments[0];
      const ipc = window.__ORVANE_IPC__;
      const b = window.__flood = { lines: 0, first: 0, last: 0, final: null, phase: 'idle', samples: { idle: [], flood: [] } };
      const onLog = ipc.register_callback(() => { b.lines++; b.last = performance.now(); if (!b.first) b.first = b.last; });
      const onStatus = ipc.register_callback((e) => {
        if (e.payload.status !== 'started') { b.final = e.payload; b.end = performance.now(); }
      });
      const sample = async () => {
        if (b.phase === 'stop') return;
        const phase = b.phase;
        const t0 = performance.now();
        await ipc.invoke('event|unlisten', { event: 'none', eventId: 0 });
        b.samples[phase]?.push(performance.now() - t0);
        setTimeout(sample, 20);
      };
      Promise.all([
        ipc.invoke('event|listen', { event: 'local-executor-log', handler: onLog }),
        ipc.invoke('event|listen', { event: 'local-executor-status', handler: onStatus }),
      ]).then(() => { sample(); done(true); });`);
    await new Promise((r) => setTimeout(r, IDLE_MS));
    const started = await app.session.executeAsync(`
      const done = arguments[1];
      window.__flood.phase = 'flood';
      window.__flood.start = performance.now();
      window.__ORVANE_IPC__.invoke('run_local_executor', { recordId: 'flood', apiBase: 'http://127.0.0.1:1', chromePort: arguments[0] })
        .then(() => done(null), (e) => done(String(e)));`, profile.chromePort);
    if (started) throw new Error(`run_local_executor: ${started}`);
    const t0 = Date.now();
    let state;
    for (;;) {
      await new Promise((r) => setTimeout(r, 1000));
      state = await app.session.execute('return { lines: window.__flood.lines, final: window.__flood.final };');
      if (state.final || Date.now() - t0 > FLOOD_LIMIT_MS) break;
    }
    const r = await app.session.execute(`
      const b = window.__flood; b.phase = 'stop';
      return { lines: b.lines, first: b.first, last: b.last, start: b.start, end: b.end || performance.now(),
               final: b.final, idle: b.samples.idle, flood: b.samples.flood };`);
    const idle = stats(r.idle);
    const flood = stats(r.flood);
    const seconds = (r.end - r.start) / 1000;
    console.log(`lines written by the executor: ${LINES}`);
    console.log(`lines delivered to the page:  ${r.lines}${r.final ? '' : ' (flood not finished within the limit)'}`);
    console.log(`final status: ${r.final ? `${r.final.status}, exit ${r.final.exit_code}` : 'not received'}`);
    console.log(`flood duration (start to final status): ${seconds.toFixed(2)} s`);
    console.log(`lines delivered per second: ${(r.lines / seconds).toFixed(0)}`);
    console.log(`bridge round trip idle  (ms): median ${fmt(idle.median)}  p95 ${fmt(idle.p95)}  max ${fmt(idle.max)}  (n=${idle.n})`);
    console.log(`bridge round trip flood (ms): median ${fmt(flood.median)}  p95 ${fmt(flood.p95)}  max ${fmt(flood.max)}  (n=${flood.n})`);
    console.log(`flood / idle: median ${fmt(flood.median / idle.median)}x  p95 ${fmt(flood.p95 / idle.p95)}x`);
  } finally {
    await app.close().catch(() => {});
    await cleanupAll();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
