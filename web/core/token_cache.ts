// The page's copy of the access token kept by the shell's token vault. The vault is
// asked once per page life; after that the cache answers and is kept in step.
import { invoke } from "./bridge";

const NOT_LOADED = Symbol("not loaded");
let cache: string | null | typeof NOT_LOADED = NOT_LOADED;

/** The current token, or undefined when none is stored. Rejects when the vault cannot be read. */
export async function get_token(): Promise<string | undefined> {
  if (cache === NOT_LOADED) {
    // A failed read leaves the cache not loaded, so the next call asks again.
    const loaded = await invoke<string | null>("load_token");
    cache = typeof loaded === "string" ? loaded : null;
  }
  return cache ?? undefined;
}

/** Puts the token in the cache at once, then waits for the vault to store it. */
export async function set_token(token: string): Promise<void> {
  cache = token;
  await invoke("save_token", { token });
}

/** Empties the cache at once, then waits for the vault to drop the token. */
export async function forget_token(): Promise<void> {
  cache = null;
  await invoke("clear_token");
}

/** Back to "not loaded", as after a reload; only for tests. */
export function reset_token_cache_for_tests(): void {
  cache = NOT_LOADED;
}
