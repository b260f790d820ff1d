// The decisions of the accounts views, kept apart from them so they can be tested
// as tables: which platform buttons the add dialog offers, which call unbinds an
// account, when an authoriser counts as newly authorised.
import { encode_path_segment } from "@/core/api";
import type { AuthProvider, Authorizer, PlatformAccount, PlatformOption } from "./types";

/** gzh, wx_miniprogram, or any platform whose name starts with "微信". */
export function is_wechat_like(option: Pick<PlatformOption, "code" | "name">): boolean {
  return option.code === "gzh" || option.code === "wx_miniprogram" || option.name.startsWith("微信");
}

/** The platforms the add dialog offers, in the store's order. Mini programs are never offered. */
export function offered_platforms(options: readonly PlatformOption[]): PlatformOption[] {
  return options.filter((option) => option.category === "content_platform" && option.code !== "wx_miniprogram");
}

export type PlatformButtonState = { disabled: boolean; tooltip: string };

export function platform_button_state(
  option: PlatformOption,
  accounts: readonly PlatformAccount[],
  is_adding: boolean,
): PlatformButtonState {
  const has_active = accounts.some((account) => account.status === "active" && account.platform_code === option.code);
  if (has_active && !is_wechat_like(option)) return { disabled: true, tooltip: `${option.name}已授权` };
  const tooltip = has_active ? `${option.name}（可继续添加其他公众号）` : option.name;
  return { disabled: is_adding, tooltip };
}

export type PlatformGlyph = "wechat" | "x" | "zhihu" | "wecom" | "none" | { letter: string };

export function platform_glyph(option: PlatformOption): PlatformGlyph {
  if (is_wechat_like(option)) return "wechat";
  if (option.code === "x_twitter") return "x";
  if (option.code === "zhihu") return "zhihu";
  if (option.code === "wechat_company") return "wecom";
  if (option.category === "third_party") return "none";
  return { letter: Array.from(option.name)[0]?.toUpperCase() ?? "" };
}

/** What clicking a platform button opens. */
export function platform_action(option: PlatformOption): AuthProvider | "generic" {
  if (is_wechat_like(option)) return "wechat";
  if (option.code === "zhihu") return "zhihu";
  if (option.code === "x_twitter") return "x";
  return "generic";
}

const UNBIND_LEAD = (name: string) => `将在本平台解除「${name}」的绑定并停止展示；`;

const UNBIND_CONTINUATION: Record<string, string> = {
  zhihu: "如需撤销应用授权，请在知乎账号设置中的第三方授权管理里取消；本操作不调用知乎接口。",
  x_twitter: "如需撤销应用授权，请在 X「设置 → 安全和账号访问 → 已连接的应用程序」中取消；本操作不调用 X 接口。",
};

const UNBIND_WECHAT_CONTINUATION =
  "解绑只解除本平台绑定，微信侧授权不会取消；之后打开授权弹窗或执行同步时，该账号会重新出现。如需彻底取消，请由管理员登录微信公众平台 → 设置与开发 → 第三方服务 → 授权管理（小程序为「设置 → 第三方设置 → 管理授权」）取消授权。";

export function unbind_description(account: PlatformAccount): string {
  return UNBIND_LEAD(account.account_name) + (UNBIND_CONTINUATION[account.platform_code] ?? UNBIND_WECHAT_CONTINUATION);
}

export type UnbindCall = { method: "POST" | "DELETE"; path: string };

const AUTHORIZER_FAMILY: Record<string, AuthProvider> = {
  gzh: "wechat",
  wx_miniprogram: "wechat",
  zhihu: "zhihu",
  x_twitter: "x",
};

export function unbind_call(account: PlatformAccount): UnbindCall {
  const family = AUTHORIZER_FAMILY[account.platform_code];
  if (family && account.external_id) {
    return { method: "POST", path: `/${family}/authorizers/${encode_path_segment(account.external_id)}/unbind` };
  }
  return { method: "DELETE", path: `/accounts/${encode_path_segment(account.id)}` };
}

export function unbind_success_text(account: PlatformAccount): string {
  return account.external_id === null ? "账号已删除" : "已解除绑定";
}

export type AuthorizerSnapshot = Map<string, { status: string; authorized_at: string }>;

export function snapshot_of(list: readonly Authorizer[]): AuthorizerSnapshot {
  return new Map(list.map((a) => [a.id, { status: a.status, authorized_at: a.authorized_at }]));
}

/** The first active authoriser that is new, was not active, or was authorised again. */
export function find_new_authorizer(snapshot: AuthorizerSnapshot, list: readonly Authorizer[]): Authorizer | null {
  for (const authorizer of list) {
    if (authorizer.status !== "active") continue;
    const before = snapshot.get(authorizer.id);
    if (!before || before.status !== "active" || before.authorized_at !== authorizer.authorized_at) return authorizer;
  }
  return null;
}

export function authorized_notice(provider: AuthProvider, authorizer: Authorizer): string {
  return provider === "x" ? `已授权：@${authorizer.username ?? ""}` : `已授权：${authorizer.nick_name ?? ""}`;
}

/** Minutes of validity shown for the seconds left: rounded up. */
export function countdown_minutes(seconds: number): number {
  return Math.ceil(Math.max(0, seconds) / 60);
}

/** Pauses before the second and third request for an X address when a gateway is down. */
export const X_RETRY_DELAYS_MS = [600, 1200] as const;
