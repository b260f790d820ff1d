// Reply-stream benchmark of the page's own code, without a browser: a 1 MB markdown
// reply as 10 000 `message` deltas, framed as the service frames them, goes through
// the framer and the live-turn state in 4 KB chunks. Prints the framer's throughput
// and the cost per delta of the last tenth against the first tenth (which must stay
// near 1: a delta must not cost more as the reply grows).
//
//   node bench/chat_stream/framer.mjs [--deltas N] [--bytes N]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../../web");
const arg = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const DELTAS = arg("--deltas", 10_000);
const BYTES = arg("--bytes", 1_000_000);
const CHUNK = 4096;

async function load_modules() {
  const { build } = await import(pathToFileURL(path.join(web, "node_modules/rolldown/dist/index.mjs")).href).catch(
    () => import(pathToFileURL(path.join(web, "node_modules/rolldown/dist/index.js")).href),
  );
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "chat-stream-bench-"));
  const entry = path.join(out, "entry.ts");
  fs.writeFileSync(
    entry,
    `export * from ${JSON.stringify(path.join(web, "agent/chat/sse.ts"))};\n` +
      `export * from ${JSON.stringify(path.join(web, "agent/chat/turn_state.ts"))};\n`,
  );
  await build({ input: entry, output: { file: path.join(out, "bundle.mjs"), format: "esm" }, logLevel: "silent" });
  const modules = await import(pathToFileURL(path.join(out, "bundle.mjs")).href);
  fs.rmSync(out, { recursive: true, force: true });
  return modules;
}

/** Markdown-ish deltas of mixed CJK and ASCII text, about BYTES of UTF-8 in all. */
function make_deltas() {
  const words = ["内容运营", "点击率", " **增长** ", "| 渠道 | 留资 |\n", "- 要点\n", "`code` ", "abc ", "😀", "\n\n## 小节\n"];
  const per = Math.max(1, Math.round(BYTES / DELTAS));
  const deltas = [];
  let i = 0;
  for (let n = 0; n < DELTAS; n++) {
    let delta = "";
    while (Buffer.byteLength(delta) < per) delta += words[i++ % words.length];
    deltas.push(delta);
  }
  return deltas;
}

const m = await load_modules();
const deltas = make_deltas();
const frames = deltas.map((delta) => `event: message\ndata: ${JSON.stringify({ code: 0, message: "", data: { delta } })}\n\n`);
const body = Buffer.from(frames.join("") + `event: done\ndata: ${JSON.stringify({ code: 0, message: "", data: { finish_reason: "completed" } })}\n\n`);
const chunks = [];
for (let at = 0; at < body.length; at += CHUNK) chunks.push(new Uint8Array(body.subarray(at, at + CHUNK)));

// Framer alone, best of 5.
let best = Infinity;
for (let run = 0; run < 5; run++) {
  const framer = new m.StreamFramer();
  const start = performance.now();
  let blocks = 0;
  for (const chunk of chunks) for (const block of framer.push(chunk)) if (m.parse_block(block)) blocks++;
  best = Math.min(best, performance.now() - start);
  if (blocks !== DELTAS + 1) throw new Error(`framed ${blocks} blocks, expected ${DELTAS + 1}`);
}
const mb = body.length / 1e6;

// Framing + decoding + the live-turn state, timed per delta, median of 5 runs per position.
const runs = 5;
const per_delta = new Float64Array(DELTAS);
const samples = Array.from({ length: DELTAS }, () => []);
let final_text = "";
for (let run = 0; run < runs; run++) {
  const framer = new m.StreamFramer();
  let state = m.start_turn(m.INITIAL_TURN_STATE, "bench");
  let index = 0;
  for (const chunk of chunks) {
    const start = performance.now();
    const blocks = framer.push(chunk);
    let handled = 0;
    for (const block of blocks) {
      const raw = m.parse_block(block);
      const event = raw && m.decode_event(raw);
      if (event) {
        state = m.apply_event(state, event);
        handled++;
      }
    }
    const spent = performance.now() - start;
    for (let k = 0; k < handled && index < DELTAS; k++) samples[index++].push(spent / Math.max(handled, 1));
  }
  final_text = state.turn.all_text;
}
for (let i = 0; i < DELTAS; i++) per_delta[i] = samples[i].sort((a, b) => a - b)[Math.floor(samples[i].length / 2)];
if (final_text !== deltas.join("")) throw new Error("the streamed text differs from the reply");
const tenth = Math.floor(DELTAS / 10);
const mean = (from, to) => {
  let sum = 0;
  for (let i = from; i < to; i++) sum += per_delta[i];
  return sum / (to - from);
};
const first = mean(0, tenth);
const last = mean(DELTAS - tenth, DELTAS);

console.log(`reply: ${mb.toFixed(2)} MB of SSE, ${DELTAS} deltas, ${chunks.length} chunks of ${CHUNK} bytes`);
console.log(`framer: ${(mb / (best / 1000)).toFixed(1)} MB/s (${best.toFixed(1)} ms)`);
console.log(`per delta (framing + state): first tenth ${(first * 1000).toFixed(2)} µs, last tenth ${(last * 1000).toFixed(2)} µs, ratio ${(last / first).toFixed(2)}`);
