// Where the platform service lives. Built in at build time, but trusted start-up
// code (the shell's injected script, a test's init script) may point the page at
// another address through window.__ORVANE_CONFIG__ before any page script runs.

declare global {
  interface Window {
    __ORVANE_CONFIG__?: { api_base_url?: unknown };
  }
}

const BUILT_IN_BASE_URL = "http://127.0.0.1:8790/api/v1";

export function resolve_api_base_url(
  runtime: unknown = typeof window !== "undefined" ? window.__ORVANE_CONFIG__?.api_base_url : undefined,
  build_time: unknown = import.meta.env.VITE_API_BASE_URL,
): string {
  let chosen = BUILT_IN_BASE_URL;
  if (typeof runtime === "string" && /^https?:\/\//.test(runtime)) chosen = runtime;
  else if (typeof build_time === "string" && build_time !== "") chosen = build_time;
  return chosen.replace(/\/+$/, "");
}

/** Scheme, host and port of a base address, without its path. */
export function origin_of(base_url: string): string {
  try {
    return new URL(base_url).origin;
  } catch {
    return base_url.replace(/^([a-z][a-z0-9+.-]*:\/\/[^/?#]*).*$/i, "$1");
  }
}

/** The service's base address, ending in /api/v1, without a trailing slash. */
export const api_base_url: string = resolve_api_base_url();

/** The service's origin: handed to the local executor and used for avatar addresses. */
export const api_origin: string = origin_of(api_base_url);
