// Conversations showing the execution plan in each of its states, the colleague
// panel with every phase, and the confirmation card, for the gallery.
import type { ConversationViewProps } from "@/agent/chat/conversation_view";
import type { ApprovalRequest, MessageRecord, PlanState, SessionColleague, StreamItem, SubagentRun } from "@/agent/chat/types";
import type { ConversationFixture } from "./conversation_fixtures";

export const WIDGET_FIXTURE_NAMES = [
  "plan-failed",
  "plan-running",
  "plan-interrupted",
  "plan-limit",
  "plan-completed",
  "colleagues",
  "colleagues-unconfigured",
  "colleagues-done",
  "confirm",
  "confirm-plain",
] as const;
export type WidgetFixtureName = (typeof WIDGET_FIXTURE_NAMES)[number];

export const is_widget_fixture = (name: string): name is WidgetFixtureName => (WIDGET_FIXTURE_NAMES as readonly string[]).includes(name);

const QUESTION: MessageRecord = {
  id: "w-u1",
  role: "user",
  content: "分析本月各渠道的点击率与留资率，顺便看看竞品在做什么",
  finish_reason: null,
  created_at: "2026-12-15T02:10:00Z",
  tool_calls: [],
  interaction: [],
  skill_codes: [],
  reference_asset_ids: [],
  subagent: null,
};

const ANSWER: MessageRecord = {
  ...QUESTION,
  id: "w-a1",
  role: "assistant",
  finish_reason: "completed",
  created_at: "2026-12-15T02:12:30Z",
  content: "## 本月渠道结论\n\n公众号的留资率 **1.9%** 最高，知乎次之。竞品调研这次没有完成，建议下周重新安排。",
};

const STEPS: PlanState["steps"] = [
  { title: "拉取近 30 天各渠道的点击与留资数据", expected_output: "渠道指标明细表" },
  { title: "交给数据分析师做渠道归因", expected_output: "归因分析报告" },
  { title: "交给竞品研究员对比三家竞品的内容策略", expected_output: "" },
  { title: "汇总结论并给出下周的预算建议", expected_output: "预算分配建议" },
];

export const COLLEAGUES: SessionColleague[] = [
  { role_code: "data_analyst", display_name: "小数", label: "数据分析师" },
  { role_code: "competitor_researcher", display_name: "小研", label: "竞品研究员" },
  { role_code: "copywriter", display_name: "小文", label: "文案策划" },
  { role_code: "compliance_reviewer", display_name: "小审", label: "合规审核" },
];

const REPORT = `### 渠道归因

| 渠道 | 点击率 | 留资率 |
|---|---|---|
| 公众号 | 4.8% | 1.9% |
| 知乎 | 3.1% | 1.2% |

公众号贡献了 **62%** 的线索，建议维持投放。`;

function run(subagent_id: string, role: string, display_name: string, role_label: string, fields: Partial<SubagentRun>): SubagentRun {
  return {
    subagent_id,
    role,
    display_name,
    role_label,
    phase: "started",
    turns: 1,
    tool_calls: 0,
    label: "",
    report: null,
    error_message: null,
    stop_reason: null,
    ...fields,
  };
}

/** Every phase once: a repeated role, a role that is not a colleague, and a colleague standing by. */
const RUNS: SubagentRun[] = [
  run("sa-1", "data_analyst", "小数", "数据分析师", { phase: "failed", tool_calls: 1, error_message: "指标库连接超时" }),
  run("sa-2", "competitor_researcher", "小研", "竞品研究员", { phase: "failed", tool_calls: 2, error_message: "竞品官网访问超时，未能取回页面" }),
  run("sa-3", "data_analyst", "小数", "数据分析师", { phase: "reported", turns: 2, tool_calls: 4, label: "按渠道拆分了 31 天的数据", report: REPORT }),
  run("sa-4", "copywriter", "小文", "文案策划", { phase: "working", tool_calls: 1, label: "正在起草下周推文的标题" }),
  run("sa-5", "visual_designer", "小美", "视觉设计", { phase: "started" }),
  run("sa-6", "media_buyer", "小投", "投放优化师", { phase: "cancelled", tool_calls: 3, label: "正在核对投放预算", stop_reason: "回合结束" }),
];

const NARRATION: StreamItem[] = [
  { kind: "text", text: "先拉取本月各渠道的数据，再把归因和竞品调研分给同事。" },
  {
    kind: "tool_call",
    tool_call: { tool_call_id: "w-t1", tool_name: "query_channel_metrics", status: "started", arguments: { month: "2026-12" }, result_summary: null },
  },
];

const SEND_DM: ApprovalRequest = {
  approval_id: "ap-demo-1",
  scope: "session",
  tool_name: "mcp__tallow__send_direct_message",
  rememberable: true,
  reason: "将以你的 X 账号向 3 位线索发送私信，发出后无法撤回",
};

export type WidgetFixture = ConversationFixture & { live: Partial<ConversationViewProps> };

export function widget_fixture(name: WidgetFixtureName): WidgetFixture {
  const streaming = { messages: [QUESTION], stream_items: NARRATION, is_streaming: true, pending_choices: null };
  const ended = { messages: [QUESTION], stream_items: [], is_streaming: false, pending_choices: null };
  const plan = { steps: STEPS, failed: false, subagents: true };
  switch (name) {
    case "plan-failed":
      return { ...streaming, live: { plan: { steps: [], failed: true, subagents: true } } };
    case "plan-running":
      return { ...streaming, live: { plan } };
    case "plan-interrupted":
      return { ...ended, live: { plan, finish_reason: "error" } };
    case "plan-limit":
      return { ...ended, live: { plan, finish_reason: "max-tokens" } };
    case "plan-completed":
      // A plan payload that never mentioned colleagues.
      return { ...ended, live: { plan: { ...plan, subagents: false }, finish_reason: "completed" } };
    case "colleagues":
      return { ...streaming, live: { plan, subagent_runs: RUNS, colleagues: COLLEAGUES } };
    case "colleagues-unconfigured":
      return { ...streaming, live: { plan, subagent_runs: RUNS, colleagues: [] } };
    case "colleagues-done":
      return { ...ended, messages: [QUESTION, ANSWER], live: { subagent_runs: RUNS, colleagues: COLLEAGUES, finish_reason: "completed" } };
    case "confirm":
      return {
        ...streaming,
        stream_items: [{ kind: "text", text: "名单已经筛好：3 位线索近 7 天都访问过落地页。发私信之前需要你确认。" }],
        live: { pending_approval: SEND_DM },
      };
    case "confirm-plain":
      return { ...streaming, stream_items: [], live: { pending_approval: { ...SEND_DM, approval_id: "ap-demo-2", rememberable: false, reason: null } } };
  }
}
