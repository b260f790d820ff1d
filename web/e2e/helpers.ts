import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expect, type Page, type Request } from "@playwright/test";
import { GALLERY_PREFIX } from "./global_setup";

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_SHELL = path.join(here, "fixtures", "fake_shell.js");

// Every worker talks to a service of its own (global_setup); a restarted worker keeps
// its parallel index, so it comes back to the same service.
const LANE = process.env.TEST_PARALLEL_INDEX ?? "0";
const lane_setting = (name: string): string => process.env[`${name}_${LANE}`] ?? "";

export const PAGE_ORIGIN = process.env.ORVANE_E2E_PAGE_ORIGIN ?? "";
export const API_BASE = lane_setting("ORVANE_E2E_API_BASE");
export const OBJECT_STORE = lane_setting("ORVANE_E2E_OBJECT_STORE");
const SERVICE_LOG = lane_setting("ORVANE_E2E_SERVICE_LOG");
// Tokens outlive a restarted worker, so a retry does not run into the SMS resend limit.
const TOKEN_FILE = SERVICE_LOG ? path.join(path.dirname(SERVICE_LOG), "e2e_tokens.json") : "";

export const PHONES = {
  admin: "13800000001",
  operator: "13800000002",
  finance: "13800000003",
  reader: "13800000004",
  newcomer: "13800000005",
} as const;

export function sms_codes(phone: string): string[] {
  let text = "";
  try {
    text = fs.readFileSync(SERVICE_LOG, "utf8");
  } catch {
    return [];
  }
  return [...text.matchAll(new RegExp(`\\[sms\\] code for ${phone}: (\\d{6})`, "g"))].map((match) => match[1]);
}

/** Waits for a code newer than the `seen` codes already logged for the phone. */
export async function wait_for_sms_code(phone: string, seen: number): Promise<string> {
  let code = "";
  await expect
    .poll(() => {
      const codes = sms_codes(phone);
      code = codes.length > seen ? codes[codes.length - 1] : "";
      return code;
    }, { message: `SMS code for ${phone} in the service log`, timeout: 10_000 })
    .not.toBe("");
  return code;
}

async function envelope(response: Response) {
  const body = (await response.json()) as { code: number; message: string; data: any };
  if (body.code !== 0) throw new Error(`${response.url}: ${body.code} ${body.message}`);
  return body.data;
}

/** A signed-in token for a demo phone, made through the service's own sign-in. */
export async function token_for(phone: string): Promise<string> {
  const saved: Record<string, string> = TOKEN_FILE && fs.existsSync(TOKEN_FILE) ? JSON.parse(fs.readFileSync(TOKEN_FILE, "utf8")) : {};
  if (saved[phone]) return saved[phone];
  const seen = sms_codes(phone).length;
  await envelope(await fetch(`${API_BASE}/auth/sms-codes`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ phone }),
  }));
  const code = await wait_for_sms_code(phone, seen);
  const data = await envelope(await fetch(`${API_BASE}/auth/sessions`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ phone, code }),
  }));
  saved[phone] = data.access_token;
  fs.writeFileSync(TOKEN_FILE, JSON.stringify(saved));
  return data.access_token;
}

/**
 * Installs the shell stand-in before the page's scripts. With a token the
 * stand-in's vault starts holding it (once: later reloads keep what the page did
 * to the vault).
 */
async function install_fake_shell(page: Page, token: string | null): Promise<void> {
  await page.addInitScript(
    ({ api_base_url, token }) => {
      (window as any).__ORVANE_FAKE_CONFIG__ = { api_base_url, signed_out: token === null && !sessionStorage.getItem("__e2e_seeded") };
      if (token !== null && !sessionStorage.getItem("__e2e_seeded")) {
        sessionStorage.setItem("__orvane_fake_vault__", JSON.stringify(token));
      }
      sessionStorage.setItem("__e2e_seeded", "1");
    },
    { api_base_url: API_BASE, token },
  );
  await page.addInitScript({ path: FAKE_SHELL });
}

/** Opens the built page at `route` with the shell stand-in installed. */
export async function open_app(page: Page, route: string, options: { token?: string } = {}): Promise<void> {
  await install_fake_shell(page, options.token ?? null);
  await page.goto(`${PAGE_ORIGIN}/#${route}`);
}

/**
 * Opens the test-only gallery (e2e/gallery, served under GALLERY_PREFIX) with the
 * shell stand-in, so the views it shows can reach the real service as `token`'s user.
 */
export async function open_gallery(page: Page, query: string, options: { token?: string } = {}): Promise<void> {
  await install_fake_shell(page, options.token ?? null);
  await page.goto(`${PAGE_ORIGIN}${GALLERY_PREFIX}${query}`);
}

// The closed sidebar is hidden from assistive technology, so find it by its label.
export function sidebar_of(page: Page) {
  return page.locator('aside[aria-label="侧栏"]');
}

/** Notices live outside any open dialog, which hides them from role queries. */
export function notice(page: Page, text: string) {
  return page.locator("[data-slot=notice]").filter({ hasText: text });
}

export async function open_sidebar(page: Page): Promise<void> {
  await page.getByRole("button", { name: "显示侧栏" }).click();
  await expect(sidebar_of(page)).toHaveAttribute("data-state", "open");
}

/** Group keys and item labels shown in the sidebar, in order. */
export async function sidebar_shape(page: Page): Promise<Array<[string, string[]]>> {
  const sidebar = sidebar_of(page);
  return sidebar.locator("[data-nav-group]").evaluateAll((groups) =>
    groups.map((group) => [
      group.getAttribute("data-nav-group") ?? "",
      [...group.querySelectorAll("li")].map((item) => (item.textContent ?? "").trim()),
    ]),
  );
}

/** The route after "#", read from the page itself (history.replaceState included). */
export async function route_of(page: Page): Promise<string> {
  return page.evaluate(() => location.hash.replace(/^#/, ""));
}

/** The `data` of a read from the service as `token`'s user; fails the test on a refusal. */
export async function read_api(token: string, path: string) {
  const response = await fetch(`${API_BASE}${path}`, { headers: { authorization: `Bearer ${token}` } });
  const body = (await response.json()) as { code: number; data: any };
  expect(body.code).toBe(0);
  return body.data;
}

/** The JSON bodies the page sends with `method` to paths matching `path`, in order, from now on. */
export function sent_bodies(page: Page, method: string, path: RegExp) {
  const bodies: any[] = [];
  page.on("request", (request: Request) => {
    if (request.method() === method && path.test(new URL(request.url()).pathname)) bodies.push(request.postDataJSON());
  });
  return bodies;
}
