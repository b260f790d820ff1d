#!/usr/bin/env node
// Prints the gzipped size of what the index page loads before anything else:
// the entry script, the style sheet and every modulepreloaded chunk. Lazy route
// chunks are not counted; they are fetched only when a route needs them.
// Usage: node bench/page_size/run.mjs [--check] [--budget-kb N] [path/to/dist]
//   (build first: cd web && npm run build)
//   --check        exit with status 1 when the initial script is over its budget (CI)
//   --budget-kb N  the budget in KB of gzip, default 160
import { readFileSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

let budget_kb = 160;
let check = false;
let dist_arg;
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--check") check = true;
  else if (args[i] === "--budget-kb") budget_kb = Number(args[++i]);
  else dist_arg = args[i];
}
if (!Number.isFinite(budget_kb) || budget_kb <= 0) {
  console.error("--budget-kb needs a positive number of KB");
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(dist_arg ?? join(here, "..", "..", "web", "dist"));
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

if (!entries.some((entry) => entry.kind.startsWith("script"))) {
  console.error(`${index_path} names no script; is this a build of the page?`);
  process.exit(1);
}

const kb = (n) => (n / 1024).toFixed(1);
let script_gzip = 0;
let missing = 0;
let style_gzip = 0;
console.log(`page size of ${dist}`);
console.log("kind              raw KB   gzip KB  file");
for (const entry of entries) {
  const file = join(dist, entry.href.replace(/^\//, "").replace(/^\.\//, ""));
  if (!existsSync(file)) {
    console.log(`${entry.kind.padEnd(16)}  missing: ${entry.href}`);
    missing++;
    continue;
  }
  const bytes = readFileSync(file);
  const gz = gzipSync(bytes, { level: 9 }).length;
  if (entry.kind.startsWith("script")) script_gzip += gz;
  else style_gzip += gz;
  console.log(`${entry.kind.padEnd(16)} ${kb(bytes.length).padStart(7)}  ${kb(gz).padStart(8)}  ${entry.href}`);
}
console.log("");
const within = script_gzip / 1024 <= budget_kb;
console.log(`initial script (gzip): ${kb(script_gzip)} KB of the ${budget_kb} KB budget` +
  ` (${within ? "within" : "over"}, ${((script_gzip / 1024 / budget_kb) * 100).toFixed(0)}%)`);
console.log(`initial style (gzip):  ${kb(style_gzip)} KB`);
if (missing > 0) console.log(`${missing} file(s) named by the index page are missing`);
if (check && (!within || missing > 0)) {
  console.error(missing > 0 ? "page size check failed: the build is incomplete" :
    `page size check failed: the initial script is ${kb(script_gzip)} KB, over the ${budget_kb} KB budget`);
  process.exit(1);
}
