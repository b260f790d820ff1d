// The page's side of the desktop shell bridge. The shell injects its transport
// (window.__ORVANE_SHELL__ and window.__ORVANE_IPC__) before any page script runs;
// every operation here has a defined behaviour when the page runs in an ordinary
// browser instead.
import { api_origin } from "./api_base";
import { notify } from "./notify";

type IpcTransport = {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  register_callback(fn: (value: unknown) => void): number;
  unregister_callback(id: number): void;
};

declare global {
  interface Window {
    __ORVANE_SHELL__?: unknown;
    __ORVANE_IPC__?: IpcTransport;
  }
}

export type LocalExecutorStatus = {
  record_id: string;
  status: "started" | "succeeded" | "failed";
  exit_code: number | null;
  message: string | null;
};

export type LocalExecutorLog = {
  record_id: string;
  stream: "stdout" | "stderr";
  line: string;
};

export type ShellEvent<P> = {
  event: string;
  id: number;
  payload: P;
};

export type LogLevel = 1 | 2 | 3 | 4 | 5;

export type LogOptions = {
  file?: string;
  line?: number;
  keyValues?: Record<string, string>;
};

/** True exactly when the shell's bridge flag is present and true. */
export function in_shell(): boolean {
  return typeof window !== "undefined" && window.__ORVANE_SHELL__ === true;
}

function transport(cmd: string): IpcTransport {
  const ipc = typeof window !== "undefined" ? window.__ORVANE_IPC__ : undefined;
  // Rejections over the bridge are plain texts; keep that shape when it is missing.
  if (!ipc) throw `桌面端桥接不可用，无法执行 ${cmd}`;
  return ipc;
}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** Every lone surrogate replaced by U+FFFD, for engines without String.prototype.toWellFormed. */
export function replace_lone_surrogates(text: string): string {
  return text.replace(LONE_SURROGATE, "\uFFFD");
}

/** The text with every lone surrogate replaced by U+FFFD, by the engine's own repair where it has one. */
export function well_formed_text(text: string): string {
  const native = (String.prototype as { toWellFormed?: (this: string) => string }).toWellFormed;
  return typeof native === "function" ? native.call(text) : replace_lone_surrogates(text);
}

/**
 * Arguments with every string (keys included, at any depth) made well-formed: a lone
 * surrogate survives JSON.stringify as an escape the shell's JSON reader refuses, and
 * the whole command would be lost for one broken character.
 */
export function well_formed_args<T>(value: T): T {
  if (typeof value === "string") return well_formed_text(value) as T;
  if (Array.isArray(value)) return value.map((item) => well_formed_args(item)) as T;
  if (typeof value === "object" && value !== null && Object.getPrototypeOf(value) === Object.prototype) {
    // fromEntries defines own properties, so even a "__proto__" key stays a plain key.
    return Object.fromEntries(
      Object.entries(value).map(([key, item]) => [well_formed_text(key), well_formed_args(item)]),
    ) as T;
  }
  return value;
}

function send(ipc: IpcTransport, cmd: string, args: Record<string, unknown>): Promise<unknown> {
  return ipc.invoke(cmd, well_formed_args(args));
}

/** Sends one shell command; resolves with its JSON result, rejects with its error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return send(transport(cmd), cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Text of a bridge rejection: an error's message, else the value's string form. */
export function rejection_text(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Subscribes to a shell event; resolves with the function that ends the subscription. */
export async function listen<P>(
  event: string,
  handler: (event: ShellEvent<P>) => void,
  options: { target?: string } = {},
): Promise<() => void> {
  const ipc = transport("event|listen");
  const handler_id = ipc.register_callback((value) => handler(value as ShellEvent<P>));
  const args: Record<string, unknown> = { event, handler: handler_id };
  if (options.target !== undefined) args.target = options.target;
  let event_id: number;
  try {
    event_id = (await send(ipc, "event|listen", args)) as number;
  } catch (error) {
    ipc.unregister_callback(handler_id);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    ipc.unregister_callback(handler_id);
    send(ipc, "event|unlisten", { event, eventId: event_id }).catch(() => {});
  };
}

const CHROMIUM_FRAME = /^at (.+?) \((.+):(\d+):(\d+)\)$/;
const CHROMIUM_ANONYMOUS_FRAME = /^at (.+):(\d+):(\d+)$/;

/**
 * Where the caller of the logging function sits, read from the stack of an error
 * made inside write_log: frame 0 is write_log, frame 1 its caller (the reporting
 * helper), frame 2 the code that wanted something logged.
 */
export function caller_location(stack: string | undefined): string | undefined {
  if (typeof stack !== "string" || stack === "") return undefined;
  if (stack.startsWith("Error")) {
    const frame = stack.split("\n")[3]?.trim();
    if (!frame) return undefined;
    const named = CHROMIUM_FRAME.exec(frame);
    if (named) return `${named[1]}@${named[2]}:${named[3]}:${named[4]}`;
    const anonymous = CHROMIUM_ANONYMOUS_FRAME.exec(frame);
    if (anonymous) return `<anonymous>@${anonymous[1]}:${anonymous[2]}:${anonymous[3]}`;
    return undefined;
  }
  const frames = stack
    .split("\n")
    .map((line) => line.split("@"))
    .filter((parts) => parts[0] !== "" && parts[1] !== "[native code]");
  const frame = frames[2];
  if (!frame) return undefined;
  const text = frame.filter((part) => part !== "").join("@");
  return text === "" ? undefined : text;
}

/** Sends one record to the shell log. Rejects when the shell refuses it. */
export function write_log(level: LogLevel, message: string, options: LogOptions = {}): Promise<void> {
  const record: Record<string, unknown> = { level, message };
  const location = caller_location(new Error().stack);
  if (location !== undefined) record.location = location;
  if (options.file !== undefined) record.file = options.file;
  if (options.line !== undefined) record.line = options.line;
  if (options.keyValues !== undefined) record.keyValues = options.keyValues;
  return invoke<null>("log|write", record).then(() => undefined);
}

/** Lets the user move the window with the mouse until the button is released. */
export function start_dragging(): Promise<void> {
  if (!in_shell()) return Promise.resolve();
  return invoke("window|start_dragging").then(() => undefined);
}

/** Switches the window between maximised and normal. */
export function toggle_maximize(): Promise<void> {
  if (!in_shell()) return Promise.resolve();
  return invoke("window|toggle_maximize").then(() => undefined);
}

/** Opens a link in the system's browser (shell) or a new tab without opener or referrer. */
export function open_external(url: string): Promise<void> {
  if (!in_shell()) {
    window.open(url, "_blank", "noopener,noreferrer");
    return Promise.resolve();
  }
  return invoke("opener|open_url", { url }).then(() => undefined);
}

/**
 * Asks the shell to save a report: it shows its save dialog and writes `content` as
 * UTF-8. Resolves with the written path, or null when the user cancelled; rejects
 * with the shell's error text.
 */
export function save_report_file(file_name: string, content: string): Promise<string | null> {
  return invoke<string | null>("save_report_file", { fileName: file_name, content });
}

const PREFERENCES_FILE = "preferences.json";
const page_preferences = new Map<string, unknown>();
// Opened once for the page's life; a failed open is kept, not retried.
let preferences_rid: Promise<number> | null = null;

function open_preferences(): Promise<number> {
  if (preferences_rid === null) {
    preferences_rid = invoke<number>("store|load", { path: PREFERENCES_FILE });
    // The kept promise may be rejected; callers handle it, this just keeps it quiet.
    preferences_rid.catch(() => {});
  }
  return preferences_rid;
}

/** The stored value of a preference, or undefined when absent or anything fails. */
export async function get_preference<T = unknown>(key: string): Promise<T | undefined> {
  if (!in_shell()) return page_preferences.get(key) as T | undefined;
  try {
    const rid = await open_preferences();
    const answer = await invoke<[unknown, boolean]>("store|get", { rid, key });
    if (!Array.isArray(answer) || answer[1] !== true) return undefined;
    return answer[0] as T;
  } catch {
    return undefined;
  }
}

/** Stores a preference and saves the file at once; failures are swallowed. */
export async function set_preference(key: string, value: unknown): Promise<void> {
  if (!in_shell()) {
    page_preferences.set(key, value);
    return;
  }
  try {
    const rid = await open_preferences();
    await invoke("store|set", { rid, key, value: value === undefined ? null : value });
    await invoke("store|save", { rid });
  } catch {
    // A preference is a convenience; losing one is not worth interrupting the user.
  }
}

/** Subscribes to the local executor's status (and optionally log) events. */
export async function subscribe_local_executor(
  on_status: (payload: LocalExecutorStatus) => void,
  on_log?: (payload: LocalExecutorLog) => void,
): Promise<() => void> {
  if (!in_shell()) return () => {};
  const stop_status = await listen<LocalExecutorStatus>("local-executor-status", (e) => on_status(e.payload));
  let stop_log: (() => void) | null = null;
  if (on_log) {
    try {
      stop_log = await listen<LocalExecutorLog>("local-executor-log", (e) => on_log(e.payload));
    } catch (error) {
      stop_status();
      throw error;
    }
  }
  return () => {
    stop_status();
    stop_log?.();
  };
}

/** Asks the shell to run a publish record through the local executor. */
export async function start_local_publish(record_id: string): Promise<void> {
  if (!in_shell()) {
    notify.error("本机发布只能在桌面端执行");
    return;
  }
  try {
    await invoke("run_local_executor", { recordId: record_id, apiBase: api_origin, chromePort: 9222 });
    notify.info("已启动本机执行器，正在打开知乎并发布");
  } catch (error) {
    notify.error(`启动本机执行器失败：${rejection_text(error)}`);
  }
}

/** Forgets the opened preferences store; only for tests that start a fresh page. */
export function reset_bridge_for_tests(): void {
  preferences_rid = null;
  page_preferences.clear();
}
