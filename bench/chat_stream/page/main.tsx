import "@/core/styles.css";
import { create_driver, render_once } from "./driver";
import { deltas_of, long_reply } from "./reply";

declare global {
  interface Window {
    __bench: (options: { bytes: number; deltas: number; grow: "concat" | "slice"; profile?: boolean }) => Promise<unknown>;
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

window.__bench = async ({ bytes, deltas: count, grow, profile = false }) => {
  const text = long_reply(bytes);
  const deltas = deltas_of(text, count);
  const streamed = document.getElementById("streamed")!;
  const once = document.getElementById("once")!;
  const driver = create_driver(streamed, grow === "concat" ? { kind: "concat" } : { kind: "slice", final: text });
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
  const t0 = performance.now();
  driver.finish();
  const finish_ms = performance.now() - t0;
  const stream_ms = performance.now() - started;
  await frame();
  const o0 = performance.now();
  const release = render_once(once, text);
  const once_ms = performance.now() - o0;
  // Charts draw once their lazy code has loaded and their box is measured.
  for (let i = 0; i < 20; i++) await frame();
  const same_dom = normalised(streamed.innerHTML) === normalised(once.innerHTML);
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
    blocks: streamed.querySelectorAll('[data-slot="markdown-content"] > *').length,
  };
  driver.unmount();
  release();
  return result;
};
