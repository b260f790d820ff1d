#!/usr/bin/env node
// Prints the gzipped size of what the index page loads before anything else:
// the entry script, the style sheet and every modulepreloaded chunk. Lazy route
// chunks are not counted; they are fetched only when a route needs them.
// Usage: node bench/page_size/run.mjs [path/to/dist]   (build first: cd web && npm run build)
import { readFileSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const SCRIPT_TARGET_KB = 200;
const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(process.argv[2] ?? join(here, "..", "..", "web", "dist"));
const index_path = join(dist, "index.html");
if (!existsSync(index_path)) {
  console.error(`no ${index_path}; build the page first (cd web && npm run build)`);
  process.exit(1);
}
const html = readFileSync(index_path, "utf8");

const attr = (tag, name) => new RegExp(`\\b${name}\\s*=\\s*["']([^"']+)["']`, "i").exec(tag)?.[1];
const entries = [];
for (const [tag] of html.matchAll(/<script\b[^>]*>/gi)) {
  const src = attr(tag, "src");
  if (src) entries.push({ kind: "script", href: src });
}
for (const [tag] of html.matchAll(/<link\b[^>]*>/gi)) {
  const rel = (attr(tag, "rel") ?? "").toLowerCase();
  const href = attr(tag, "href");
  if (!href) continue;
  if (rel === "stylesheet") entries.push({ kind: "style", href });
  else if (rel === "modulepreload") entries.push({ kind: "script (preload)", href });
}

const kb = (n) => (n / 1024).toFixed(1);
let script_gzip = 0;
let style_gzip = 0;
console.log(`page size of ${dist}`);
console.log("kind              raw KB   gzip KB  file");
for (const entry of entries) {
  const file = join(dist, entry.href.replace(/^\//, "").replace(/^\.\//, ""));
  if (!existsSync(file)) {
    console.log(`${entry.kind.padEnd(16)}  missing: ${entry.href}`);
    continue;
  }
  const bytes = readFileSync(file);
  const gz = gzipSync(bytes, { level: 9 }).length;
  if (entry.kind.startsWith("script")) script_gzip += gz;
  else style_gzip += gz;
  console.log(`${entry.kind.padEnd(16)} ${kb(bytes.length).padStart(7)}  ${kb(gz).padStart(8)}  ${entry.href}`);
}
console.log("");
console.log(`initial script (gzip): ${kb(script_gzip)} KB of the ${SCRIPT_TARGET_KB} KB target` +
  ` (${script_gzip / 1024 <= SCRIPT_TARGET_KB ? "within" : "over"}, ${((script_gzip / 1024 / SCRIPT_TARGET_KB) * 100).toFixed(0)}%)`);
console.log(`initial style (gzip):  ${kb(style_gzip)} KB`);
