// The page's only way to reach the platform service.
//
// Session hook points (registered once by the session code at start-up):
//
//   set_unauthorized_handler({ mark_anonymous, open_login_dialog })
//     Called when the service answers HTTP 401 to api_request / api_request_raw.
//     The client has already emptied the token cache and told the vault to forget
//     the token; it then calls mark_anonymous() every time, and open_login_dialog()
//     only when the failed call carried a token and the dialog was not opened this
//     way within the last 3000 ms.
//
//   set_session_gate({ get, subscribe })
//     Tells use_resource / use_paged_list who is signed in: get() gives a text that
//     names the user while the session status is "authenticated", and null
//     otherwise. The hooks key their answers by it, so one user's data is never
//     shown to the next. Until a gate is registered the hooks treat the user as
//     signed out and send nothing.
//
// Operations:
//   api_request      reads JSON; raises ApiError and shows a notice unless silent
//   api_request_raw  reads a body that is not the envelope (files, HTML, streams)
//   api_send         every change; never raises, returns an ApiResult
//   unwrap_result    ApiResult -> data, or error notice + ApiError
import { api_base_url, api_origin } from "./api_base";
import { report_page_error } from "./errors";
import { notify } from "./notify";
import { forget_token, get_token } from "./token_cache";

export { api_base_url, api_origin };

export class ApiError extends Error {
  code: number;
  status?: number;
  retry_after?: number;

  constructor(code: number, message: string, status?: number, retry_after?: number) {
    super(message);
    this.name = "ApiError";
    this.code = code;
    if (status !== undefined) this.status = status;
    if (retry_after !== undefined) this.retry_after = retry_after;
  }
}

export class NotAuthenticatedError extends ApiError {
  constructor() {
    super(401, "请先登录后使用该功能", 401);
    this.name = "NotAuthenticatedError";
  }
}

export type ApiResult<T = unknown> = {
  ok: boolean;
  code: number;
  message: string;
  data?: T;
  retry_after?: number;
};

export type Paged<T> = { items: T[]; total: number };

export type QueryValue = string | number | boolean | null | undefined;
export type Query = Record<string, QueryValue | readonly QueryValue[]>;

export type RequestOptions = {
  method?: string;
  query?: Query;
  body?: unknown;
  signal?: AbortSignal;
  headers?: Record<string, string>;
  silent?: boolean;
  public_endpoint?: boolean;
};

export type SendOptions = {
  method: "POST" | "PUT" | "PATCH" | "DELETE";
  body?: unknown;
  form_data?: FormData;
  keepalive?: boolean;
};

export type UnauthorizedHandler = {
  mark_anonymous(): void;
  open_login_dialog(): void;
};

export type SessionGate = {
  /** The signed-in user's key, or null when nobody is signed in. */
  get(): string | null;
  subscribe(listener: () => void): () => void;
};

const NETWORK_FAILURE_TEXT = "网络请求失败，请检查网络后重试";
const EXPIRY_THROTTLE_MS = 3000;

let unauthorized_handler: UnauthorizedHandler | null = null;
let last_login_opened_at: number | null = null;
let last_401_notice_at: number | null = null;

export function set_unauthorized_handler(handler: UnauthorizedHandler | null): void {
  unauthorized_handler = handler;
}

// The gate is read through a stable subscribe function so views that mounted before
// the session code registered its gate still see the switch.
let session_gate: SessionGate | null = null;
let stop_gate: (() => void) | null = null;
const gate_listeners = new Set<() => void>();

export function set_session_gate(gate: SessionGate | null): void {
  stop_gate?.();
  session_gate = gate;
  stop_gate = gate ? gate.subscribe(() => gate_listeners.forEach((l) => l())) : null;
  gate_listeners.forEach((l) => l());
}

/** The signed-in user's key, or null when nobody is signed in. */
export function read_session_user(): string | null {
  const user = session_gate ? session_gate.get() : null;
  return typeof user === "string" ? user : null;
}

export function read_session_gate(): boolean {
  return read_session_user() !== null;
}

export function subscribe_session_gate(listener: () => void): () => void {
  gate_listeners.add(listener);
  return () => {
    gate_listeners.delete(listener);
  };
}

/** Restores the client's page-lifetime state; only for tests. */
export function reset_api_client_for_tests(): void {
  last_login_opened_at = null;
  last_401_notice_at = null;
}

/** Percent-encodes one path segment: everything outside the unreserved set is escaped. */
export function encode_path_segment(value: string | number): string {
  return encodeURIComponent(String(value)).replace(
    /[!'()*]/g,
    (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`,
  );
}

const EXPONENT_FORM = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/;

/**
 * Very large or small numbers print with an exponent, but the service expects plain
 * digits. Moving the point of the engine's shortest form keeps exactly the digits
 * that read back as the same number, however small it is.
 */
function plain_decimal(value: number): string {
  const text = String(value);
  const match = EXPONENT_FORM.exec(text);
  if (!match) return text;
  const [, sign, first, rest = "", exponent_text] = match;
  const digits = first + rest;
  const point = 1 + Number(exponent_text);
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return `${sign}${digits}${"0".repeat(point - digits.length)}`;
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

function query_text(value: Exclude<QueryValue, null | undefined>): string {
  return typeof value === "number" ? plain_decimal(value) : String(value);
}

/** api_base_url + path + the form-encoded query (only when it has a parameter). */
export function build_url(path: string, query?: Query, base: string = api_base_url): string {
  const params = new URLSearchParams();
  if (query) {
    for (const [name, value] of Object.entries(query)) {
      if (value === null || value === undefined) continue;
      const values: readonly QueryValue[] = Array.isArray(value) ? value : [value as QueryValue];
      for (const item of values) {
        if (item === null || item === undefined) continue;
        params.append(name, query_text(item));
      }
    }
  }
  const encoded = params.toString();
  return encoded === "" ? `${base}${path}` : `${base}${path}?${encoded}`;
}

/** The text shown for an HTTP status when the service gave no message of its own. */
export function status_text(status: number): string {
  if (status === 401) return "登录已失效，请重新登录";
  if (status === 403) return "没有访问权限";
  if (status === 429) return "操作过于频繁，请稍后再试";
  if (status >= 500) return "服务异常，请稍后重试";
  return `请求失败（HTTP ${status}）`;
}

/** 502, 503 and 504 mean a gateway in front of the service is not answering. */
export function is_gateway_unavailable(code: number): boolean {
  return code === 502 || code === 503 || code === 504;
}

type Envelope = { code: number; message: string; data: unknown };

async function read_envelope(response: Response): Promise<Envelope | null> {
  let value: unknown;
  try {
    const text = await response.text();
    value = JSON.parse(text);
  } catch (error) {
    if (is_abort(error)) throw error;
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.code !== "number") return null;
  return {
    code: record.code,
    message: typeof record.message === "string" ? record.message : "",
    data: record.data,
  };
}

function is_abort(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

function normalise_error(error: unknown): unknown {
  if (error instanceof ApiError) return error;
  if (is_abort(error)) return error;
  if (error instanceof TypeError) return new ApiError(503, NETWORK_FAILURE_TEXT);
  if (error instanceof Error && error.message !== "") return new ApiError(503, error.message);
  return new ApiError(503, NETWORK_FAILURE_TEXT);
}

function show_failure_notice(error: unknown): void {
  if (is_abort(error) || error instanceof NotAuthenticatedError) return;
  if (!(error instanceof ApiError)) return;
  if (error.status === 401) {
    const now = Date.now();
    if (last_401_notice_at !== null && now - last_401_notice_at < EXPIRY_THROTTLE_MS) return;
    last_401_notice_at = now;
  }
  notify.error(error.message);
}

function handle_sign_in_expiry(status: number, had_token: boolean): void {
  if (status !== 401) return;
  forget_token().catch(() => {});
  unauthorized_handler?.mark_anonymous();
  if (!had_token) return;
  const now = Date.now();
  if (last_login_opened_at !== null && now - last_login_opened_at < EXPIRY_THROTTLE_MS) return;
  last_login_opened_at = now;
  unauthorized_handler?.open_login_dialog();
}

function request_init(options: RequestOptions, token: string | undefined): RequestInit {
  const headers = new Headers();
  headers.set("accept", "application/json");
  const has_body = options.body !== undefined;
  if (has_body) headers.set("content-type", "application/json");
  if (token !== undefined) headers.set("authorization", `Bearer ${token}`);
  for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
  const init: RequestInit = {
    method: options.method ?? "GET",
    headers,
    cache: "no-store",
  };
  if (has_body) init.body = JSON.stringify(options.body);
  if (options.signal) init.signal = options.signal;
  return init;
}

async function send_request(
  path: string,
  options: RequestOptions,
): Promise<{ response: Response; had_token: boolean }> {
  const token = await get_token();
  if (token === undefined && !options.public_endpoint) throw new NotAuthenticatedError();
  const response = await fetch(build_url(path, options.query), request_init(options, token));
  return { response, had_token: token !== undefined };
}

function error_from_answer(envelope: Envelope | null, status: number): ApiError {
  if (envelope === null) return new ApiError(status, status_text(status), status);
  return new ApiError(envelope.code, envelope.message || status_text(status), status);
}

/** Reads JSON data; the envelope's code, not the HTTP status, decides success. */
export async function api_request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  try {
    const { response, had_token } = await send_request(path, options);
    const envelope = await read_envelope(response);
    if (envelope === null || envelope.code !== 0) {
      handle_sign_in_expiry(response.status, had_token);
      throw error_from_answer(envelope, response.status);
    }
    return envelope.data as T;
  } catch (error) {
    const normalised = normalise_error(error);
    if (!options.silent) show_failure_notice(normalised);
    throw normalised;
  }
}

/** Resolves with the 2xx response itself, for the caller to read as a file, text or stream. */
export async function api_request_raw(path: string, options: RequestOptions = {}): Promise<Response> {
  // Failures before an answer (no token, unreadable token, network, abort) go up unchanged.
  const { response, had_token } = await send_request(path, options);
  if (response.status >= 200 && response.status < 300) return response;
  const envelope = await read_envelope(response);
  const error = error_from_answer(envelope, response.status);
  handle_sign_in_expiry(response.status, had_token);
  show_failure_notice(error);
  throw error;
}

function failure_reason(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "string" && error !== "") return error;
  return "未知原因";
}

function retry_after_of(data: unknown): number | undefined {
  if (typeof data !== "object" || data === null) return undefined;
  const value = (data as { retry_after?: unknown }).retry_after;
  if (typeof value !== "number" || !Number.isFinite(value) || value <= 0) return undefined;
  return Math.ceil(value);
}

/** Sends a change; never raises. The caller shows the message (or uses unwrap_result). */
export async function api_send<T = unknown>(path: string, options: SendOptions): Promise<ApiResult<T>> {
  const method = options.method;
  let token: string | undefined;
  try {
    token = await get_token();
  } catch (error) {
    report_page_error(`读取登录令牌失败：${method} ${path}（${failure_reason(error)}）`);
    return { ok: false, code: 503, message: "读取登录令牌失败，请重新登录后再试" };
  }

  const headers = new Headers();
  headers.set("accept", "application/json");
  const init: RequestInit = { method, headers, cache: "no-store" };
  if (options.form_data !== undefined) {
    // The browser engine writes the multipart content type with its boundary.
    init.body = options.form_data;
  } else if (options.body !== undefined) {
    headers.set("content-type", "application/json");
    init.body = JSON.stringify(options.body);
  }
  if (token !== undefined) headers.set("authorization", `Bearer ${token}`);
  if (options.keepalive === true) init.keepalive = true;

  let response: Response;
  try {
    response = await fetch(`${api_base_url}${path}`, init);
  } catch (error) {
    report_page_error(`后端请求失败：${method} ${api_base_url}${path}（${failure_reason(error)}）`);
    return {
      ok: false,
      code: 503,
      message: `无法连接后端服务（${api_base_url}），请检查网络或服务状态后重试`,
    };
  }

  const envelope = await read_envelope(response);
  if (envelope === null) {
    const status = response.status;
    return {
      ok: false,
      code: status,
      message: is_gateway_unavailable(status)
        ? `后端网关暂不可用（HTTP ${status}），请确认服务已启动后重试`
        : `服务返回了非 JSON 响应（HTTP ${status}）`,
    };
  }
  if (envelope.code === 0) {
    return { ok: true, code: 0, message: envelope.message, data: envelope.data as T };
  }
  // An empty message would leave the user an empty error notice; name the status instead.
  const message = envelope.message || status_text(response.status);
  const result: ApiResult<T> = { ok: false, code: envelope.code, message };
  const retry_after = retry_after_of(envelope.data);
  if (retry_after !== undefined) result.retry_after = retry_after;
  return result;
}

/** The result's data, or an error notice and an ApiError (without status). */
export function unwrap_result<T>(result: ApiResult<T>): T {
  if (result.ok) return result.data as T;
  notify.error(result.message);
  throw new ApiError(result.code, result.message, undefined, result.retry_after);
}
