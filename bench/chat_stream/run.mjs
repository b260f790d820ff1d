// Reply-stream benchmark: a 1 MB markdown reply streamed as 10 000 deltas through
// the chat's whole road in Chromium (framer, live turn, ConversationView), each delta rendered synchronously (flushSync) and
// timed; then the final text rendered once in a fresh root, and the two DOMs
// compared. Prints the per-delta means of the first and last tenth and their ratio
// (aim: at most 1.5), the whole stream against the single render, and whether the
// DOMs match. CHAT_STREAM_BYTES and CHAT_STREAM_DELTAS change the sizes.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../../web");
const require = createRequire(path.join(web, "package.json"));
const { chromium } = require("@playwright/test");
const { build } = await import(require.resolve("vite"));
const react = (await import(require.resolve("@vitejs/plugin-react"))).default;
const tailwindcss = (await import(require.resolve("@tailwindcss/vite"))).default;

const BYTES = Number(process.env.CHAT_STREAM_BYTES || 1024 * 1024);
const DELTAS = Number(process.env.CHAT_STREAM_DELTAS || 10_000);
// CHAT_STREAM_PROFILE=1 prints where the first and the last tenth spend their time.
const PROFILE = process.env.CHAT_STREAM_PROFILE === "1";
// CHAT_STREAM_GROW=chain or slice runs one of the two drivers only (see page/driver.tsx).
const GROW = process.env.CHAT_STREAM_GROW ? [process.env.CHAT_STREAM_GROW] : ["chain", "slice"];

const out = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-chat-stream-"));
await build({
  configFile: false,
  logLevel: "warn",
  root: path.join(here, "page"),
  base: "/",
  publicDir: false,
  plugins: [react(), tailwindcss()],
  // The page lives outside web/: its own bare imports resolve from web's packages.
  resolve: {
    alias: [
      { find: "@", replacement: web },
      { find: /^(react|react-dom)(\/.*)?$/, replacement: path.join(web, "node_modules/$1$2") },
    ],
  },
  build: { outDir: out, emptyOutDir: true, target: "es2022", reportCompressedSize: false, chunkSizeWarningLimit: 4096 },
});

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, "http://localhost");
  let file = path.resolve(out, "." + decodeURIComponent(url.pathname));
  if (!file.startsWith(out + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) file = path.join(out, "index.html");
  res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(origin);
  await page.waitForFunction(() => typeof window.__bench === "function");
  const profiles = [];
  if (PROFILE) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Profiler.enable");
    cdp.on("Profiler.consoleProfileFinished", (event) => profiles.push(event));
  }
  const print_profiles = () => {
    for (const { title, profile } of profiles.splice(0)) {
      const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
      const self = new Map();
      profile.samples.forEach((id, i) => {
        const { functionName, url, lineNumber, columnNumber } = nodes.get(id).callFrame;
        const key = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber}:${columnNumber}`;
        self.set(key, (self.get(key) ?? 0) + profile.timeDeltas[i] / 1000);
      });
      console.log(`-- ${title}: self time by function`);
      for (const [key, value] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`${value.toFixed(0).padStart(7)} ms  ${key}`);
    }
  };
  let failed = false;
  for (const grow of GROW) {
    await page.reload();
    await page.waitForFunction(() => typeof window.__bench === "function");
    const r = await page.evaluate((options) => window.__bench(options), { bytes: BYTES, deltas: DELTAS, grow, profile: PROFILE });
    print_profiles();
    const ratio = r.last_tenth_ms / r.first_tenth_ms;
    const ms = (value) => `${value.toFixed(3)} ms`;
    console.log(
      grow === "chain"
        ? "== the whole chain: event-stream bytes -> framer -> live turn -> ConversationView"
        : "== MarkdownContent alone, given prefixes of the final text (the view's own cost)",
    );
    console.log(`reply: ${(r.utf8_bytes / 1024 / 1024).toFixed(2)} MB in ${r.deltas} deltas, ${r.blocks} top-level elements`);
    console.log(`per delta: first tenth ${ms(r.first_tenth_ms)}, last tenth ${ms(r.last_tenth_ms)}, ratio ${ratio.toFixed(2)} (aim <= 1.5), slowest ${ms(r.max_ms)}`);
    console.log(`whole stream ${ms(r.stream_ms)} (finishing ${ms(r.finish_ms)}) against rendering the final text once ${ms(r.once_ms)}: ${(r.stream_ms / r.once_ms).toFixed(1)}x`);
    console.log(`answer after the last delta (cursor aside) equals the one-shot render: ${r.live_same_dom ? "yes" : "NO"}`);
    console.log(`final DOM equals the one-shot render: ${r.same_dom ? "yes" : "NO"}`);
    if (r.framer) console.log(`framer: ${r.framer.mb_s.toFixed(1)} MB/s (the reply's ${r.framer.mb.toFixed(2)} MB of events in 4 KB chunks, best of 5)`);
    if (r.mismatch) {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-chat-stream-mismatch-"));
      for (const [name, html] of Object.entries(r.mismatch)) fs.writeFileSync(path.join(dir, `${name}.html`), html.replaceAll("><", ">\n<"));
      console.log(`the answers compared are in ${dir}`);
    }
    failed ||= !r.same_dom || !r.live_same_dom;
  }
  process.exitCode = failed ? 1 : 0;
} finally {
  await browser.close();
  server.close();
  if (!PROFILE) fs.rmSync(out, { recursive: true, force: true });
  else console.log(`build kept in ${out}`);
}
