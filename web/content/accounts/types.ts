// What the platform service tells the page about the user's outside accounts.

export type AccountHealth = "unknown" | "healthy" | "warning" | "error";

export type PlatformAccount = {
  id: string;
  platform_code: string;
  platform_name: string;
  account_name: string;
  /** "active" for a usable account; only active accounts are listed or offered. */
  status: string;
  health: AccountHealth;
  health_reason: string | null;
  last_checked_at: string | null;
  avatar_url: string | null;
  /** The authoriser record on the platform side; null for an account added without authorisation. */
  external_id: string | null;
};

export type PlatformOption = {
  code: string;
  name: string;
  /** "content_platform" for content platforms, "third_party" for others. */
  category: string;
};

export type Authorizer = {
  id: string;
  status: string;
  authorized_at: string;
  /** WeChat and Zhihu. */
  nick_name?: string;
  /** X. */
  username?: string;
};

export type AuthorizationAddress = { url: string; expires_in: number };

export type WechatSyncPage = { created: number; updated: number; next_offset: number };

/** The three platforms that authorise through an address from the service. */
export type AuthProvider = "wechat" | "zhihu" | "x";

export const HEALTH_LABELS: Record<AccountHealth, string> = {
  unknown: "未知",
  healthy: "正常",
  warning: "即将过期",
  error: "异常",
};

export const HEALTH_DOT_CLASSES: Record<AccountHealth, string> = {
  unknown: "bg-fg-disabled",
  healthy: "bg-success",
  warning: "bg-warning",
  error: "bg-danger",
};
