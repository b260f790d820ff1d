// Conversations in every state the conversation view draws, for the gallery and
// the history benchmark: a worked history, a live turn mid-answer, a pending
// choice, a report being written, media results, report files under an answer, a
// long mixed history, and agent text taken from a list of hostile payloads.
import type { ConversationViewProps } from "@/agent/chat/conversation_view";
import type { ChoicePrompt, MessageRecord, ReportArtifactRecord, StreamItem, ToolCallRecord } from "@/agent/chat/types";

export interface ConversationFixture {
  messages: MessageRecord[];
  stream_items: StreamItem[];
  is_streaming: boolean;
  pending_choices: ChoicePrompt | null;
  /** The rest of the live turn, when the fixture shows more than text and tool calls. */
  live?: Partial<ConversationViewProps>;
}

let clock = Date.parse("2026-12-15T02:00:00Z");
function record(id: string, fields: Partial<MessageRecord>): MessageRecord {
  clock += 45_000;
  return {
    id,
    role: "assistant",
    content: "",
    finish_reason: fields.role === "user" ? null : "completed",
    created_at: new Date(clock).toISOString(),
    tool_calls: [],
    interaction: [],
    skill_codes: [],
    reference_asset_ids: [],
    subagent: null,
    ...fields,
  };
}

function call(id: string, tool_name: string, fields: Partial<ToolCallRecord> = {}): ToolCallRecord {
  return { tool_call_id: id, tool_name, status: "finished", arguments: {}, result_summary: null, ...fields };
}

const CHANNEL_REPORT = `## 本月各渠道表现

| 渠道 | 点击率 | 留资率 | 线索数 |
|---|---|---|---|
| 公众号 | 4.8% | 1.9% | 312 |
| 知乎 | 3.1% | 1.2% | 146 |
| X | 1.7% | 0.6% | 38 |

**结论**：公众号的点击率与留资率都最高，建议把下周预算的 *六成* 留给公众号。

1. 保持每周三篇推文
2. 知乎回答补充落地页链接
3. X 只做品牌曝光`;

export const CHANNEL_CHOICE: ChoicePrompt = {
  choice_id: "choice-channel",
  kind: "decide",
  question: "下周的预算优先投到哪个渠道？",
  options: [
    { value: "wechat", label: "公众号", description: "留资率最高，见效最快" },
    { value: "zhihu", label: "知乎", description: "长尾流量稳定" },
    { value: "x", label: "X", description: "" },
  ],
  allow_multi: false,
  allow_free_text: true,
};

export const TOPIC_CHOICE: ChoicePrompt = {
  choice_id: "choice-topics",
  kind: "clarify",
  question: "这篇推文要覆盖哪些主题？可以多选。",
  options: [
    { value: "price", label: "价格对比", description: "与竞品的价格表" },
    { value: "case", label: "客户案例", description: "两家门店的真实数据" },
    { value: "guide", label: "使用指南", description: "" },
    { value: "faq", label: "常见问题", description: "" },
  ],
  allow_multi: true,
  allow_free_text: false,
};

function history(): MessageRecord[] {
  return [
    record("h-u1", { role: "user", content: "分析本月各渠道的点击率与留资率\n重点看公众号", skill_codes: ["数据分析", "渠道归因"] }),
    record("h-a1", {
      content: CHANNEL_REPORT,
      tool_calls: [
        call("t1", "query_channel_metrics", { arguments: { month: "2026-12", channels: ["wechat", "zhihu", "x"] }, result_summary: "返回 3 个渠道、31 天的数据", duration_ms: 420 }),
        call("t2", "web_fetch", { arguments: { url: "https://mp.weixin.qq.com/s/demo" }, result_summary: "标题：冬季新品上市", duration_ms: 1830 }),
        call("t3", "render_html_report", { status: "failed", arguments: { title: "渠道月报" }, result_summary: "模板渲染超时", duration_ms: 999 }),
      ],
    }),
    record("h-u2", { role: "user", content: "让内容同事出一版推文大纲" }),
    record("h-a2", {
      content: "### 推文大纲\n\n- 开头：门店冬季客流的三个变化\n- 正文：两家门店的对比数据\n- 结尾：预约到店的入口",
      subagent: { display_name: "小林", role_label: "内容策划" },
    }),
    record("h-u3", { role: "user", content: "下周预算怎么分？" }),
    record("h-a3", { content: "", tool_calls: [call("t4", "query_budget", { duration_ms: 260 })], interaction: [CHANNEL_CHOICE] }),
  ];
}

const NARRATION_ONE = "先读取本月各渠道的投放与线索数据。";
const NARRATION_TWO = "数据到齐了，再对照上月的同期表现。";

function live_turn(): StreamItem[] {
  return [
    { kind: "text", text: NARRATION_ONE },
    { kind: "tool_call", tool_call: call("l1", "query_channel_metrics", { arguments: { month: "2026-12" }, result_summary: "3 个渠道", duration_ms: 380 }) },
    { kind: "tool_call", tool_call: call("l2", "query_leads", { arguments: { month: "2026-12", group_by: "channel" }, duration_ms: 640 }) },
    { kind: "text", text: NARRATION_TWO },
    { kind: "tool_call", tool_call: call("l3", "compare_periods", { status: "started", arguments: { from: "2026-11", to: "2026-12" } }) },
    { kind: "text", text: "## 初步结论\n\n公众号的留资率环比上升 **0.4** 个百分点，" },
  ];
}

/** A long history of realistic mixed messages: questions, tables, lists, code, tool calls. */
export function long_history(count: number): MessageRecord[] {
  const messages: MessageRecord[] = [];
  for (let i = 0; i < count; i++) {
    const n = i + 1;
    if (i % 2 === 0) {
      messages.push(record(`long-${n}`, { role: "user", content: `第 ${n} 个问题：对比第 ${(n % 12) + 1} 周公众号与知乎的线索转化` }));
      continue;
    }
    const kind = i % 6;
    const tool_calls =
      kind === 1
        ? [call(`long-${n}-a`, "query_channel_metrics", { arguments: { week: n % 52 }, result_summary: "返回 2 个渠道的数据", duration_ms: 300 + (n % 700) })]
        : kind === 3
          ? [call(`long-${n}-b`, "web_fetch", { arguments: { url: `https://example.com/a/${n}` }, duration_ms: 1200 }), call(`long-${n}-c`, "query_leads", { duration_ms: 80 })]
          : [];
    const body =
      kind === 1
        ? `### 第 ${n} 轮分析\n\n| 渠道 | 点击率 | 留资率 |\n|---|---|---|\n| 公众号 | ${(4 + (n % 10) / 10).toFixed(1)}% | 1.${n % 10}% |\n| 知乎 | 3.${n % 10}% | 0.${n % 10}% |\n\n公众号仍然领先，**建议**维持投放。`
        : kind === 3
          ? `按周汇总如下：\n\n1. 第一周线索 ${100 + n} 条\n2. 第二周线索 ${120 + n} 条\n3. 第三周线索 ${90 + n} 条\n\n> 第三周受节假日影响，数据偏低。`
          : `可以用下面的查询复现：\n\n\`\`\`sql\nselect channel, count(*) from leads\nwhere week = ${n % 52}\ngroup by channel;\n\`\`\`\n\n结果显示 *公众号* 占比约 ${40 + (n % 20)}%。`;
    messages.push(record(`long-${n}`, { content: body, tool_calls }));
  }
  return messages;
}

function media_turn(asset_ids: string[]): MessageRecord[] {
  const summary = JSON.stringify({ task_id: "task-media-1", task_type: "media", status: "succeeded", result: { kind: "image", asset_ids } });
  return [
    record("m-u1", { role: "user", content: "按这张参考图生成两张冬季海报", reference_asset_ids: asset_ids.slice(0, 1) }),
    record("m-a1", {
      content: "海报已经生成，悬停图片可以保存到素材库。",
      tool_calls: [
        call("m1", "mcp__tallow__generate_media", { arguments: { kind: "image", count: asset_ids.length }, result_summary: '{"task_id":"task-media-1"}', duration_ms: 350 }),
        call("m2", "mcp__tallow__get_task", { arguments: { task_id: "task-media-1" }, result_summary: summary, duration_ms: 12_400 }),
      ],
    }),
  ];
}

const WEEKLY_REPORT: ReportArtifactRecord = {
  artifact_id: "gallery-weekly",
  file_name: "本周内容运营周报.html",
  size_bytes: 18_842,
  created_at: "2026-12-15T01:05:00Z",
};

// Two report calls that both name the weekly report: it is listed once.
function report_turn(): MessageRecord[] {
  const leads: ReportArtifactRecord = { artifact_id: "gallery-leads", file_name: "线索来源明细.html", size_bytes: 2_411_725, created_at: "2026-12-15T01:06:30Z" };
  const long_name: ReportArtifactRecord = {
    artifact_id: "gallery-long",
    file_name: "2026年第四季度公众号、知乎与X三个渠道的内容投放效果与线索转化归因分析完整版报告.html",
    size_bytes: 0,
    created_at: "",
  };
  return [
    record("a-u1", { role: "user", content: "出一份本周的内容运营周报，附上线索来源明细" }),
    record("a-a1", {
      content: "周报和线索来源明细已经生成，可以在浏览器中打开或保存到本机。",
      tool_calls: [
        call("a1", "mcp__tallow__render_html_report", { arguments: { title: "本周内容运营周报" }, duration_ms: 2300, artifacts: [WEEKLY_REPORT, leads] }),
        call("a2", "mcp__tallow__render_html_report", { arguments: { title: "归因分析" }, duration_ms: 1900, artifacts: [WEEKLY_REPORT, long_name] }),
      ],
    }),
  ];
}

function hostile(payloads: string[]): ConversationFixture {
  const calls = payloads.map((payload, i) =>
    call(`x${i}`, i % 2 === 0 ? payload : "web_fetch", { status: i % 3 === 0 ? "failed" : "finished", arguments: { payload, [payload]: i }, result_summary: payload }),
  );
  const prompts: ChoicePrompt[] = payloads.map((payload, i) => ({
    choice_id: `xc${i}`,
    kind: i % 2 === 0 ? "clarify" : payload,
    question: payload,
    options: [
      { value: payload, label: payload, description: payload },
      { value: `v${i}`, label: `选项 ${i}`, description: "" },
    ],
    allow_multi: i % 2 === 1,
    allow_free_text: true,
  }));
  return {
    messages: [
      record("x-u1", { role: "user", content: payloads.join("\n"), skill_codes: payloads.slice(0, 3) }),
      record("x-a1", { content: "", tool_calls: calls, interaction: prompts, subagent: { display_name: payloads[0] ?? "", role_label: payloads[1] ?? "" } }),
    ],
    // With a choice pending, the text goes into the thinking block.
    stream_items: [{ kind: "text", text: payloads.join("\n") }, ...calls.map((tool_call): StreamItem => ({ kind: "tool_call", tool_call }))],
    is_streaming: false,
    pending_choices: prompts[0] ?? null,
  };
}

export type FixtureName = "history" | "live" | "choice" | "multi" | "report" | "artifacts" | "media" | "long" | "xss" | "empty";

export function conversation_fixture(name: FixtureName, query: URLSearchParams, payloads: string[] = []): ConversationFixture {
  const idle = { stream_items: [], is_streaming: false, pending_choices: null };
  switch (name) {
    case "history":
      return { messages: history(), ...idle };
    case "live":
      return { messages: history().slice(0, 4), stream_items: live_turn(), is_streaming: true, pending_choices: null };
    case "choice":
      return {
        messages: history().slice(0, 2),
        stream_items: [{ kind: "text", text: "预算分配取决于你更看重哪个渠道。" }],
        is_streaming: false,
        pending_choices: CHANNEL_CHOICE,
      };
    case "multi":
      return { messages: [], stream_items: [{ kind: "text", text: "我需要先确认主题。" }], is_streaming: false, pending_choices: TOPIC_CHOICE };
    case "report":
      return {
        messages: history().slice(0, 2),
        stream_items: [
          { kind: "text", text: "先汇总三个渠道的数据。" },
          { kind: "tool_call", tool_call: call("r1", "query_channel_metrics", { duration_ms: 510 }) },
          { kind: "tool_call", tool_call: call("r2", "mcp__tallow__render_html_report", { duration_ms: 2300 }) },
        ],
        is_streaming: true,
        pending_choices: null,
      };
    case "artifacts":
      return { messages: report_turn(), ...idle };
    case "media":
      return { messages: media_turn((query.get("results") ?? "").split(",").filter(Boolean)), ...idle };
    case "long":
      return { messages: long_history(Number(query.get("count") ?? 500)), ...idle };
    case "xss":
      return hostile(payloads);
    case "empty":
      return { messages: [], ...idle };
  }
}
