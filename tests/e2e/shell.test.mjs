// The shell as the page sees it: every bridge command and event, over the real
// transport, in the real binary, with the real keyring and files on disk.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  APP_ORIGIN, cleanupAll, freePort, profileFiles, shellProcesses,
} from './lib/harness.mjs';
import {
  FIXTURE_AGENT_ROOT, makeAppProfile, openApp, readJson, waitForPublish,
} from './lib/app.mjs';

const NOT_SIGNED_IN = '尚未登录，无法启动本机执行器';
const BUSY = '已有本机发布正在执行，请等它结束后再发';

let service;
let profile;
let app;
let reportPath;

before(async () => {
  // The shell needs no service for these cases; a closed loopback port keeps the
  // page's own calls (if any) from going anywhere.
  const port = await freePort();
  service = { origin: `http://127.0.0.1:${port}`, apiBase: `http://127.0.0.1:${port}/api/v1` };
  profile = await makeAppProfile(service);
  reportPath = path.join(profile.dirs.downloads, '周报 report.html');
  app = await openApp(profile, { ORVANE_TEST_SAVE_PATH: reportPath });
});

after(async () => {
  await app?.close().catch(() => {});
  await cleanupAll();
});

function rejected(r) {
  assert.equal(r.ok, false, `expected a rejection, got ${JSON.stringify(r)}`);
  assert.equal(r.type, 'string', `rejections are plain strings, got ${r.type}: ${r.error}`);
  return r.error;
}

function resolved(r) {
  assert.equal(r.ok, true, `expected success, got rejection: ${r.error}`);
  return r.value;
}

describe('first start', () => {
  test('the window opens at 1280 × 820 and the page is the embedded index', async () => {
    const rect = await app.session.getWindowRect();
    assert.equal(rect.width, 1280);
    assert.equal(rect.height, 820);
    const info = await app.session.execute(`return {
      href: location.href, title: document.title, lang: document.documentElement.lang,
      shell: window.__ORVANE_SHELL__, api: window.__ORVANE_CONFIG__ && window.__ORVANE_CONFIG__.api_base_url };`);
    assert.ok(info.href.startsWith(`${APP_ORIGIN}/`), info.href);
    assert.equal(info.title, 'Orvane');
    assert.equal(info.lang, 'zh-CN');
    assert.equal(info.shell, true);
    assert.equal(info.api, service.apiBase);
  });

  test('the window cannot be made smaller than 1024 × 680', async () => {
    const rect = await app.session.setWindowRect({ width: 700, height: 400 });
    assert.ok(rect.width >= 1024 && rect.height >= 680, JSON.stringify(rect));
  });
});

describe('token vault', () => {
  test('with nothing stored, load gives null and clear succeeds', async () => {
    assert.equal(resolved(await app.invoke('clear_token')), null);
    assert.equal(resolved(await app.invoke('load_token')), null);
    assert.equal(resolved(await app.invoke('clear_token')), null);
  });

  test('tokens round-trip; the limit is 1280 UTF-16 units and a refusal keeps the previous token', async () => {
    const cases = [
      { name: 'ascii', token: 'eyJhbGciOi.J9.sig-_/+=', ok: true },
      { name: '1280 BMP units', token: '令'.repeat(1280), ok: true },
      { name: '1281 BMP units', token: '令'.repeat(1281), ok: false },
      // Astral characters count two units each: 640 of them is exactly the limit.
      { name: '640 astral chars', token: '😀'.repeat(640), ok: true },
      { name: '640 astral chars + 1', token: `${'😀'.repeat(640)}x`, ok: false },
    ];
    let stored = null;
    for (const c of cases) {
      const r = await app.invoke('save_token', { token: c.token });
      if (c.ok) {
        assert.equal(resolved(r), null, c.name);
        stored = c.token;
      } else {
        assert.ok(rejected(r).length > 0, c.name);
      }
      assert.equal(resolved(await app.invoke('load_token')), stored, `after ${c.name}`);
    }
    assert.equal(resolved(await app.invoke('clear_token')), null);
    assert.equal(resolved(await app.invoke('load_token')), null);
  });
});

describe('command checks', () => {
  const rejections = [
    { cmd: 'save_token', args: {}, names: ['token', 'save_token'] },
    { cmd: 'save_token', args: { token: 42 }, names: ['token', 'save_token'] },
    { cmd: 'save_report_file', args: { fileName: 'a.html' }, names: ['content', 'save_report_file'] },
    { cmd: 'run_local_executor', args: { recordId: 'r', apiBase: 'http://x', chromePort: 70000 }, names: ['chromePort', 'run_local_executor'] },
    { cmd: 'run_local_executor', args: { recordId: 'r', apiBase: 'http://x', chromePort: '9222' }, names: ['chromePort', 'run_local_executor'] },
    { cmd: 'run_local_executor', args: { recordId: 'r', apiBase: 'http://x', chromePort: -1 }, names: ['chromePort', 'run_local_executor'] },
    { cmd: 'run_local_executor', args: { apiBase: 'http://x', chromePort: 9222 }, names: ['recordId', 'run_local_executor'] },
    { cmd: 'format_disk', args: {}, names: ['format_disk'] },
    { cmd: 'window|close', args: {}, names: ['window|close'] },
    { cmd: 'fs|read_text_file', args: { path: '/etc/passwd' }, names: ['fs|read_text_file'] },
  ];

  test('bad arguments, unknown commands and refused operations are rejected with a text naming them', async () => {
    for (const c of rejections) {
      const text = rejected(await app.invoke(c.cmd, c.args));
      for (const n of c.names) assert.ok(text.includes(n), `${c.cmd} ${JSON.stringify(c.args)}: "${text}" should name ${n}`);
    }
    // None of the rejected publishes may have started anything.
    assert.equal(fs.existsSync(profile.executorRecord), false);
  });

  test('the URL opener refuses schemes other than http, https, mailto and tel', async () => {
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'orvane://app/index.html']) {
      rejected(await app.invoke('opener|open_url', { url }));
    }
  });

  test('a publish while signed out is refused and emits nothing', async () => {
    await app.listen(['local-executor-status', 'local-executor-log']);
    resolved(await app.invoke('clear_token'));
    const text = rejected(await app.invoke('run_local_executor', { recordId: 'exit-0', apiBase: service.origin, chromePort: profile.chromePort }));
    assert.equal(text, NOT_SIGNED_IN);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await app.events(), []);
  });
});

describe('what reaches the bridge', () => {
  test('calls whose text a strict JSON reader refuses are still answered', async () => {
    // JSON.stringify writes a lone surrogate as \ud800, which the shell's reader refuses.
    const r = await app.session.executeAsync(`
      const done = arguments[0];
      const ipc = window.__ORVANE_IPC__;
      const settle = (p) => Promise.race([
        p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) })),
        new Promise((res) => setTimeout(() => res({ pending: true }), 5000))]);
      let deep = [];
      // Deep enough to refuse, shallow enough for the page's own JSON.stringify.
      for (let i = 0; i < 1000; i++) deep = [deep];
      Promise.all([
        settle(ipc.invoke('log|write', { level: 5, message: 'lone \\ud800 half' })),
        settle(ipc.invoke('save_report_file', { fileName: 'r.html', content: '<p>\\udc00</p>' })),
        settle(ipc.invoke('store|set', { rid: 1, key: 'k', value: deep })),
      ]).then(done);`);
    assert.deepEqual(r[0], { ok: true, v: null });
    assert.deepEqual(r[1], { ok: true, v: reportPath });
    assert.equal(fs.readFileSync(reportPath, 'utf8'), '<p>\ufffd</p>');
    assert.equal(r[2].ok, false, JSON.stringify(r[2]));
    assert.match(r[2].e, /嵌套/);
    // And the shell is still there to answer.
    assert.equal(resolved(await app.invoke('window|toggle_maximize')), null);
    resolved(await app.invoke('window|toggle_maximize'));
  });

  test('script inside a frame of the page neither runs nor reaches the bridge', async () => {
    resolved(await app.invoke('save_token', { token: 'before-frames' }));
    const r = await app.session.executeAsync(`
      const done = arguments[0];
      const ran = [];
      window.addEventListener('message', (e) => ran.push(String(e.data)));
      const probe = (name) => '<script>parent.postMessage("ran:' + name + '", "*");' +
        'try { window.webkit.messageHandlers.orvane.postMessage(JSON.stringify({ id: 1, cmd: "save_token", args: { token: "frame-direct" } })); } catch (e) {}' +
        'try { parent.__ORVANE_IPC__.invoke("save_token", { token: "frame-parent" }); } catch (e) {}<' + '/script>';
      const frames = [];
      const add = (f) => { document.body.appendChild(f); frames.push(f); };
      let f = document.createElement('iframe');
      f.srcdoc = probe('srcdoc');
      add(f);
      f = document.createElement('iframe');
      f.setAttribute('sandbox', 'allow-scripts allow-same-origin');
      f.srcdoc = probe('sandbox-allowing-scripts');
      add(f);
      const holder = document.createElement('div');
      const model = document.createElement('iframe');
      model.setAttribute('srcdoc', probe('parsed'));
      holder.innerHTML = model.outerHTML;
      document.body.appendChild(holder);
      frames.push(holder.firstChild);
      f = document.createElement('iframe');
      f.src = 'orvane://app/index.html#/frame';
      add(f);
      setTimeout(() => {
        const same = frames[3];
        let mounted = false;
        try { mounted = !!(same.contentDocument && same.contentDocument.getElementById('root').childElementCount); } catch (e) {}
        done({ ran, sandbox: frames.map((x) => x.getAttribute('sandbox')), mounted });
        frames.forEach((x) => x.remove());
        holder.remove();
      }, 2500);`);
    assert.deepEqual(r.ran, []);
    for (const flags of r.sandbox) assert.ok(flags !== null && !/allow-scripts/i.test(flags), `sandbox="${flags}"`);
    assert.equal(r.mounted, false, 'the page loaded into a frame must not run');
    assert.equal(resolved(await app.invoke('load_token')), 'before-frames');
  });

  test('a message posted to the channel without the page\'s key changes nothing and gets no answer', async () => {
    resolved(await app.invoke('save_token', { token: 'kept' }));
    const answered = await app.session.executeAsync(`
      const done = arguments[0];
      const ipc = window.__ORVANE_IPC__;
      const seen = [];
      const resolve = ipc.__resolve;
      ipc.__resolve = (id, ok, value) => { seen.push(id); return resolve(id, ok, value); };
      window.webkit.messageHandlers.orvane.postMessage(
        JSON.stringify({ id: 424242, cmd: 'save_token', args: { token: 'stray' } }));
      setTimeout(() => { ipc.__resolve = resolve; done(seen.includes(424242)); }, 1000);`);
    assert.equal(answered, false);
    assert.equal(resolved(await app.invoke('load_token')), 'kept');
  });
});

describe('shell log', () => {
  test('page records at information level and above reach the log file in its line format; debug is dropped', async () => {
    const marker = `e2e-${Date.now()}`;
    resolved(await app.invoke('log|write', { level: 5, message: `未捕获错误：${marker} error`, location: 'boot@orvane://app/assets/index.js:1:2' }));
    resolved(await app.invoke('log|write', { level: 3, message: `${marker} info` }));
    resolved(await app.invoke('log|write', { level: 2, message: `${marker} debug` }));
    const file = profileFiles(profile).log;
    const lines = await app.session.waitFor(() => {
      const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
      const mine = text.split('\n').filter((l) => l.includes(marker));
      return mine.length >= 2 ? mine : null;
    }, { what: `page records in ${file}` });
    const format = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[[^\]]+\]\[(ERROR|WARN|INFO)\] /;
    for (const l of lines) assert.match(l, format);
    assert.ok(lines.some((l) => l.includes('[ERROR]') && l.endsWith(`未捕获错误：${marker} error`)), lines.join('\n'));
    assert.ok(lines.some((l) => l.includes('[INFO]') && l.endsWith(`${marker} info`)), lines.join('\n'));
    assert.ok(!lines.some((l) => l.includes(`${marker} debug`)), 'debug records are dropped');
  });
});

describe('report export', () => {
  test('writes UTF-8 as sent, replaces an existing file completely, reports write failures', async () => {
    const long = '<!doctype html><meta charset="utf-8"><h1>周报 — 线索 ✓</h1>\r\n<p>第二行</p>\n'.repeat(50);
    const short = '<p>短</p>';
    const first = resolved(await app.invoke('save_report_file', { fileName: 'weekly.html', content: long }));
    assert.equal(first, reportPath);
    assert.equal(fs.readFileSync(reportPath, 'utf8'), long);
    resolved(await app.invoke('save_report_file', { fileName: 'weekly.html', content: short }));
    assert.deepEqual(fs.readFileSync(reportPath), Buffer.from(short, 'utf8'), 'no BOM, no trailing remains');

    // A folder where the file should go makes the write itself fail.
    fs.rmSync(reportPath);
    fs.mkdirSync(reportPath);
    const text = rejected(await app.invoke('save_report_file', { fileName: 'weekly.html', content: short }));
    assert.ok(text.startsWith('写入文件失败：') && text.length > '写入文件失败：'.length, text);
    fs.rmdirSync(reportPath);
  });
});

describe('downloads', () => {
  test('a file the page downloads lands in the Downloads folder, and a second one never overwrites the first', async () => {
    const download = (text) => app.session.execute(`
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([arguments[0]], { type: 'application/json' }));
      a.download = '数据导出.json';
      document.body.append(a);
      a.click();
      a.remove();`, text);
    const files = () => fs.readdirSync(profile.dirs.downloads).filter((f) => f.endsWith('.json'));

    await download('{"第一":1}');
    const [first] = await app.session.waitFor(() => (files().length === 1 ? files() : null), { what: 'the first download' });
    assert.equal(first, '数据导出.json');
    await download('{"第二":2}');
    const both = await app.session.waitFor(() => (files().length === 2 ? files() : null), { what: 'the second download' });
    const second = both.find((f) => f !== first);
    const content = (name) => fs.readFileSync(path.join(profile.dirs.downloads, name), 'utf8');
    await app.session.waitFor(() => content(second) === '{"第二":2}', { what: 'the second download written' });
    assert.equal(content(first), '{"第一":1}', 'the first download is left as it was');
  });
});

describe('pages and routes', () => {
  test('any path under the origin serves the index page, and a reload on a hash route comes back', async () => {
    for (const p of ['/content', '/chat/3f2a9c', '/admin/users/']) {
      await app.session.navigate(`${APP_ORIGIN}${p}`);
      await app.waitForPage();
      assert.equal(await app.session.title(), 'Orvane', p);
    }
    await app.session.navigate(`${APP_ORIGIN}/index.html#/admin/users`);
    await app.waitForPage();
    await app.session.refresh();
    await app.waitForPage();
    const after = await app.session.execute('return { hash: location.hash, shell: window.__ORVANE_SHELL__ };');
    assert.equal(after.shell, true, 'the bridge is injected again after a reload');
    assert.ok(after.hash.startsWith('#/'), after.hash);
    await app.session.navigate(`${APP_ORIGIN}/index.html`);
    await app.waitForPage();
  });
});

describe('restart', () => {
  test('token, preferences and window geometry survive a restart', async () => {
    const token = `restart-${Date.now()}`;
    resolved(await app.invoke('save_token', { token }));

    const rid = resolved(await app.invoke('store|load', { path: 'preferences.json' }));
    assert.ok(Number.isInteger(rid), `resource id: ${rid}`);
    const alert = { enabled: true, threshold: '50.00' };
    assert.deepEqual(resolved(await app.invoke('store|get', { rid, key: 'account.balance_alert' })), [null, false]);
    resolved(await app.invoke('store|set', { rid, key: 'account.balance_alert', value: alert }));
    resolved(await app.invoke('store|save', { rid }));
    assert.deepEqual(readJson(profileFiles(profile).preferences)['account.balance_alert'], alert);

    const wanted = { x: 120, y: 90, width: 1150, height: 740 };
    const set = await app.session.setWindowRect(wanted);
    assert.deepEqual({ width: set.width, height: set.height }, { width: wanted.width, height: wanted.height });
    const before = await app.session.getWindowRect();

    // Ending the WebDriver session closes the window, as a user's close would.
    assert.equal(await app.close(), 'session', 'the shell exits when its session ends');
    assert.equal(shellProcesses(profile.tag).length, 0, 'the shell has exited');
    assert.ok(fs.existsSync(profileFiles(profile).windowState), 'window state written on the way out');

    app = await openApp(profile, { ORVANE_TEST_SAVE_PATH: '::cancel' });
    assert.equal(resolved(await app.invoke('load_token')), token);
    const rid2 = resolved(await app.invoke('store|load', { path: 'preferences.json' }));
    assert.deepEqual(resolved(await app.invoke('store|get', { rid: rid2, key: 'account.balance_alert' })), [alert, true]);
    assert.deepEqual(await app.session.getWindowRect(), before);
  });

  test('a cancelled save dialog resolves to null and writes nothing', async () => {
    const before = fs.readdirSync(profile.dirs.downloads);
    assert.equal(resolved(await app.invoke('save_report_file', { fileName: 'x.html', content: 'x' })), null);
    assert.deepEqual(fs.readdirSync(profile.dirs.downloads), before);
  });
});

describe('local publish', () => {
  const STARTED = { status: 'started', exit_code: null, message: '正在启动本机执行器' };
  const cases = [
    {
      id: 'exit-0', status: 'succeeded', exit_code: 0, message: '本机发布完成',
      stdout: ['executor start exit-0', 'step 2 of 2'], stderr: ['warming up', '  fixture summary for exit-0  '],
    },
    {
      id: 'exit-2', status: 'failed', exit_code: 2, message: 'fixture summary for exit-2',
      stdout: ['executor start exit-2', 'step 2 of 2'], stderr: ['warming up', '  fixture summary for exit-2  '],
    },
    {
      id: 'exit-2-quiet', status: 'failed', exit_code: 2, message: '知乎未登录，请先在执行器浏览器里登录',
      stdout: ['executor start exit-2-quiet', 'step 2 of 2'], stderr: ['warming up', '   '],
    },
    {
      id: 'exit-137-quiet', status: 'failed', exit_code: 137, message: '本机发布失败（退出码 137）',
      stdout: ['executor start exit-137-quiet', 'step 2 of 2'], stderr: ['warming up', '   '],
    },
    {
      // Nothing after the undecodable line reaches the page; the status still follows the exit code.
      id: 'nonutf8', status: 'succeeded', exit_code: 0, message: '本机发布完成',
      stdout: ['第一行 before'], stderr: [],
    },
  ];

  let token;
  before(async () => {
    token = `publish-${Date.now()}`;
    resolved(await app.invoke('save_token', { token }));
    const r = await app.listen(['local-executor-status', 'local-executor-log']);
    assert.equal(r.ok, true, JSON.stringify(r));
  });

  test('the executor browser is started once, and the executor gets its command line and environment', async () => {
    const apiBase = service.origin;
    resolved(await app.invoke('run_local_executor', { recordId: 'exit-0', apiBase, chromePort: profile.chromePort }));
    await waitForPublish(app, 'exit-0');
    const chromeProfile = path.join(profile.dirs.home, '.tallow-executor', 'chrome');
    const chrome = readJson(path.join(chromeProfile, 'fake-chrome.json'));
    assert.equal(chrome.argv[0], `--user-data-dir=${chromeProfile}`);
    assert.equal(chrome.argv[1], `--remote-debugging-port=${profile.chromePort}`);
    // Chromium will not start as root with its sandbox on; the shell adds the switch only then.
    const rest = chrome.argv.slice(2);
    assert.deepEqual(rest.slice(0, -1), process.getuid() === 0 ? ['--no-sandbox'] : []);
    assert.match(rest[rest.length - 1], /^https:\/\/(www\.)?zhihu\.com/);
    const exec = readJson(profile.executorRecord);
    assert.deepEqual(exec.argv, ['publish', '--record-id', 'exit-0', '--api-base', apiBase, '--port', String(profile.chromePort)]);
    assert.equal(fs.realpathSync(exec.cwd), fs.realpathSync(FIXTURE_AGENT_ROOT));
    assert.equal(exec.pythonpath, 'src');
    assert.equal(exec.token, token);

    // A browser already listens now: the next publish must not start another one.
    resolved(await app.invoke('run_local_executor', { recordId: 'exit-2', apiBase, chromePort: profile.chromePort }));
    await waitForPublish(app, 'exit-2');
    assert.equal(readJson(path.join(chromeProfile, 'fake-chrome.json')).pid, chrome.pid);
  });

  test('events come in order with the status and message of each exit', async () => {
    for (const c of cases) {
      if (c.id !== 'exit-0' && c.id !== 'exit-2') {
        resolved(await app.invoke('run_local_executor', { recordId: c.id, apiBase: service.origin, chromePort: profile.chromePort }));
      }
      await waitForPublish(app, c.id);
      await new Promise((r) => setTimeout(r, 300)); // anything emitted late would show up now
      const events = (await app.events()).filter((e) => e.payload?.record_id === c.id);
      const first = events[0];
      const last = events[events.length - 1];
      assert.equal(first.event, 'local-executor-status', c.id);
      assert.deepEqual(Object.keys(first.payload), ['record_id', 'status', 'exit_code', 'message']);
      assert.deepEqual(first.payload, { record_id: c.id, ...STARTED });
      assert.equal(last.event, 'local-executor-status', `${c.id}: the final status is the last event`);
      assert.deepEqual(last.payload, { record_id: c.id, status: c.status, exit_code: c.exit_code, message: c.message });
      const lines = events.slice(1, -1);
      assert.ok(lines.every((e) => e.event === 'local-executor-log'), `${c.id}: only log lines in between`);
      for (const e of lines) assert.deepEqual(Object.keys(e.payload), ['record_id', 'stream', 'line']);
      assert.deepEqual(lines.filter((e) => e.payload.stream === 'stdout').map((e) => e.payload.line), c.stdout, `${c.id} stdout`);
      assert.deepEqual(lines.filter((e) => e.payload.stream === 'stderr').map((e) => e.payload.line), c.stderr, `${c.id} stderr`);
      assert.equal(events.filter((e) => e.payload.status === 'started').length, 1, `${c.id}: started once`);
    }
  });

  test('one publish at a time: the same record is accepted again, another is refused until the first ends', async () => {
    const args = (recordId) => ({ recordId, apiBase: service.origin, chromePort: profile.chromePort });
    resolved(await app.invoke('run_local_executor', args('slow-0')));
    assert.equal(resolved(await app.invoke('run_local_executor', args('slow-0'))), null);
    assert.equal(rejected(await app.invoke('run_local_executor', args('exit-0-quiet'))), BUSY);
    const events = await waitForPublish(app, 'slow-0');
    assert.equal(events.filter((e) => e.payload.status === 'started').length, 1, 'only one run of slow-0');
    resolved(await app.invoke('run_local_executor', args('exit-0-quiet')));
    const done = await waitForPublish(app, 'exit-0-quiet');
    assert.equal(done[done.length - 1].payload.status, 'succeeded');
  });

  test('after a reload the page gets each event once: the old page\'s subscriptions are gone', async () => {
    await app.session.refresh();
    await app.waitForPage();
    assert.equal((await app.listen(['local-executor-status', 'local-executor-log'])).ok, true);
    resolved(await app.invoke('run_local_executor', { recordId: 'exit-3-quiet', apiBase: service.origin, chromePort: profile.chromePort }));
    await waitForPublish(app, 'exit-3-quiet');
    await new Promise((r) => setTimeout(r, 300));
    const events = (await app.events()).filter((e) => e.payload?.record_id === 'exit-3-quiet');
    const kinds = events.map((e) => e.payload.status ?? e.payload.stream).sort();
    assert.deepEqual(kinds, ['failed', 'started', 'stderr', 'stderr', 'stdout', 'stdout']);
  });
});
