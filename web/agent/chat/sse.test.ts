import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { BlockSplitter, decode_event, parse_block, StreamFramer, type StreamEvent } from "./sse";
import { apply_event, INITIAL_TURN_STATE, start_turn, type TurnState } from "./turn_state";

const utf8 = new TextEncoder();

function frame(event: string, data: unknown): string {
  return `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`;
}

function envelope(data: unknown) {
  return { code: 0, message: "ok", data };
}

/** Splits bytes at the given cut points (sorted, deduplicated, inside the array). */
function split_bytes(bytes: Uint8Array, cuts: number[]): Uint8Array[] {
  const points = [...new Set(cuts.map((c) => c % (bytes.length + 1)))].sort((a, b) => a - b);
  const chunks: Uint8Array[] = [];
  let start = 0;
  for (const point of points) {
    chunks.push(bytes.slice(start, point));
    start = point;
  }
  chunks.push(bytes.slice(start));
  return chunks;
}

function frame_all(chunks: Uint8Array[]): string[] {
  const framer = new StreamFramer();
  const blocks = chunks.flatMap((chunk) => framer.push(chunk));
  return [...blocks, ...framer.finish()];
}

/** What the turn handles: per chunk, events in order, and nothing of a chunk after `done`. */
function handled(chunks: Uint8Array[]): StreamEvent[] {
  const framer = new StreamFramer();
  const seen: StreamEvent[] = [];
  let finished = false;
  for (const chunk of chunks) {
    if (finished) break;
    for (const block of framer.push(chunk)) {
      const raw = parse_block(block);
      const event = raw && decode_event(raw);
      if (!event) continue;
      seen.push(event);
      if (event.event === "done" || event.event === "error") {
        finished = true;
        break;
      }
    }
  }
  return seen;
}

describe("framing", () => {
  it("splits only at a blank line of bare line feeds; a carriage return is not a line end", () => {
    const splitter = new BlockSplitter();
    expect(splitter.push("event: a\ndata: 1\n\nevent: b\r\ndata: 2\r\n\r\nevent: c\ndata: 3\n")).toEqual([
      "event: a\ndata: 1",
    ]);
    // The CRLF-framed block never ends, so it swallows the next one too.
    expect(splitter.push("\n")).toEqual(["event: b\r\ndata: 2\r\n\r\nevent: c\ndata: 3"]);
    expect(splitter.pending).toBe("");
  });

  it("finds a separator whose two line feeds arrive in different chunks", () => {
    const splitter = new BlockSplitter();
    expect(splitter.push("data: x\n")).toEqual([]);
    expect(splitter.push("\ndata: y\n")).toEqual(["data: x"]);
    expect(splitter.push("\n\n")).toEqual(["data: y"]);
    expect(splitter.pending).toBe("\n");
  });

  it.each([
    ["comments and other fields are ignored", ": hi\nid: 7\nretry: 10\nevent: message\ndata: a", { event: "message", data: "a" }],
    ["data lines join with a line feed, leading space dropped", "event:  plan \ndata:  {\"a\":\ndata:1}", { event: "plan", data: '{"a":\n1}' }],
    ["an empty data line still counts", "event: done\ndata:", { event: "done", data: "" }],
    ["no data line", "event: message", null],
    ["no event line", "data: {}", null],
    ["an unknown event name", "event: ping\ndata: {}", null],
    ["a comment that looks like an event", ":event: message\ndata: x", null],
    ["a carriage return at the end of the name is trimmed away", "event: done\r\ndata: x", { event: "done", data: "x" }],
  ])("%s", (_name, block, expected) => {
    expect(parse_block(block)).toEqual(expected);
  });

  it.each([
    ["a refused envelope is skipped", "message", JSON.stringify({ code: 5, message: "no", data: { delta: "x" } }), null],
    ["a null data is skipped", "message", JSON.stringify({ code: 0, message: "", data: null }), null],
    ["text that is not JSON is skipped", "task", "{oops", null],
    ["done keeps going without a payload", "done", JSON.stringify({ code: 9, message: "", data: { finish_reason: "x" } }), { event: "done", payload: null }],
    ["error is not an envelope", "error", JSON.stringify({ message: "额度不足" }), { event: "error", message: "额度不足" }],
    ["error without a text message", "error", JSON.stringify({ message: 42 }), { event: "error", message: null }],
    ["error that is not JSON", "error", "boom", { event: "error", message: null }],
  ])("%s", (_name, event, data, expected) => {
    expect(decode_event({ event: event as never, data })).toEqual(expected);
  });
});

// A reply with multi-byte text (CJK, emoji), comments, CRLF noise and events after `done`.
const event_arb = fc.oneof(
  fc.string({ unit: fc.constantFrom("a", "中", "文", "😀", "\n", " ", "é", "\r") }).map((delta) => frame("message", envelope({ delta }))),
  fc.constant(": keep-alive\n\n"),
  fc.constant("event: ping\ndata: {}\n\n"),
  fc.string({ unit: fc.constantFrom("x", "任") }).map((id) => frame("task", envelope({ task_id: id }))),
  fc.constant(frame("tool_call", envelope({ tool_call_id: "t1", tool_name: "搜索", status: "started", arguments: {}, result_summary: null }))),
  fc.constant("event: message\r\ndata: {}\r\n\r\n"),
);

const reply_arb = fc
  .tuple(fc.array(event_arb, { maxLength: 12 }), fc.boolean(), fc.array(event_arb, { maxLength: 4 }))
  .map(([before, with_done, after]) => before.join("") + (with_done ? frame("done", envelope({ finish_reason: "completed" })) : "") + after.join(""));

describe("any split of the same bytes", () => {
  it("frames the same blocks, also when a chunk ends inside a character", () => {
    fc.assert(
      fc.property(reply_arb, fc.array(fc.nat(), { maxLength: 30 }), (text, cuts) => {
        const bytes = utf8.encode(text);
        expect(frame_all(split_bytes(bytes, cuts))).toEqual(frame_all([bytes]));
      }),
      { numRuns: 300 },
    );
  });

  it("hands the turn the same events up to done and the same final state", () => {
    fc.assert(
      fc.property(reply_arb, fc.array(fc.nat(), { maxLength: 30 }), (text, cuts) => {
        const bytes = utf8.encode(text);
        // One byte at a time is the finest split: nothing after `done` shares its chunk.
        const one_by_one = handled(Array.from(bytes, (b) => Uint8Array.of(b)));
        const split = handled(split_bytes(bytes, cuts));
        expect(split).toEqual(one_by_one);
        const run = (events: StreamEvent[]) =>
          events.reduce<TurnState>((state, event) => apply_event(state, event), start_turn(INITIAL_TURN_STATE, "s1"));
        expect(run(split).live).toEqual(run(one_by_one).live);
      }),
      { numRuns: 300 },
    );
  });

  it("reassembles a character split across chunks", () => {
    const bytes = utf8.encode(frame("message", envelope({ delta: "增长😀" })));
    const emoji_at = bytes.indexOf(0xf0) + 2;
    const chunks = [bytes.slice(0, emoji_at), bytes.slice(emoji_at, emoji_at + 1), bytes.slice(emoji_at + 1)];
    const [block] = frame_all(chunks);
    expect(decode_event(parse_block(block)!)).toEqual({ event: "message", payload: { delta: "增长😀" } });
  });
});
