// The axe accessibility audit inside the real shell's web view: axe-core is put into
// the page once per load through WebDriver, then run on what the page shows.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const AXE_SOURCE = path.join(here, '..', '..', '..', 'web', 'node_modules', 'axe-core', 'axe.min.js');
let source = null;

/** Serious and critical violations on the current page, as short readable lines. */
export async function seriousAxeViolations(s) {
  source ??= fs.readFileSync(AXE_SOURCE, 'utf8');
  const present = await s.execute('return typeof window.axe === "object";');
  if (!present) {
    await s.execute(`${source}\n;return typeof window.axe === "object";`);
  }
  const found = await s.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.axe
      .run(document, { exclude: [['iframe[sandbox]']] })
      .then((r) => done(r.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', '))))
      .catch((e) => done(['axe failed: ' + String(e)]));
  `);
  return found;
}
