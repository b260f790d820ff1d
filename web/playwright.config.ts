import os from "node:os";
import { defineConfig } from "@playwright/test";

// Browser tests of the built page (web/dist) against the real local service.
// e2e/global_setup.ts starts both and hands their addresses over in the environment.
export default defineConfig({
  testDir: "./e2e",
  testMatch: "*.spec.ts",
  globalSetup: "./e2e/global_setup.ts",
  // Spec files are spread over the workers, each with a service of its own
  // (e2e/global_setup.ts); the tests of one file run in order in one worker. The
  // suite is bound by the processor (a browser, the page and a service per worker, with
  // the full-stack tests beside it), so one worker per two cores.
  workers: Number(process.env.ORVANE_E2E_WORKERS ?? Math.max(1, Math.floor(os.cpus().length / 2))),
  fullyParallel: false,
  retries: 0,
  timeout: 30_000,
  expect: { timeout: 7_000 },
  reporter: [["list"]],
  outputDir: "./test-results/playwright",
  grepInvert: process.env.ORVANE_LOOK ? undefined : /@look/,
  use: {
    viewport: { width: 1280, height: 820 },
    locale: "zh-CN",
    timezoneId: "Asia/Shanghai",
    acceptDownloads: true,
    trace: "off",
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});
