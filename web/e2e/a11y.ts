import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { expect, type Page } from "@playwright/test";
import type { AxeResults, RunOptions } from "axe-core";

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// Besides the WCAG A/AA and best-practice rules this also runs
// `label-content-name-mismatch`: a control's accessible name must contain its
// visible text, or speech users cannot name what they see.
const RUN_OPTIONS: RunOptions = {
  rules: { "label-content-name-mismatch": { enabled: true } },
  resultTypes: ["violations"],
  // The product's only frame is the article preview, fully sandboxed: it runs no
  // script, axe's included, and what it shows is the agent's article, not our view.
  iframes: false,
};

/**
 * axe is injected once per document and run in place. The Playwright wrapper injects
 * it anew on every call and finishes each run in a fresh page, which cost over a
 * second an audit: a quarter of an hour across the browser suite.
 */
async function run_axe(page: Page): Promise<AxeResults> {
  const loaded = await page.evaluate(() => typeof (window as { axe?: unknown }).axe !== "undefined");
  if (!loaded) await page.evaluate(AXE_SOURCE);
  return page.evaluate(
    (options) =>
      (window as unknown as { axe: { run: (context: unknown, options: RunOptions) => Promise<AxeResults> } }).axe.run(
        { exclude: [["iframe[sandbox]"]] },
        options,
      ),
    RUN_OPTIONS,
  );
}

const BLOCKING = new Set(["serious", "critical"]);

/**
 * Runs axe over what the page shows now and fails when it finds a serious or
 * critical violation. Every screen, dialog and state a test brings up should
 * pass through here, so a new page is audited as soon as its test lands.
 */
export async function expect_no_serious_a11y_violations(page: Page, label: string): Promise<void> {
  // Let transitions (the sidebar's slide, dialog fades) settle, so colours are read at rest.
  await page.evaluate(
    () =>
      new Promise<void>((resolve) => {
        // Endless ones (skeleton pulses) never finish and change no colour that matters.
        const running = document
          .getAnimations()
          .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
          .map((animation) => animation.finished.catch(() => undefined));
        void Promise.all(running).then(() => requestAnimationFrame(() => resolve()));
      }),
  );
  const results = await run_axe(page);
  // A Radix modal layer (menu, select) marks everything outside it aria-hidden
  // with data-aria-hidden while it traps focus and pointer input inside itself,
  // so nothing under those marks can be reached; axe cannot see the trap and
  // reports the focusable content beneath. Only nodes carrying that mark are dropped.
  const hidden_by_modal_layer = await page.evaluate(
    (selectors) => selectors.filter((selector) => document.querySelector(selector)?.getAttribute("data-aria-hidden") === "true"),
    results.violations
      .filter((violation) => violation.id === "aria-hidden-focus")
      .flatMap((violation) => violation.nodes.map((node) => node.target.join(" "))),
  );
  const found = results.violations
    .map((violation) => ({
      ...violation,
      nodes: violation.nodes.filter(
        (node) => !(violation.id === "aria-hidden-focus" && hidden_by_modal_layer.includes(node.target.join(" "))),
      ),
    }))
    .filter((violation) => BLOCKING.has(violation.impact ?? "") && violation.nodes.length > 0)
    .map((violation) => ({
      rule: violation.id,
      impact: violation.impact,
      help: violation.help,
      nodes: violation.nodes.map((node) => `${node.target.join(" ")}: ${node.failureSummary ?? ""}`.replace(/\s+/g, " ")),
    }));
  expect(found, `accessibility of ${label}`).toEqual([]);
}
