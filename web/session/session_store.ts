import { create_store } from "@/core/store";
import {
  ApiError, api_request, api_send, set_session_gate, set_unauthorized_handler, unwrap_result, type ApiResult,
} from "@/core/api";
import { rejection_text } from "@/core/bridge";
import { report_page_error } from "@/core/errors";
import { notify } from "@/core/notify";
import { forget_token, set_token } from "@/core/token_cache";

export type SessionStatus = "idle" | "loading" | "authenticated" | "anonymous";

export type Profile = {
  phone: string;
  nickname: string | null;
  avatar_url: string | null;
  roles: string[];
  permissions?: string[];
  [key: string]: unknown;
};

export type SessionState = { status: SessionStatus; profile: Profile | null };
export type SmsCountdown = { phone: string; deadline: number };

export const session_store = create_store<SessionState>({ status: "idle", profile: null });
export const login_dialog_store = create_store<{ is_open: boolean }>({ is_open: false });
export const sms_countdown_store = create_store<SmsCountdown>({ phone: "", deadline: 0 });

export function open_login_dialog(): void {
  login_dialog_store.set_state((prev) => (prev.is_open ? prev : { is_open: true }));
}

export function close_login_dialog(): void {
  login_dialog_store.set_state((prev) => (prev.is_open ? { is_open: false } : prev));
}

export function mark_anonymous(): void {
  session_store.set_state({ status: "anonymous", profile: null });
}

export function start_sms_countdown(phone: string, seconds: number): void {
  sms_countdown_store.set_state({ phone, deadline: Date.now() + seconds * 1000 });
}

/**
 * Reads the signed-in user's profile. Without `force` an authenticated or
 * in-flight session is left alone, so several views may call it freely.
 */
export async function load_profile(force = false): Promise<Profile | null> {
  const current = session_store.get_state();
  if (!force && (current.status === "authenticated" || current.status === "loading")) {
    return current.profile;
  }
  session_store.set_state({ status: "loading", profile: null });
  try {
    const profile = await api_request<Profile>("/auth/profile", { silent: true });
    session_store.set_state({ status: "authenticated", profile });
    return profile;
  } catch (error) {
    // A missing or rejected token is an ordinary signed-out start, not a failure.
    if (error instanceof ApiError && (error.status === 401 || error.status === 403)) {
      mark_anonymous();
      return null;
    }
    session_store.set_state({ status: "idle", profile: null });
    throw error;
  }
}

/** What the user is told when their profile cannot be read for a reason other than the token. */
export function profile_failure_text(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "登录态校验失败";
}

export async function request_sms_code(phone: string): Promise<void> {
  unwrap_result(await api_send("/auth/sms-codes", { method: "POST", body: { phone } }));
}

export async function sign_in(phone: string, code: string): Promise<void> {
  const data = unwrap_result(
    await api_send<{ access_token: string }>("/auth/sessions", { method: "POST", body: { phone, code } }),
  );
  await set_token(data.access_token);
  try {
    await load_profile(true);
  } catch (error) {
    // The service signed the user in, but the page cannot tell who they are. Keeping
    // the token would leave a page that looks signed out yet sends it on every change;
    // drop it so the page is plainly signed out and the open dialog can be used again.
    await forget_token().catch(() => {});
    mark_anonymous();
    notify.error(profile_failure_text(error));
    throw error;
  }
}

export async function sign_out(): Promise<void> {
  unwrap_result(await api_send("/auth/sessions/current", { method: "DELETE" }));
  try {
    await forget_token();
  } catch (error) {
    // The service has ended the session and the cache is already empty, so the page
    // is signed out whatever the vault says; a token it kept is refused at next start.
    report_page_error(`清除登录令牌失败：${rejection_text(error) || "未知原因"}`);
  }
  mark_anonymous();
}

export async function upload_avatar(file: File): Promise<ApiResult<unknown>> {
  const form_data = new FormData();
  form_data.append("file", file);
  return api_send("/auth/profile/avatar", { method: "POST", form_data });
}

/** Tells users apart for the data hooks: the account id when the service sends one, else the phone. */
export function session_user_key(profile: Profile): string {
  return typeof profile.id === "string" && profile.id !== "" ? `id:${profile.id}` : `phone:${profile.phone}`;
}

/** The nickname, else the phone, else empty. */
export function display_name(profile: Profile | null): string {
  if (!profile) return "";
  return profile.nickname || profile.phone || "";
}

/** Display name and roles joined by " · ", leaving out empty parts. */
export function identity_line(profile: Profile | null): string {
  if (!profile) return "";
  const roles = (profile.roles ?? []).join("/");
  return [display_name(profile), roles].filter((part) => part !== "").join(" · ");
}

// The client reacts to an expired sign-in (HTTP 401) through these, and its data
// hooks load only while the session is authenticated. Registered when this module
// is first imported, which the frame does before any page can call the service.
set_unauthorized_handler({ mark_anonymous, open_login_dialog });
set_session_gate({
  get: () => {
    const { status, profile } = session_store.get_state();
    return status === "authenticated" && profile ? session_user_key(profile) : null;
  },
  subscribe: session_store.subscribe,
});
