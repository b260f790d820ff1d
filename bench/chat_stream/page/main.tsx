import "@/core/styles.css";
import { parse_block, StreamFramer } from "@/agent/chat/sse";
import { create_chain_driver, create_markdown_driver, frame_event, render_once, type Grow } from "./driver";
import { deltas_of, long_reply } from "./reply";

declare global {
  interface Window {
    __bench: (options: { bytes: number; deltas: number; grow: Grow; profile?: boolean }) => Promise<unknown>;
  }
}

const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Ids differ between two renders (useId); number them in order of appearance. */
function normalised(html: string): string {
  const ids = new Map<string, string>();
  for (const match of html.matchAll(/\bid="([^"]+)"/g)) if (!ids.has(match[1]!)) ids.set(match[1]!, `id${ids.size}`);
  let result = html;
  for (const [id, name] of ids) result = result.split(id).join(name);
  return result;
}

/** The reply as the service sends it, in chunks of 4 KB, framed by the page's framer: MB/s, best of 5. */
function framer_throughput(deltas: string[]): { mb: number; mb_s: number } {
  const frames = deltas.map((delta) => frame_event("message", { delta }));
  const total = frames.reduce((sum, frame) => sum + frame.length, 0);
  const body = new Uint8Array(total);
  let at = 0;
  for (const frame of frames) {
    body.set(frame, at);
    at += frame.length;
  }
  let best = Infinity;
  for (let run = 0; run < 5; run++) {
    const framer = new StreamFramer();
    let events = 0;
    const t0 = performance.now();
    for (let from = 0; from < total; from += 4096) {
      for (const block of framer.push(body.subarray(from, from + 4096))) if (parse_block(block)) events++;
    }
    best = Math.min(best, performance.now() - t0);
    if (events !== deltas.length) throw new Error(`framed ${events} events of ${deltas.length}`);
  }
  return { mb: total / 1e6, mb_s: total / 1e6 / (best / 1000) };
}

/** The markdown view of the answer: the last one in the container. */
function answer_html(container: HTMLElement): string {
  return [...container.querySelectorAll('[data-slot="markdown-content"]')].at(-1)?.outerHTML ?? "";
}

window.__bench = async ({ bytes, deltas: count, grow, profile = false }) => {
  const text = long_reply(bytes);
  const deltas = deltas_of(text, count);
  const streamed = document.getElementById("streamed")!;
  const once = document.getElementById("once")!;
  const driver = grow === "chain" ? create_chain_driver(streamed) : create_markdown_driver(streamed, text);
  const costs: number[] = [];
  const started = performance.now();
  const tenth_count = Math.floor(deltas.length / 10);
  for (const [index, delta] of deltas.entries()) {
    // With a profiler attached, the first and the last tenth are recorded apart.
    if (profile && index === 0) console.profile("first tenth");
    if (profile && index === tenth_count) console.profileEnd("first tenth");
    if (profile && index === deltas.length - tenth_count) console.profile("last tenth");
    const t0 = performance.now();
    driver.push(delta);
    costs.push(performance.now() - t0);
  }
  if (profile) console.profileEnd("last tenth");
  const deltas_ms = performance.now() - started;
  // The live answer after the last delta, without its cursor, once its charts have drawn:
  // the reply ends with a complete block, so it must equal the one-shot render too.
  for (let i = 0; i < 20; i++) await frame();
  const live = [...streamed.querySelectorAll('[data-slot="markdown-content"]')].at(-1)?.cloneNode(true) as HTMLElement | undefined;
  live?.querySelector('[data-slot="streaming-cursor"]')?.remove();
  const t0 = performance.now();
  driver.finish();
  const finish_ms = performance.now() - t0;
  const stream_ms = deltas_ms + finish_ms;
  await frame();
  // Charts take the width of their box: the one-shot render gets the answer's width.
  const answer = [...streamed.querySelectorAll('[data-slot="markdown-content"]')].at(-1);
  if (answer) once.style.width = `${answer.getBoundingClientRect().width}px`;
  const o0 = performance.now();
  const release = render_once(once, text);
  const once_ms = performance.now() - o0;
  // Charts draw once their lazy code has loaded and their box is measured.
  for (let i = 0; i < 20; i++) await frame();
  const same_dom = normalised(answer_html(streamed)) === normalised(answer_html(once));
  const live_same_dom = normalised(live?.outerHTML ?? "") === normalised(answer_html(once));
  const tenth = Math.floor(costs.length / 10);
  const mean = (list: number[]) => list.reduce((a, b) => a + b, 0) / list.length;
  const result = {
    utf8_bytes: new TextEncoder().encode(text).length,
    deltas: costs.length,
    first_tenth_ms: mean(costs.slice(0, tenth)),
    last_tenth_ms: mean(costs.slice(-tenth)),
    max_ms: Math.max(...costs),
    stream_ms,
    finish_ms,
    once_ms,
    same_dom,
    live_same_dom,
    // On a mismatch, what differed (the runner writes it out).
    mismatch: same_dom && live_same_dom ? null : { once: normalised(answer_html(once)), final: normalised(answer_html(streamed)), live: normalised(live?.outerHTML ?? "") },
    blocks: once.querySelectorAll('[data-slot="markdown-content"] > *').length,
    framer: grow === "chain" ? framer_throughput(deltas) : null,
  };
  driver.unmount();
  release();
  return result;
};
