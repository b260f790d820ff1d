// Service calls of the authorisation dialogs, with the X retry and the WeChat sync loop.
import { api_request, api_send, is_gateway_unavailable, type ApiResult } from "@/core/api";
import { X_RETRY_DELAYS_MS } from "./rules";
import type { AuthProvider, AuthorizationAddress, Authorizer, WechatSyncPage } from "./types";

export type Sleep = (ms: number) => Promise<void>;

const real_sleep: Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The provider's authorisers, read silently: a failure raises without a notice. */
export function fetch_authorizers(provider: AuthProvider): Promise<Authorizer[]> {
  return api_request<Authorizer[]>(`/${provider}/authorizers`, { silent: true });
}

type Send = typeof api_send;

/**
 * Asks for an authorisation address. For X a gateway failure (502/503/504) is
 * retried twice, after 600 ms and then 1200 ms; any other failure ends at once.
 */
export async function request_authorization_address(
  provider: AuthProvider,
  send: Send = api_send,
  sleep: Sleep = real_sleep,
): Promise<ApiResult<AuthorizationAddress>> {
  const path = `/${provider}/authorization-url`;
  let result = await send<AuthorizationAddress>(path, { method: "POST" });
  if (provider !== "x") return result;
  for (const delay of X_RETRY_DELAYS_MS) {
    if (result.ok || !is_gateway_unavailable(result.code)) break;
    await sleep(delay);
    result = await send<AuthorizationAddress>(path, { method: "POST" });
  }
  return result;
}

export type SyncOutcome = { created: number; updated: number; error: string | null };

/** Runs every sync page from offset 0 until the service answers next_offset 0 or fails. */
export async function sync_wechat_authorizers(send: Send = api_send): Promise<SyncOutcome> {
  let offset = 0;
  let created = 0;
  let updated = 0;
  for (;;) {
    const result = await send<WechatSyncPage>(`/wechat/authorizers/sync?offset=${encodeURIComponent(offset)}`, {
      method: "POST",
    });
    if (!result.ok || !result.data) return { created, updated, error: result.message };
    created += result.data.created;
    updated += result.data.updated;
    offset = result.data.next_offset;
    if (!offset) return { created, updated, error: null };
  }
}

export type SyncNotice = { text: string; kind: "created" | "updated" | "none" };

/** What a finished sync tells the user; created accounts come before refreshed ones. */
export function sync_notice(outcome: Pick<SyncOutcome, "created" | "updated">): SyncNotice {
  if (outcome.created > 0) return { text: `已从微信同步 ${outcome.created} 个已授权账号`, kind: "created" };
  if (outcome.updated > 0) return { text: `已刷新 ${outcome.updated} 个已授权账号`, kind: "updated" };
  return { text: "微信侧暂无可同步的已授权账号", kind: "none" };
}
