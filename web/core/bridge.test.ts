import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import fc from "fast-check";
import {
  caller_location,
  get_preference,
  in_shell,
  invoke,
  listen,
  open_external,
  reset_bridge_for_tests,
  set_preference,
  start_dragging,
  start_local_publish,
  subscribe_local_executor,
  replace_lone_surrogates,
  well_formed_args,
  well_formed_text,
  write_log,
} from "./bridge";
import { report_page_error } from "./errors";
import { notice_store } from "./notify";
import { install_fake_shell, remove_fake_shell } from "./test_shell";

const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);

beforeEach(() => {
  notice_store.set_state([]);
  reset_bridge_for_tests();
  remove_fake_shell();
});
afterEach(() => {
  remove_fake_shell();
  vi.restoreAllMocks();
});

describe("in_shell", () => {
  it("is true only for the flag set to exactly true", () => {
    expect(in_shell()).toBe(false);
    window.__ORVANE_SHELL__ = "true";
    expect(in_shell()).toBe(false);
    window.__ORVANE_SHELL__ = true;
    expect(in_shell()).toBe(true);
  });

  it("invoke without the transport rejects instead of throwing", async () => {
    await expect(invoke("load_token")).rejects.toEqual(expect.stringContaining("load_token"));
  });
});

describe("arguments sent to the shell", () => {
  // Every key and string of a JSON value, in order.
  const strings_of = (value: unknown): string[] => {
    if (typeof value === "string") return [value];
    if (Array.isArray(value)) return value.flatMap(strings_of);
    if (typeof value === "object" && value !== null) return Object.entries(value).flatMap(([k, v]) => [k, ...strings_of(v)]);
    return [];
  };
  // The engine's own check (Node has it), independent of the repair under test.
  const is_well_formed = (text: string) => (text as unknown as { isWellFormed(): boolean }).isWellFormed();
  const fallback = replace_lone_surrogates;
  /** Runs `body` as in an engine without String.prototype.toWellFormed. */
  async function without_native_repair(body: () => Promise<void> | void) {
    const proto = String.prototype as { toWellFormed?: unknown };
    const native = proto.toWellFormed;
    delete proto.toWellFormed;
    try {
      await body();
    } finally {
      proto.toWellFormed = native;
    }
  }

  it.each([
    ["high surrogate alone", "a\uD800b", "a\uFFFDb"],
    ["low surrogate alone", "\uDC00x", "\uFFFDx"],
    ["high surrogate at the end", "x\uDBFF", "x\uFFFD"],
    ["pair reversed", "\uDC00\uD800", "\uFFFD\uFFFD"],
    ["a valid pair stays", "😀\uD83D", "😀\uFFFD"],
    ["plain text stays", "令牌 token", "令牌 token"],
  ])("%s, with and without the engine's own repair", (_name, text, expected) => {
    expect(well_formed_text(text)).toBe(expected);
    expect(fallback(text)).toBe(expected);
  });

  it("the fallback agrees with the engine's own repair on any text", () => {
    fc.assert(fc.property(fc.string({ unit: "binary" }), (text) => fallback(text) === well_formed_text(text)));
  });

  it("leaves no lone surrogate in any string or key at any depth, and changes nothing else", () => {
    fc.assert(
      fc.property(fc.jsonValue({ stringUnit: "binary" }), (value) => {
        const before = strings_of(value);
        const after = strings_of(well_formed_args(value));
        expect(after.every(is_well_formed)).toBe(true);
        // One code unit is swapped for one: same strings, same lengths, same places.
        expect(after.map((text) => text.length)).toEqual(before.map((text) => text.length));
        if (before.every(is_well_formed)) expect(well_formed_args(value)).toEqual(value);
      }),
    );
  });

  it.each([
    ["with the engine's own repair", (body: () => Promise<void>) => body()],
    ["without it", without_native_repair],
  ])("invoke and listen hand the transport repaired arguments, %s", async (_name, engine) => {
    await engine(async () => {
      const shell = install_fake_shell({ save_token: () => null });
      await invoke("save_token", { token: "t\uD800", nested: [{ "k\uDC00": ["\uDBFF", 7, null] }] });
      expect(shell.calls("save_token")).toEqual([{ token: "t\uFFFD", nested: [{ "k\uFFFD": ["\uFFFD", 7, null] }] }]);
      const stop = await listen("ev\uD800", () => {});
      expect(shell.calls("event|listen")[0]).toMatchObject({ event: "ev\uFFFD" });
      stop();
      expect(shell.calls("event|unlisten")[0]).toMatchObject({ event: "ev\uFFFD" });
    });
  });
});

describe("caller_location", () => {
  const chromium = (frame: string) =>
    ["Error", "    at write_log (http://app/core/bridge.ts:120:20)", "    at report_page_error (http://app/core/errors.ts:8:7)", frame].join("\n");

  it.each([
    ["named frame", chromium("    at save_draft (http://127.0.0.1:5173/content/editor.tsx:41:9)"), "save_draft@http://127.0.0.1:5173/content/editor.tsx:41:9"],
    ["async method frame", chromium("    at async Object.submit (orvane://app/assets/index.js:1:2345)"), "async Object.submit@orvane://app/assets/index.js:1:2345"],
    ["anonymous frame", chromium("    at http://app/assets/index.js:3:14"), "<anonymous>@http://app/assets/index.js:3:14"],
    ["unreadable frame", chromium("    at <native>"), undefined],
    ["too few frames", "Error\n    at write_log (a.js:1:1)", undefined],
    ["empty fourth line", "Error\n  at a (a.js:1:1)\n  at b (b.js:1:1)\n   \n", undefined],
    [
      "at-sign stacks skip anonymous and native frames",
      [
        "write_log@orvane://app/assets/index.js:10:5",
        "@orvane://app/assets/index.js:11:1",
        "report_page_error@orvane://app/assets/index.js:20:3",
        "forEach@[native code]",
        "on_click@orvane://app/assets/index.js:30:9",
        "global code@orvane://app/assets/index.js:40:1",
      ].join("\n"),
      "on_click@orvane://app/assets/index.js:30:9",
    ],
    ["at-sign stack too short", "write_log@a.js:1:1\nreport@a.js:2:2", undefined],
    ["no stack", undefined, undefined],
  ])("%s", (_name, stack, expected) => {
    expect(caller_location(stack)).toBe(expected);
  });

  it("write_log sends the record with the caller's place taken from a real stack", async () => {
    const shell = install_fake_shell();
    await write_log(4, "磁盘将满", { file: "a.ts", line: 3, keyValues: { k: "v" } });
    const [record] = shell.calls("log|write");
    expect(record).toMatchObject({ level: 4, message: "磁盘将满", file: "a.ts", line: 3, keyValues: { k: "v" } });
    // Whatever the engine's stack looks like, a location is function@file:line:column or absent.
    if (record.location !== undefined) expect(record.location).toMatch(/^.+@.+:\d+:\d+$/);
  });
});

describe("report_page_error", () => {
  it("writes an error record in the shell and swallows a refused write", async () => {
    const shell = install_fake_shell({
      "log|write": () => {
        throw "日志不可用";
      },
    });
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    expect(() => report_page_error("未捕获错误：boom")).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    process.off("unhandledRejection", unhandled);
    expect(shell.calls("log|write")).toEqual([expect.objectContaining({ level: 5, message: "未捕获错误：boom" })]);
    expect(unhandled).not.toHaveBeenCalled();
    expect(notices()).toEqual([]);
  });

  it("uses the console outside the shell", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    report_page_error("后端请求失败");
    expect(error).toHaveBeenCalledWith("后端请求失败");
  });
});

describe("listen", () => {
  it("delivers events to the handler until unsubscribed, then drops both sides", async () => {
    const shell = install_fake_shell();
    const seen: unknown[] = [];
    const stop = await listen<{ n: number }>("ping", (e) => seen.push(e));
    shell.emit("ping", { n: 1 });
    expect(seen).toEqual([{ event: "ping", id: 100, payload: { n: 1 } }]);
    expect(shell.calls("event|listen")[0]).toEqual({ event: "ping", handler: 1 });

    stop();
    stop();
    expect(shell.registered()).toBe(0);
    expect(shell.calls("event|unlisten")).toEqual([{ event: "ping", eventId: 100 }]);
    shell.emit("ping", { n: 2 });
    expect(seen).toHaveLength(1);
  });

  it("passes a target and releases the callback when the shell refuses", async () => {
    const shell = install_fake_shell({
      "event|listen": () => {
        throw "拒绝";
      },
    });
    await expect(listen("x", () => {}, { target: "main" })).rejects.toBe("拒绝");
    expect(shell.calls("event|listen")[0]).toMatchObject({ target: "main" });
    expect(shell.registered()).toBe(0);
  });
});

describe("preferences", () => {
  it("outside the shell live in page memory only", async () => {
    expect(await get_preference("account.balance_alert")).toBeUndefined();
    await set_preference("account.balance_alert", { threshold: 10 });
    expect(await get_preference("account.balance_alert")).toEqual({ threshold: 10 });
    reset_bridge_for_tests(); // a reload
    expect(await get_preference("account.balance_alert")).toBeUndefined();
  });

  it("inside the shell open the file once, read and write by key, and save after each change", async () => {
    const data: Record<string, unknown> = { present: false };
    const shell = install_fake_shell({
      "store|load": () => 7,
      "store|get": ({ key }) => [data[key as string] ?? null, key as string in data],
      "store|set": ({ key, value }) => {
        data[key as string] = value;
        return null;
      },
      "store|save": () => null,
    });
    expect(await Promise.all([get_preference("present"), get_preference("absent")])).toEqual([false, undefined]);
    await set_preference("account.balance_alert", 50);
    expect(await get_preference("account.balance_alert")).toBe(50);
    expect(shell.calls("store|load")).toEqual([{ path: "preferences.json" }]);
    expect(shell.calls("store|set")).toEqual([{ rid: 7, key: "account.balance_alert", value: 50 }]);
    expect(shell.calls("store|save")).toEqual([{ rid: 7 }]);
    const order = shell.invoke.mock.calls.map((c) => c[0]).filter((c) => c === "store|set" || c === "store|save");
    expect(order).toEqual(["store|set", "store|save"]);
  });

  it("a file that cannot be opened gives nothing, silently, and is not retried", async () => {
    const shell = install_fake_shell({
      "store|load": () => {
        throw "无法读取 preferences.json";
      },
    });
    expect(await get_preference("a")).toBeUndefined();
    await expect(set_preference("a", 1)).resolves.toBeUndefined();
    expect(await get_preference("a")).toBeUndefined();
    expect(shell.calls("store|load")).toHaveLength(1);
    expect(shell.calls("store|get")).toEqual([]);
    expect(notices()).toEqual([]);
  });
});

describe("window operations and links", () => {
  it("do nothing outside the shell except opening a new tab without opener", async () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await start_dragging();
    await open_external("https://zhihu.com/q/1");
    expect(open).toHaveBeenCalledWith("https://zhihu.com/q/1", "_blank", "noopener,noreferrer");
  });

  it("go through the shell inside it", async () => {
    const shell = install_fake_shell({ "window|start_dragging": () => null, "opener|open_url": () => null });
    const open = vi.spyOn(window, "open");
    await start_dragging();
    await open_external("https://x.com/");
    expect(shell.calls("window|start_dragging")).toEqual([{}]);
    expect(shell.calls("opener|open_url")).toEqual([{ url: "https://x.com/" }]);
    expect(open).not.toHaveBeenCalled();
  });
});

describe("local executor", () => {
  it("outside the shell: no subscription and only an error notice for a publish", async () => {
    const stop = await subscribe_local_executor(() => {});
    expect(() => stop()).not.toThrow();
    await start_local_publish("rec-1");
    expect(notices()).toEqual(["error:本机发布只能在桌面端执行"]);
  });

  it.each([
    ["started", () => null, "info:已启动本机执行器，正在打开知乎并发布"],
    [
      "refused",
      () => {
        throw "已有本机发布正在执行，请等它结束后再发";
      },
      "error:启动本机执行器失败：已有本机发布正在执行，请等它结束后再发",
    ],
    [
      "refused with an error object",
      () => {
        throw new Error("未找到执行器 Python：/x；请设置 TALLOW_AGENT_PYTHON");
      },
      "error:启动本机执行器失败：未找到执行器 Python：/x；请设置 TALLOW_AGENT_PYTHON",
    ],
  ])("start_local_publish %s", async (_name, run, notice) => {
    const shell = install_fake_shell({ run_local_executor: run });
    await start_local_publish("rec-9");
    expect(shell.calls("run_local_executor")).toEqual([
      { recordId: "rec-9", apiBase: "http://127.0.0.1:8790", chromePort: 9222 },
    ]);
    expect(notices()).toEqual([notice]);
  });

  it("subscribes status, and log only when asked; the returned function ends both", async () => {
    const shell = install_fake_shell();
    const statuses: unknown[] = [];
    const stop_status_only = await subscribe_local_executor((p) => statuses.push(p));
    expect(shell.calls("event|listen").map((a) => a.event)).toEqual(["local-executor-status"]);
    stop_status_only();

    const lines: unknown[] = [];
    const stop = await subscribe_local_executor(
      (p) => statuses.push(p),
      (p) => lines.push(p),
    );
    const status = { record_id: "r", status: "succeeded", exit_code: 0, message: "本机发布完成" };
    const line = { record_id: "r", stream: "stdout", line: "打开知乎" };
    shell.emit("local-executor-status", status);
    shell.emit("local-executor-log", line);
    expect(statuses).toEqual([status]);
    expect(lines).toEqual([line]);
    stop();
    expect(shell.calls("event|unlisten").map((a) => a.event)).toEqual([
      "local-executor-status",
      "local-executor-status",
      "local-executor-log",
    ]);
    shell.emit("local-executor-status", status);
    expect(statuses).toHaveLength(1);
  });
});
