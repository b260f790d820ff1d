// The report reply: the HTML report tool writes this week's reports from the user's
// own data, and its finished call carries them as artifacts.
#include "agent/replies.h"
#include "agent/reports.h"
#include "core/app.h"
#include "core/db.h"

namespace orvane::agent {

// Emits a started tool_call, renders and stores both reports, then emits the same call object
// marked finished. The finished event carries the artifacts' metadata.
void reply_report(Turn& turn, const Request& req) {
  turn.say("好的，我用你本周的发布记录、后台任务和会话数据生成两份 HTML 报告：运营周报和线索来源明细。\n\n");
  const std::string call_id = turn_id("call");
  const json args{{"reports", json::array({"weekly_ops", "lead_sources"})}, {"period_days", 7}, {"format", "html"}};
  json call{{"tool_call_id", call_id},
            {"tool_name", "mcp__tallow__render_html_report"},
            {"status", "started"},
            {"arguments", args},
            {"result_summary", nullptr}};
  turn.emit("tool_call", call);
  turn.pause_deltas(20);

  std::vector<ReportArtifact> made;
  {
    auto conn = turn.app().db().acquire();
    // Both report inserts share one transaction and become visible together on commit.
    Transaction tx(*conn);
    made = create_weekly_reports(*conn, req.user_id, req.session_id, turn.app().now_ms());
    tx.commit();
  }
  json artifacts = json::array();
  for (const auto& a : made) artifacts.push_back(report_artifact_json(a));
  // Reusing the call object keeps the id, tool name and arguments identical across both events.
  // The duration is fixed.
  call["status"] = "finished";
  call["duration_ms"] = 1580;
  call["result_summary"] = "已生成 " + std::to_string(made.size()) + " 份 HTML 报告";
  call["artifacts"] = std::move(artifacts);
  turn.emit("tool_call", call);

  turn.say("两份报告都生成好了：**本周内容运营周报**汇总了发布记录、曝光互动和后台任务，"
           "**线索来源明细**按来源标识列出每条发布带来的曝光与互动。"
           "在下方「产物」里可以用浏览器打开，或保存成文件。");
  turn.done();
}

}  // namespace orvane::agent
