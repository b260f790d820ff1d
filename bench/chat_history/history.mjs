// Opening a long conversation: the conversation view in Chromium opens a history of
// 500 realistic mixed messages (markdown with tables, lists and code, tool calls)
// and one of 50, each into a fresh React root inside a fixed-height scroller, and
// times each open from the render call to the frame after it painted. Prints the
// median of each and their ratio.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const web = path.join(repo, 'web');
const require = createRequire(path.join(web, 'package.json'));
const { chromium } = require('@playwright/test');
const ROUNDS = Number(process.env.HISTORY_ROUNDS || 15);
const WARMUP = 3;
const SIZES = [50, 500];

async function build_gallery(out) {
  const { build } = await import(require.resolve('vite'));
  const react = (await import(require.resolve('@vitejs/plugin-react'))).default;
  const tailwindcss = (await import(require.resolve('@tailwindcss/vite'))).default;
  await build({
    configFile: false,
    logLevel: 'warn',
    root: path.join(web, 'e2e/gallery'),
    base: '/',
    publicDir: false,
    mode: 'production',
    plugins: [react(), tailwindcss()],
    resolve: { alias: { '@': web } },
    build: { outDir: out, emptyOutDir: true, target: 'es2022', reportCompressedSize: false },
  });
}

function serve(root) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((req, res) => {
    let file = path.join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) file = path.join(root, 'index.html');
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const out = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-bench-history-'));
await build_gallery(out);
const { server, origin } = await serve(out);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  await page.goto(`${origin}/#conversation?state=bench`);
  await page.waitForFunction(() => typeof window.__open_history === 'function');
  const times = Object.fromEntries(SIZES.map((size) => [size, []]));
  for (let round = 0; round < WARMUP + ROUNDS; round++) {
    // Alternate the order so neither size always runs on a warmer page.
    for (const size of round % 2 ? [...SIZES].reverse() : SIZES) {
      const ms = await page.evaluate((count) => window.__open_history(count), size);
      if (round >= WARMUP) times[size].push(ms);
    }
  }
  const shown = {};
  for (const size of SIZES) {
    await page.evaluate((count) => window.__open_history(count), size);
    shown[size] = await page.evaluate(() => document.querySelectorAll('[data-message-id]').length);
  }
  const [small, large] = SIZES.map((size) => median(times[size]));
  for (const size of SIZES) {
    console.log(`open ${size} messages: median ${median(times[size]).toFixed(1)} ms (${ROUNDS} rounds), ${shown[size]} messages rendered at open`);
  }
  console.log(`ratio ${SIZES[1]}/${SIZES[0]}: ${(large / small).toFixed(2)} (aim <= 2)`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(out, { recursive: true, force: true });
}
