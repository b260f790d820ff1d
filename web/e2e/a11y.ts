import AxeBuilder from "@axe-core/playwright";
import { expect, type Page } from "@playwright/test";

const BLOCKING = new Set(["serious", "critical"]);

/**
 * Runs axe over what the page shows now and fails when it finds a serious or
 * critical violation. Every screen, dialog and state a test brings up should
 * pass through here, so a new page is audited as soon as its test lands.
 *
 * Besides the WCAG A/AA and best-practice rules this also runs
 * `label-content-name-mismatch`: a control's accessible name must contain its
 * visible text, or speech users cannot name what they see.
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
  // A fully sandboxed frame runs no script, axe's included, and waiting for it
  // never ends; what it shows is the agent's article, not the product's own view.
  const results = await new AxeBuilder({ page })
    .options({ rules: { "label-content-name-mismatch": { enabled: true } } })
    .exclude("iframe[sandbox]")
    .analyze();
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
