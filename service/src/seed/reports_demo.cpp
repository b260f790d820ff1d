/*
 * Seeds, once the demo chats exist, a chat session in which a weekly report request is answered
 * with the reports from create_weekly_reports, for each of two phone numbers whose user exists.
 * The session, the user message, the reports and the assistant reply with its tool call follow
 * each other in time. The last report's artifact row is then removed. The reports_seeded marker is
 * written in the same transaction.
 */
#include "seed/reports_demo.h"

#include <string>

#include "agent/history.h"
#include "agent/reports.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

namespace {

void seed_report_session(Connection& conn, const std::string& user_id, std::int64_t now) {
  // The session starts a day and two hours back; the user message follows one minute later, the
  // reports one minute after that, and the reply twenty seconds after the reports.
  const std::int64_t start = now - kDayMs - 2 * kHourMs;
  const std::string session_id = new_id();
  conn.run("INSERT INTO chat_sessions(id, user_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
           session_id, user_id, std::string("本周运营周报"), start, start);
  save_chat_message(conn, session_id,
                    ChatMessage{"user", "把这周的运营数据整理成报告，线索来源单独出一份明细", std::nullopt,
                                json::array(), json::array(), json::array({"weekly_report"}), json::array(),
                                nullptr},
                    start + kMinuteMs);

  const std::int64_t made_at = start + 2 * kMinuteMs;
  const auto reports = create_weekly_reports(conn, user_id, session_id, made_at);
  json artifacts = json::array();
  // Artifacts are taken from the reports before the delete below, so the tool call keeps listing
  // the file that is then removed.
  for (const auto& a : reports) artifacts.push_back(report_artifact_json(a));
  json call{{"tool_call_id", "call_demo_report"},
            {"tool_name", "mcp__tallow__render_html_report"},
            {"status", "finished"},
            {"arguments", {{"reports", json::array({"weekly_ops", "lead_sources"})}, {"period_days", 7}, {"format", "html"}}},
            {"duration_ms", 1580},
            {"result_summary", "已生成 2 份 HTML 报告"},
            {"artifacts", artifacts}};
  save_chat_message(conn, session_id,
                    ChatMessage{"assistant",
                                "两份报告都生成好了：**本周内容运营周报**汇总了发布记录、曝光互动和后台任务，"
                                "**线索来源明细**按来源标识列出每条发布带来的曝光与互动。",
                                std::string("completed"), json::array({call}), json::array(), json::array(),
                                json::array(), nullptr},
                    made_at + 20 * 1000);
  // The lead-source file was removed later; the message still lists it.
  conn.run("DELETE FROM report_artifacts WHERE id = ?", reports.back().id);
}

}  // namespace

void seed_reports_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'reports_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'chat_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  // A phone with no user is skipped; each user found gets a separate session.
  for (const char* phone : {"13800000001", "13800000002"}) {
    auto st = conn->query("SELECT id FROM users WHERE phone = ?", std::string(phone));
    if (st.step()) seed_report_session(*conn, st.text(0), now);
  }
  conn->run("INSERT INTO service_meta(key, value) VALUES ('reports_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
