import { describe, expect, it } from "vitest";
import {
  artifacts_of_tool_calls,
  format_tool_duration,
  group_stream_items,
  is_report_pending,
  layout_live_turn,
  overall_tool_status,
  tool_display_name,
  total_tool_duration,
} from "./group_stream_items";
import { extract_media_results } from "./media_results";
import { text_item, tool_call, tool_item } from "./test_records";
import type { StreamItem } from "./types";

/** Groups with each text's pieces joined, to be compared as plain values. */
const joined = (list: object[]) => list.map((entry) => ("growing" in entry ? { ...entry, growing: String(entry.growing) } : entry));

describe("group_stream_items", () => {
  it("makes the texts before the last tool call narration and groups tool calls between texts", () => {
    const a = tool_call("a");
    const b = tool_call("b");
    const items = [text_item("先看数据"), tool_item(a), text_item("再查渠道"), tool_item(b), text_item("结论如下")];
    expect(joined(group_stream_items(items))).toEqual([
      { kind: "text", text: "先看数据", growing: "先看数据", is_narration: true, is_last_text: false },
      { kind: "tool_calls", tool_calls: [a] },
      { kind: "text", text: "再查渠道", growing: "再查渠道", is_narration: true, is_last_text: false },
      { kind: "tool_calls", tool_calls: [b] },
      { kind: "text", text: "结论如下", growing: "结论如下", is_narration: false, is_last_text: true },
    ]);
    const layout = layout_live_turn(items, false);
    expect(layout.thinking_text).toBe("先看数据\n\n再查渠道");
    expect(joined(layout.answers)).toEqual([{ text: "结论如下", growing: "结论如下", is_last_text: true }]);
    expect(layout.tool_groups).toEqual([[a], [b]]);
  });

  it("puts consecutive tool calls into one group", () => {
    const calls = [tool_call("a"), tool_call("b")];
    expect(group_stream_items([tool_item(calls[0]), tool_item(calls[1])])).toEqual([{ kind: "tool_calls", tool_calls: calls }]);
  });

  it.each<[string, StreamItem[], boolean, string, string[]]>([
    ["text only is all answer", [text_item("答案")], false, "", ["答案"]],
    ["text after the last call is the answer", [tool_item(tool_call("a")), text_item("答案")], false, "", ["答案"]],
    ["a pending choice folds every text into thinking", [text_item("一"), tool_item(tool_call("a")), text_item("二")], true, "一\n\n二", []],
    ["no items, nothing", [], false, "", []],
  ])("%s", (_name, items, choice_pending, thinking, answers) => {
    const layout = layout_live_turn(items, choice_pending);
    expect(layout.thinking_text).toBe(thinking);
    expect(layout.answers.map((answer) => answer.text)).toEqual(answers);
  });
});

describe("is_report_pending", () => {
  const done = tool_item(tool_call("a"));
  const running = tool_item(tool_call("b", { status: "started" }));
  it.each<[string, StreamItem[], boolean, boolean]>([
    ["a finished call and nothing after it", [text_item("查一下"), done], true, true],
    ["only blank text after the call", [done, text_item("  \n")], true, true],
    ["a failed call counts as done", [tool_item(tool_call("f", { status: "failed" }))], true, true],
    ["not while a call runs", [done, running], true, false],
    ["not once text follows", [done, text_item("报告")], true, false],
    ["not without tool calls", [text_item("你好")], true, false],
    ["not when the stream is closed", [done], false, false],
  ])("%s", (_name, items, streaming, expected) => {
    expect(is_report_pending(items, streaming)).toBe(expected);
  });
});

describe("tool call display", () => {
  it.each([
    [0, "0ms"],
    [999, "999ms"],
    [1000, "1.0s"],
    [1200, "1.2s"],
    [65_430, "65.4s"],
  ])("a duration of %d ms reads %s", (ms, text) => {
    expect(format_tool_duration(ms)).toBe(text);
  });

  it("sums only the durations that are known", () => {
    const calls = [tool_call("a", { duration_ms: 400 }), tool_call("b", { duration_ms: 800 }), tool_call("c")];
    expect(format_tool_duration(total_tool_duration(calls)!)).toBe("1.2s");
    expect(total_tool_duration([tool_call("c")])).toBeNull();
  });

  it.each([
    ["mcp__tallow__run_brume_script", "mcp__tallow__run_frame_script"],
    ["run_brume_script", "run_frame_script"],
    ["mcp__tallow__render_html_report", "mcp__tallow__render_html_report"],
    ["render_html_report", "生成 HTML 报告"],
    ["web_fetch", "读取网页"],
    ["query_metrics", "query_metrics"],
    ["constructor", "constructor"],
  ])("%s shows as %s", (name, shown) => {
    expect(tool_display_name(name)).toBe(shown);
  });

  it("rates a group running, then partly failed, then completed", () => {
    expect(overall_tool_status([tool_call("a", { status: "failed" }), tool_call("b", { status: "started" })])).toBe("started");
    expect(overall_tool_status([tool_call("a", { status: "failed" }), tool_call("b")])).toBe("failed");
    expect(overall_tool_status([tool_call("a"), tool_call("b")])).toBe("finished");
  });

  it("collects each artifact once, in call order", () => {
    const artifact = (artifact_id: string) => ({ artifact_id, file_name: `${artifact_id}.html`, size_bytes: 1, created_at: "" });
    const calls = [
      tool_call("a", { artifacts: [artifact("r1"), artifact("r2")] }),
      tool_call("b"),
      tool_call("c", { artifacts: [artifact("r2"), artifact("r3")] }),
    ];
    expect(artifacts_of_tool_calls(calls).map((artifact) => artifact.artifact_id)).toEqual(["r1", "r2", "r3"]);
  });
});

describe("extract_media_results", () => {
  const task = (value: unknown, tool_name = "mcp__tallow__get_task") =>
    tool_call(Math.random().toString(36), { tool_name, result_summary: typeof value === "string" ? value : JSON.stringify(value) });
  const media = (result: unknown, extra: object = {}) => ({ task_type: "media", status: "succeeded", result, ...extra });

  it("keeps succeeded media tasks in call order, ids from the list then the single id", () => {
    const calls = [
      task(media({ kind: "image", asset_ids: ["i1", "", 7, "i2"], asset_id: "i3" })),
      task(media({ kind: "video", asset_id: "v1" }), "get_task"),
    ];
    expect(extract_media_results(calls)).toEqual([
      { kind: "image", asset_ids: ["i1", "i2", "i3"] },
      { kind: "video", asset_ids: ["v1"] },
    ]);
  });

  it.each([
    ["a failed task", media({ kind: "image", asset_ids: ["a"] }, { status: "failed" })],
    ["a task of another type", media({ kind: "image", asset_ids: ["a"] }, { task_type: "report" })],
    ["a result of another kind", media({ kind: "audio", asset_ids: ["a"] })],
    ["a result that is not an object", media("a")],
    ["a result without ids", media({ kind: "image", asset_ids: [""] })],
    ["a summary that is not JSON", "{任务完成"],
    ["a summary that is an array", [media({ kind: "image", asset_ids: ["a"] })]],
  ])("skips %s", (_name, value) => {
    expect(extract_media_results([task(value)])).toEqual([]);
  });

  it("skips other tools and calls without a summary", () => {
    const value = JSON.stringify(media({ kind: "image", asset_ids: ["a"] }));
    expect(
      extract_media_results([
        tool_call("x", { tool_name: "get_task_list", result_summary: value }),
        tool_call("y", { tool_name: "get_task", result_summary: null }),
      ]),
    ).toEqual([]);
  });

  it("shows an asset named by two results once, and drops a result left without ids", () => {
    const calls = [task(media({ kind: "image", asset_ids: ["a", "b"] })), task(media({ kind: "image", asset_ids: ["b"] })), task(media({ kind: "image", asset_ids: ["b", "c"] }))];
    expect(extract_media_results(calls)).toEqual([
      { kind: "image", asset_ids: ["a", "b"] },
      { kind: "image", asset_ids: ["c"] },
    ]);
  });
});
