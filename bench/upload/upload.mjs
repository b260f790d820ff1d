// Upload benchmark: the built page in Chromium uploads a large video through the
// media page (presign, parts (8 MB or more, at most 16) PUT one after another to the object store, then
// complete), and curl PUTs the same file in one piece to a presigned single-PUT
// address of the same store code. Prints both times, their ratio, and the page's
// JS heap and renderer RSS sampled during the upload, for each file size.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const require = createRequire(path.join(repo, 'web/package.json'));
const { chromium } = require('@playwright/test');

const SERVICE = process.env.ORVANE_SERVICE_BIN || path.join(repo, 'service/build/orvane-service');
const DIST = path.join(repo, 'web/dist');
const FAKE_SHELL = path.join(repo, 'web/e2e/fixtures/fake_shell.js');
const SIZES_MB = (process.env.UPLOAD_SIZES_MB || '50,200').split(',').map(Number);
const ADMIN = '13800000001';

function staticServer() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = path.join(DIST, decodeURIComponent(url.pathname));
    if (!file.startsWith(DIST) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) file = path.join(DIST, 'index.html');
    const type = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' }[path.extname(file)] || 'application/octet-stream';
    res.writeHead(200, { 'content-type': type });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

function startService(args) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-bench-upload-'));
  const child = spawn(SERVICE, ['--port', '0', '--object-store-port', '0', '--data-dir', dataDir, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${out}`)), 30_000);
    child.stdout.on('data', (b) => {
      out += b;
      const api = out.match(/^listening on http:\/\/127\.0\.0\.1:(\d+)/m);
      const store = out.match(/object store listening on http:\/\/127\.0\.0\.1:(\d+)/);
      if (api && store) {
        clearTimeout(timer);
        resolve({ child, dataDir, api: `http://127.0.0.1:${api[1]}/api/v1`, log: path.join(dataDir, 'service.log') });
      }
    });
    child.stderr.resume();
  });
}

async function signIn(svc) {
  const post = (p, body) => fetch(`${svc.api}${p}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json());
  await post('/auth/sms-codes', { phone: ADMIN });
  let code = null;
  for (let i = 0; i < 100 && !code; i++) {
    const m = [...fs.readFileSync(svc.log, 'utf8').matchAll(/\[sms\] code for 13800000001: (\d{6})/g)];
    code = m.length ? m[m.length - 1][1] : null;
    if (!code) await new Promise((r) => setTimeout(r, 100));
  }
  return (await post('/auth/sessions', { phone: ADMIN, code })).data.access_token;
}

function makeFile(dir, mb) {
  const file = path.join(dir, `bench-${mb}mb.mp4`);
  const chunk = Buffer.alloc(1 << 20);
  for (let i = 0; i < chunk.length; i++) chunk[i] = (i * 131 + 17) & 0xff;
  const fd = fs.openSync(file, 'w');
  for (let i = 0; i < mb; i++) {
    chunk[0] = i & 0xff;
    fs.writeSync(fd, chunk);
  }
  fs.closeSync(fd);
  return file;
}

// curl -T of the whole file to a presigned single-PUT address; seconds.
async function curlSingle(svc, token, file) {
  const headers = { authorization: `Bearer ${token}`, 'content-type': 'application/json' };
  const size = fs.statSync(file).size;
  const p = (await (await fetch(`${svc.api}/media-assets/uploads/presign`, {
    method: 'POST', headers, body: JSON.stringify({ kind: 'video', filename: path.basename(file), size_bytes: size }),
  })).json()).data;
  if (p.mode !== 'single') throw new Error('the curl baseline needs a single-PUT address');
  const started = process.hrtime.bigint();
  execFileSync('curl', ['-sS', '-f', '-o', '/dev/null', '-T', file, p.upload_url]);
  const done = await (await fetch(`${svc.api}/media-assets/uploads/complete`, {
    method: 'POST', headers,
    body: JSON.stringify({ object_key: p.object_key, upload_token: p.upload_token, kind: 'video', filename: path.basename(file), scope: 'library' }),
  })).json();
  if (done.code !== 0) throw new Error(`complete failed: ${done.message}`);
  return Number(process.hrtime.bigint() - started) / 1e9;
}

// The largest resident set among the browser's renderer processes, in KB.
async function rendererRssKb(browserCdp) {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  let kb = 0;
  for (const p of processInfo.filter((p) => p.type === 'renderer')) {
    try {
      const m = fs.readFileSync(`/proc/${p.id}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
      if (m) kb = Math.max(kb, Number(m[1]));
    } catch { /* gone */ }
  }
  return kb;
}

async function pageUpload(browser, pageOrigin, svc, token, file) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await page.addInitScript(({ api, token }) => {
    window.__ORVANE_FAKE_CONFIG__ = { api_base_url: api };
    sessionStorage.setItem('__orvane_fake_vault__', JSON.stringify(token));
  }, { api: svc.api, token });
  await page.addInitScript({ path: FAKE_SHELL });
  await page.goto(`${pageOrigin}/#/media`);
  await page.locator('[data-slot=asset-card]').first().waitFor({ timeout: 30_000 });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const browserCdp = await browser.newBrowserCDPSession();
  const heap = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'JSHeapUsedSize').value;
  const before = { heap: await heap(), rss: await rendererRssKb(browserCdp) };
  let peak = { ...before };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      try {
        peak = { heap: Math.max(peak.heap, await heap()), rss: Math.max(peak.rss, await rendererRssKb(browserCdp)) };
      } catch { /* page busy */ }
      await new Promise((r) => setTimeout(r, 250));
    }
  })();
  const started = process.hrtime.bigint();
  await page.locator('[data-page=media] input[type="file"]').setInputFiles(file);
  await page.locator('[data-slot=notice]', { hasText: /视频素材已上传|上传失败|失败/ }).waitFor({ timeout: 600_000 });
  const failure = await page.locator('[data-slot=notice]', { hasText: /失败/ }).allTextContents();
  if (failure.length) throw new Error(`the page's upload failed: ${failure.join(' ')}`);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  // The service logs each request's duration: the last complete is this upload's.
  const completes = [...fs.readFileSync(svc.log, 'utf8').matchAll(/POST \/api\/v1\/media-assets\/uploads\/complete 200 (\d+)ms/g)];
  const complete_seconds = completes.length ? Number(completes[completes.length - 1][1]) / 1000 : NaN;
  sampling = false;
  await sampler;
  await context.close();
  return { seconds, complete_seconds, before, peak };
}

const mb = (bytes) => (bytes / (1 << 20)).toFixed(1);

const { server, origin } = await staticServer();
// PAGE_PART_SIZE (bytes) changes the page's part size, e.g. above the file size to
// see Chromium's own single-PUT speed.
const pageSvc = await startService(['--allow-origin', origin, ...(process.env.PAGE_PART_SIZE ? ['--upload-part-size', process.env.PAGE_PART_SIZE] : [])]);
// The same binary and store code with parts larger than the file: its presign
// hands out one single-PUT address, the baseline curl sends to.
const curlSvc = await startService(['--upload-part-size', String(1 << 30)]);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-bench-files-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const pageToken = await signIn(pageSvc);
  const curlToken = await signIn(curlSvc);
  console.log('upload benchmark: page = Chromium, media page, parts of 8 MB or more (at most 16) one after another; curl = one PUT');
  for (const size of SIZES_MB) {
    const file = makeFile(tmp, size);
    const curl = await curlSingle(curlSvc, curlToken, file);
    const page = await pageUpload(browser, origin, pageSvc, pageToken, file);
    console.log(
      `${size} MB: page ${page.seconds.toFixed(2)} s (${(size / page.seconds).toFixed(0)} MB/s; joining the parts ${page.complete_seconds.toFixed(2)} s of it), ` +
      `curl ${curl.toFixed(2)} s (${(size / curl).toFixed(0)} MB/s), ratio ${(page.seconds / curl).toFixed(2)}× curl; ` +
      `JS heap ${mb(page.before.heap)} → peak ${mb(page.peak.heap)} MB, renderer RSS ${mb(page.before.rss * 1024)} → peak ${mb(page.peak.rss * 1024)} MB`,
    );
    fs.rmSync(file);
  }
} finally {
  await browser.close();
  for (const s of [pageSvc, curlSvc]) {
    s.child.kill('SIGTERM');
    await new Promise((r) => s.child.once('exit', r));
    fs.rmSync(s.dataDir, { recursive: true, force: true });
  }
  fs.rmSync(tmp, { recursive: true, force: true });
  server.close();
}
