// The analysis reply: a plan, narration, tool calls (one failing), two colleague runs
// (one failing) and a final markdown report with a table, code, links and charts.
// The colleagues are the data analyst and the competitor researcher of the role table.
#include "agent/replies.h"
#include "agent/roles.h"
#include "core/app.h"
#include "core/db.h"

namespace orvane::agent {

namespace {

// Builds one tool_call event. result_summary is null until a summary is given, and duration_ms
// appears only when a duration is passed, as in the finished and failed events below.
json tool_call(const std::string& id, const std::string& name, const json& arguments, const char* status,
               std::optional<std::int64_t> duration_ms = std::nullopt,
               std::optional<std::string> summary = std::nullopt) {
  json t{{"tool_call_id", id},
         {"tool_name", name},
         {"status", status},
         {"arguments", arguments},
         {"result_summary", summary ? json(*summary) : json(nullptr)}};
  if (duration_ms) t["duration_ms"] = *duration_ms;
  return t;
}

// Builds one subagent event for a colleague run. turns is always 1, and report, error_message and
// stop_reason start null, so the caller fills in report or error_message for the last phase.
json subagent_run(const std::string& id, const SubagentRole& role, const char* phase, int tool_calls,
                  const std::string& label) {
  return json{{"subagent_id", id},          {"role", role.role_code},    {"display_name", role.display_name},
              {"role_label", role.label},   {"phase", phase},            {"turns", 1},
              {"tool_calls", tool_calls},   {"label", label},            {"report", nullptr},
              {"error_message", nullptr},   {"stop_reason", nullptr}};
}

// The analyst's report, attached to its "reported" event.
const char* kAnalystReport = R"MD(### 近 30 天分平台表现

- **公众号**：12 篇，平均阅读 3,860，**收藏率 6.1%** 最高；
- **知乎**：21 篇，回答类内容的曝光是文章类的 2.3 倍；
- **小红书**：15 篇，封面含产品实拍的笔记点击率高出 38%。

结论：知乎回答是最稳定的获客入口，公众号适合做深度转化。)MD";

// The report streamed as the turn's closing text; its chart blocks are JSON inside fenced code.
const char* kFinalReport = R"MD(## 近 30 天内容运营分析报告

### 一、核心结论

1. **知乎回答是当前最有效的获客入口**：贡献了 46% 的留资线索，单条线索成本最低；
2. **公众号负责深度转化**：阅读量不高，但从阅读到咨询的转化率达到 3.2%；
3. **小红书封面是最大的可优化点**：产品实拍封面的点击率比纯文字封面高 38%。

### 二、分平台数据

| 平台 | 发布数 | 曝光 | 互动率 | 线索 | 单条线索成本 |
| --- | ---: | ---: | ---: | ---: | ---: |
| 知乎 | 21 | 58,200 | 5.4% | 64 | ¥18.40 |
| 公众号 | 12 | 46,300 | 4.1% | 41 | ¥27.10 |
| 小红书 | 15 | 21,500 | 6.8% | 33 | ¥22.60 |
| **合计** | **48** | **126,000** | **4.8%** | **138** | **¥22.00** |

### 三、趋势

```chart
{"type": "line", "title": "近 4 周各平台线索数", "data": [{"label": "第 1 周", "value": 28}, {"label": "第 2 周", "value": 31}, {"label": "第 3 周", "value": 36}, {"label": "第 4 周", "value": 43}], "series": [{"name": "知乎", "values": [12, 14, 17, 21]}, {"name": "公众号", "values": [9, 10, 11, 11]}]}
```

```chart
{"type": "bar", "title": "各平台单条线索成本（元）", "data": [{"label": "知乎", "value": 18.4}, {"label": "公众号", "value": 27.1}, {"label": "小红书", "value": 22.6}]}
```

### 四、下周行动建议

- [x] 保持知乎每周 5 条回答的节奏，优先回答「选型」「对比」类问题；
- [ ] 公众号文末统一加入领取资料的入口，用短链区分来源；
- [ ] 小红书封面全部换成产品实拍，A/B 测试两周；
- [ ] ~~暂停抖音图文~~：样本太少，先不下结论。

> 注：竞品数据来自上周缓存（本轮抓取被限流），结论中涉及竞品的部分仅供参考。

### 五、附：本次统计口径

```sql
SELECT platform, COUNT(*) AS posts, SUM(impressions) AS impressions
FROM publish_records
WHERE publish_time >= date('now', '-30 day')
GROUP BY platform;
```

参考资料：[知乎创作中心数据说明](https://www.zhihu.com/creator)、[微信公众平台运营规范](https://mp.weixin.qq.com/)，完整口径见 https://example.com/orvane/metrics 。
)MD";

}  // namespace

// Streams the analysis as a fixed sequence of plan, text, tool call and colleague events; only
// which colleagues are enabled changes the steps and events that appear.
void reply_analysis(Turn& turn, const Request&) {
  // Colleagues sign with the role table's current names; a switched-off role gets no work.
  std::optional<SubagentRole> analyst;
  std::optional<SubagentRole> researcher;
  {
    // The connection goes out of scope at the end of this block, before the first event is
    // streamed.
    auto conn = turn.app().db().acquire();
    analyst = load_subagent_role(*conn, "data_analyst");
    researcher = load_subagent_role(*conn, "competitor_researcher");
  }
  // A disabled role is dropped like a missing one, so it appears in no plan step, text or event.
  if (analyst && !analyst->enabled) analyst.reset();
  if (researcher && !researcher->enabled) researcher.reset();
  std::string team;  // "小数（数据分析师）、小研（竞品研究员）"
  // Joins the present colleagues with "、"; with both absent, team stays empty, and that selects
  // the solo path below.
  for (const auto* role : {&analyst, &researcher}) {
    if (*role) team += (team.empty() ? "" : "、") + (*role)->display_name + "（" + (*role)->label + "）";
  }

  // The plan always starts with fetching data and ends with the report, with one step per present
  // colleague in between, so it has two to four steps.
  json steps = json::array({{{"title", "拉取近 30 天各平台内容数据"}, {"expected_output", "分平台的发布数、曝光、互动与线索"}}});
  if (analyst) {
    steps.push_back({{"title", "请" + analyst->label + "对比各平台表现"}, {"expected_output", "分平台表现小结"}});
  }
  if (researcher) {
    steps.push_back({{"title", "请" + researcher->label + "梳理同类账号动向"}, {"expected_output", "竞品选题与发布节奏"}});
  }
  steps.push_back({{"title", "汇总成分析报告"}, {"expected_output", "带图表的运营分析报告"}});
  // subagents tells the page whether any colleague takes part.
  turn.emit("plan", json{{"steps", steps}, {"failed", false}, {"subagents", !team.empty()}});
  turn.say(team.empty() ? "好的，我先拉取近 30 天的内容数据。现在没有可以派活的同事，我自己对比平台表现，最后汇总成报告。\n\n"
                         : "好的，我先拉取近 30 天的内容数据，再请" + team + "分别看平台表现和竞品动向，最后汇总成报告。\n\n");

  const std::string metrics_id = turn_id("call");
  const json metrics_args{{"platforms", json::array({"zhihu", "gzh", "xiaohongshu"})},
                          {"date_range", {{"start", "2026-11-15"}, {"end", "2026-12-14"}}},
                          {"metrics", json::array({"impressions", "engagement_rate", "leads"})}};
  // The started and finished events share one tool_call_id, so both describe the same call.
  turn.emit("tool_call", tool_call(metrics_id, "mcp__tallow__query_content_metrics", metrics_args, "started"));
  turn.pause_deltas(30);
  turn.emit("tool_call", tool_call(metrics_id, "mcp__tallow__query_content_metrics", metrics_args, "finished",
                                   1240, "共 48 篇内容，曝光 12.6 万，平均互动率 4.8%，带来线索 138 条"));

  const std::string search_id = turn_id("call");
  const json search_args{{"platform", "zhihu"}, {"keywords", json::array({"私域运营", "SCRM 选型"})}, {"limit", 20}};
  turn.emit("tool_call", tool_call(search_id, "mcp__tallow__search_competitor_posts", search_args, "started"));
  turn.pause_deltas(40);
  // The competitor search always fails, and both the following text and the final report's note
  // refer to that.
  turn.emit("tool_call", tool_call(search_id, "mcp__tallow__search_competitor_posts", search_args, "failed", 3021,
                                   "知乎搜索接口限流（HTTP 429），本轮未抓到竞品内容，改用上周缓存数据"));

  if (!team.empty()) {
    turn.say("竞品抓取被限流了，我改用上周的缓存数据。接下来把工作交给" + team + "。\n\n");
    // Both run ids are made even when a role is absent; the absent role's id simply goes unused.
    const std::string analyst_run = turn_id("run");
    const std::string researcher_run = turn_id("run");
    // Each present colleague moves from started to working, then to reported for the analyst or
    // failed for the researcher, with its tool call count rising.
    if (analyst) turn.emit("subagent", subagent_run(analyst_run, *analyst, "started", 0, ""));
    if (researcher) turn.emit("subagent", subagent_run(researcher_run, *researcher, "started", 0, ""));
    turn.pause_deltas(20);
    if (analyst) {
      turn.emit("subagent", subagent_run(analyst_run, *analyst, "working", 2, "正在对比各平台的互动率与线索成本"));
    }
    if (researcher) {
      turn.emit("subagent", subagent_run(researcher_run, *researcher, "working", 1, "正在读取上周缓存的竞品选题"));
    }
    turn.pause_deltas(30);
    if (analyst) {
      json reported = subagent_run(analyst_run, *analyst, "reported", 3, "已完成分平台对比");
      reported["report"] = kAnalystReport;
      turn.emit("subagent", reported);
    }
    if (researcher) {
      json failed = subagent_run(researcher_run, *researcher, "failed", 1, "");
      failed["error_message"] = "缓存的竞品数据已超过 7 天，无法给出可靠结论";
      turn.emit("subagent", failed);
    }
    std::string back;
    if (analyst) back += analyst->display_name + "给出了分平台对比";
    // The separator is added only when the analyst's part is already there, so the researcher
    // alone gets no leading comma.
    if (researcher) back += (back.empty() ? "" : "，") + researcher->display_name + "因为缓存过旧没能给出结论";
    turn.say("同事回来了：" + back + "。我来生成报告。\n\n");
  } else {
    turn.say("竞品抓取被限流了，我改用上周的缓存数据，自己对比各平台表现后生成报告。\n\n");
  }
  // The build_report call finishes before the report text is streamed.
  const std::string report_id = turn_id("call");
  const json report_args{{"template", "weekly_ops_report"}, {"sections", json::array({"结论", "数据", "趋势", "建议"})}};
  turn.emit("tool_call", tool_call(report_id, "mcp__tallow__build_report", report_args, "started"));
  turn.pause_deltas(15);
  turn.emit("tool_call", tool_call(report_id, "mcp__tallow__build_report", report_args, "finished", 860,
                                   "报告已生成：4 个章节、1 张表格、2 张图表"));
  turn.say(kFinalReport, 3, 8);
  turn.done();
}

}  // namespace orvane::agent
