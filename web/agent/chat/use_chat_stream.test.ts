import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/api", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/api")>();
  return { ...actual, api_request_raw: vi.fn(), api_send: vi.fn() };
});
vi.mock("@/core/bridge", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/core/bridge")>();
  return { ...actual, start_local_publish: vi.fn(async () => {}) };
});

import { ApiError, api_request_raw, api_send } from "@/core/api";
import { start_local_publish } from "@/core/bridge";
import { notice_store } from "@/core/notify";
import { ChatStreamController } from "./use_chat_stream";
import type { CompletedTurn } from "./types";

const raw = vi.mocked(api_request_raw);
const send = vi.mocked(api_send);
const utf8 = new TextEncoder();

function frame(event: string, data: unknown): string {
  return `event: ${event}\ndata: ${JSON.stringify({ code: 0, message: "", data })}\n\n`;
}

/** A body fed by the test: chunks go in with push, then end or fail. */
function controllable_body() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  return {
    body,
    push: (text: string) => controller.enqueue(utf8.encode(text)),
    end: () => controller.close(),
    fail: (error: unknown) => controller.error(error),
  };
}

function body_of(...chunks: string[]): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(c) {
      for (const chunk of chunks) c.enqueue(utf8.encode(chunk));
      c.close();
    },
  });
}

function respond(body: ReadableStream<Uint8Array> | null) {
  raw.mockImplementation(async (_path, options) => {
    if (options?.signal?.aborted) throw new DOMException("aborted", "AbortError");
    return new Response(body);
  });
}

function make(session_id: string | null = "s/1") {
  const controller = new ChatStreamController();
  const completed: CompletedTurn[] = [];
  controller.on_complete = (turn) => completed.push(turn);
  controller.set_session(session_id);
  return { controller, completed, live: () => controller.state.live };
}

const notices = () => notice_store.get_state().map((n) => `${n.variant}:${n.message}`);

beforeEach(() => {
  raw.mockReset();
  send.mockReset();
  vi.mocked(start_local_publish).mockClear();
  notice_store.set_state([]);
});

describe("a streamed turn", () => {
  it("posts the message and completes with the reply on done", async () => {
    respond(body_of(frame("message", { delta: "你好" }), frame("message", { delta: "，世界" }) + frame("done", { finish_reason: "completed" })));
    const { controller, completed, live } = make();
    await controller.send("问题", [], ["a1"], "zhihu");
    expect(raw).toHaveBeenCalledWith("/sessions/s%2F1/messages:stream", expect.objectContaining({
      method: "POST",
      body: { content: "问题", skill_codes: [], reference_asset_ids: ["a1"], platform: "zhihu" },
      headers: { accept: "text/event-stream" },
    }));
    expect(completed).toEqual([{ content: "你好，世界", finish_reason: "completed", tool_calls: [], interaction: [] }]);
    expect(live().is_streaming).toBe(false);
    expect(live().stream_items).toEqual([]);
  });

  it("ignores the rest of the chunk after done and reads on to the end", async () => {
    respond(body_of(frame("done", null) + frame("message", { delta: "late" }), frame("task", { task_id: "t" })));
    const { controller, completed, live } = make();
    await controller.send("q");
    expect(completed).toEqual([{ content: "", finish_reason: "completed", tool_calls: [], interaction: [] }]);
    expect(live().task_refs).toEqual([]);
  });

  it.each([
    ["ends without done", (b: ReturnType<typeof controllable_body>) => b.end()],
    ["breaks off mid-way", (b: ReturnType<typeof controllable_body>) => b.fail(new TypeError("network error"))],
  ])("a body that %s appends the message as an error with the connection banner", async (_name, finish) => {
    const body = controllable_body();
    respond(body.body);
    const { controller, completed, live } = make();
    const sending = controller.send("q");
    body.push(frame("message", { delta: "半截" }) + "event: message\ndata: {\"code\":0,\"data\":{\"delta\":\"tail");
    await vi.waitFor(() => expect(live().stream_items).toEqual([{ kind: "text", text: "半截" }]));
    finish(body);
    await sending;
    expect(completed).toEqual([{ content: "半截", finish_reason: "error", tool_calls: [], interaction: [] }]);
    expect(live().error_message).toBe("连接已中断，报告可能不完整");
    expect(live().is_streaming).toBe(false);
  });

  it("an abort clears the live text, tells the user and keeps no message", async () => {
    const body = controllable_body();
    raw.mockImplementation(async (_path, options) => {
      options?.signal?.addEventListener("abort", () => body.fail(new DOMException("aborted", "AbortError")));
      return new Response(body.body);
    });
    const { controller, completed, live } = make();
    const sending = controller.send("q");
    body.push(frame("plan", { steps: [{ title: "一", expected_output: "" }], failed: false }) + frame("message", { delta: "写到" }));
    await vi.waitFor(() => expect(live().stream_items).toHaveLength(1));
    controller.abort();
    await sending;
    expect(completed).toEqual([]);
    expect(live()).toMatchObject({ stream_items: [], pending_choices: null, is_streaming: false, error_message: null });
    expect(live().plan?.steps).toHaveLength(1);
    expect(notices()).toEqual(["info:已中断本次回答"]);
  });

  it.each([
    ["a refused request shows the service's message", new ApiError(429, "操作过于频繁，请稍后再试", 429), "操作过于频繁，请稍后再试"],
    ["a failure without a message", new Error(""), "推理请求失败"],
  ])("%s", async (_name, error, banner) => {
    raw.mockRejectedValue(error);
    const { controller, completed, live } = make();
    await controller.send("q");
    expect(completed).toEqual([]);
    expect(live().error_message).toBe(banner);
    expect(live().is_streaming).toBe(false);
  });

  it("a response without a body fails with its own text", async () => {
    respond(null);
    const { controller, completed, live } = make();
    await controller.send("q");
    expect(completed).toEqual([]);
    expect(live().error_message).toBe("SSE 响应缺少可读数据流");
  });

  it("does nothing without a session", async () => {
    const { controller, live } = make(null);
    await controller.send("q");
    expect(raw).not.toHaveBeenCalled();
    expect(live().is_streaming).toBe(false);
  });

  it("a new send stops the open one; the old turn's events never reach the new one", async () => {
    const first = controllable_body();
    raw.mockImplementationOnce(async (_path, options) => {
      options?.signal?.addEventListener("abort", () => first.fail(new DOMException("aborted", "AbortError")));
      return new Response(first.body);
    });
    const { controller, completed, live } = make();
    const one = controller.send("one");
    first.push(frame("message", { delta: "旧" }));
    await vi.waitFor(() => expect(live().stream_items).toHaveLength(1));
    respond(body_of(frame("message", { delta: "新" }) + frame("done", null)));
    await Promise.all([one, controller.send("two")]);
    expect(completed.map((turn) => turn.content)).toEqual(["新"]);
  });

  it("starts the local publish named by the stream, skipping an empty record", async () => {
    respond(body_of(frame("local_executor", { record_id: "" }) + frame("local_executor", { record_id: "pub-7" }) + frame("done", null)));
    const { controller } = make();
    await controller.send("发布");
    expect(vi.mocked(start_local_publish).mock.calls).toEqual([["pub-7"]]);
  });
});

describe("decide_approval", () => {
  async function with_pending() {
    respond(body_of(frame("approval_required", { approval_id: "a 1", scope: "session", tool_name: "publish", rememberable: true, reason: null })));
    const made = make();
    await made.controller.send("q");
    return made;
  }

  it("sends the outcome, remembers only an allowed call, and clears the request on success", async () => {
    const { controller, live } = await with_pending();
    send.mockResolvedValue({ ok: true, code: 0, message: "", data: null });
    await controller.decide_approval("rejected", true);
    expect(send).toHaveBeenCalledWith("/sessions/s%2F1/approvals/a%201", { method: "POST", body: { outcome: "rejected", remember: false } });
    expect(live().pending_approval).toBeNull();
    expect(live().is_deciding_approval).toBe(false);
  });

  it("keeps the request and shows the refusal", async () => {
    const { controller, live } = await with_pending();
    let deciding_seen = false;
    send.mockImplementation(async () => {
      deciding_seen = live().is_deciding_approval;
      return { ok: false, code: 409, message: "审批已过期" };
    });
    await controller.decide_approval("allowed-once", true);
    expect(send.mock.calls[0][1]).toEqual({ method: "POST", body: { outcome: "allowed-once", remember: true } });
    expect(deciding_seen).toBe(true);
    expect(live().pending_approval?.approval_id).toBe("a 1");
    expect(live().is_deciding_approval).toBe(false);
    expect(notices()).toEqual(["error:审批已过期"]);
  });

  it("does nothing without a pending request", async () => {
    const { controller } = make();
    await controller.decide_approval("allowed-once");
    expect(send).not.toHaveBeenCalled();
  });
});
