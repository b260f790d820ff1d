/*
 * Exercises the report tool end to end: a scripted chat reply read through reply_events yields the
 * tool's finished record, whose artifacts are then fetched over the API and opened through
 * short-lived tickets. Fixture signs in the operator, turns agent pacing to zero and opens a fresh
 * chat session, so each test can ask for reports with make_reports. Several tests reach into the
 * database directly to read a publish code, plant hostile values, delete an artifact row or count
 * stored ticket hashes, and then check the effect only through HTTP answers. The ticket test moves
 * the service's own clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/crypto.h"
#include "core/db.h"
#include "reply_events.h"
#include "support.h"

namespace orvane::testing {
namespace {

// The finished record of the report tool in a reply: the artifacts it carries.
json report_artifacts_of(const std::vector<ReplyEvent>& events) {
  // Stays null unless a finished record appears; the return then falls back to an empty array, so
  // callers' size checks fail plainly instead of reading a field of null.
  json finished = nullptr;
  std::vector<std::string> statuses;
  for (const auto& e : events) {
    // Only this tool's records count; any other tool_call events in the same reply are skipped.
    if (e.name == "tool_call" && e.data["tool_name"] == "mcp__tallow__render_html_report") {
      statuses.push_back(e.data["status"]);
      if (e.data["status"] == "finished") finished = e.data;
    }
  }
  // The tool must report exactly one start and then one finish; a second finished record would
  // overwrite finished, but this check would then fail.
  EXPECT_EQ(statuses, (std::vector<std::string>{"started", "finished"}));
  return finished.is_null() ? json::array() : finished["artifacts"];
}

// The content test further down shows that dropping inline=true turns the same bytes into an
// attachment download.
std::string content_path(const std::string& id) { return "/api/v1/report-artifacts/" + id + "/content?inline=true"; }

// A browser opening the address the page builds from a ticket: no bearer token.
Resp open_in_browser(TestService& svc, const std::string& url) { return svc.get("/api/v1" + url); }

// Both served reports and refusal pages must carry these headers: HTML type, a policy that begins
// with the sandbox directive and denies all sources by default, no type sniffing and no referrer.
void expect_locked_down(const Resp& r) {
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
  const std::string csp = r.header("Content-Security-Policy");
  EXPECT_EQ(csp.rfind("sandbox;", 0), 0u) << csp;
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
}

struct Fixture {
  TestService svc{{}, {}, [](ServiceConfig& c) { c.agent_pace_ms = 0; }};
  // Members initialise in declaration order, so svc exists before token signs in with it, and
  // token exists before session is created with it.
  std::string token = svc.sign_in(kOperator);
  std::string session = new_chat_session(svc, token);

  // The default request asks for a weekly operations report; tests that care about the wording
  // pass their own.
  json make_reports(const std::string& ask = "帮我出一份本周的运营报告") {
    return report_artifacts_of(reply_events(svc, token, session, ask));
  }
};

// The reply's report tool carries two HTML reports made from the user's own records,
// the stored message keeps them, and their content is exactly what was announced.
TEST(ReportReply, CarriesReportsBuiltFromTheUsersDataAndKeepsThem) {
  Fixture f;
  std::string own_code;
  {
    // One of the operator's own publish codes, read straight from the table, so the report can
    // later be shown to hold data it could only have taken from that user's records.
    auto conn = f.svc.app().db().acquire();
    auto st = conn->query(
        "SELECT unique_code FROM publish_records p JOIN users u ON u.id = p.user_id "
        "WHERE u.phone = ? AND unique_code IS NOT NULL LIMIT 1",
        std::string(kOperator));
    ASSERT_TRUE(st.step());
    own_code = st.text(0);
  }
  auto events = reply_events(f.svc, f.token, f.session, "分析报告：这周做得怎么样");  // the report, not the analysis
  json artifacts = report_artifacts_of(events);
  // The reply must end with a done event, and no event may come from a subagent.
  EXPECT_EQ(events.back().name, "done");
  for (const auto& e : events) EXPECT_NE(e.name, "subagent");
  ASSERT_EQ(artifacts.size(), 2u) << artifacts;
  EXPECT_EQ(artifacts[0]["file_name"], "本周内容运营周报.html");
  EXPECT_EQ(artifacts[1]["file_name"], "线索来源明细.html");

  for (const auto& a : artifacts) {
    // created_at must be UTC with a four-digit year, seconds, exactly three fractional digits and
    // a trailing Z.
    EXPECT_TRUE(std::regex_match(a["created_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << a;
    Resp r = f.svc.get(content_path(a["artifact_id"]), f.token);
    ASSERT_EQ(r.status, 200) << r.text;
    expect_locked_down(r);
    // The announced size must equal the byte length of the served body; size() counts bytes, so
    // each multi-byte UTF-8 character in the report adds more than one.
    EXPECT_EQ(static_cast<std::int64_t>(r.text.size()), a["size_bytes"].get<std::int64_t>()) << a;
    EXPECT_NE(r.text.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(r.text.find("<table>"), std::string::npos) << a["file_name"];
    EXPECT_NE(r.text.find("运营小林"), std::string::npos) << "names whose data it is";
    EXPECT_NE(r.text.find(own_code), std::string::npos) << "lists the user's own publish records";
  }

  // Stays an empty array if the stored message has no report tool call, which makes the final
  // comparison fail; the last message in the history is the reply just streamed.
  json kept = json::array();
  Resp history = f.svc.get("/api/v1/sessions/" + f.session + "/messages", f.token);
  for (const auto& t : history.data().back()["tool_calls"]) {
    if (t["tool_name"] == "mcp__tallow__render_html_report") kept = t["artifacts"];
  }
  EXPECT_EQ(kept, artifacts);
}

// A value in the user's data that looks like markup stays text in the report.
TEST(ReportReply, EscapesEveryValueTakenFromUserData) {
  Fixture f;
  // The value both closes a quoted attribute and opens tags, so one string checks that <, > and "
  // are all escaped.
  const std::string hostile = "<script>alert(1)</script>\"><img src=x onerror=alert(2)>";
  {
    auto conn = f.svc.app().db().acquire();
    conn->run("UPDATE users SET nickname = ? WHERE phone = ?", hostile, std::string(kOperator));
    // Every user-derived field the report might print gets the hostile value: nickname, the
    // publish record's error, code and link, and the task's business key; status is set to failed
    // as well.
    conn->run("UPDATE publish_records SET last_error = ?, unique_code = ?, short_link = ?, status = 'failed' "
              "WHERE user_id = (SELECT id FROM users WHERE phone = ?)",
              hostile, hostile, hostile, std::string(kOperator));
    conn->run("UPDATE tasks SET business_key = ? WHERE user_id = (SELECT id FROM users WHERE phone = ?)", hostile,
              std::string(kOperator));
  }
  for (const auto& a : f.make_reports()) {
    const std::string html = f.svc.get(content_path(a["artifact_id"]), f.token).text;
    // No raw tag may survive anywhere, while the escaped form, including &quot;, must appear,
    // proving the value reached the report as text.
    EXPECT_EQ(html.find("<script"), std::string::npos) << a["file_name"];
    EXPECT_EQ(html.find("<img"), std::string::npos) << a["file_name"];
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img"), std::string::npos)
        << a["file_name"];
  }
}

TEST(ReportContent, OnlyTheOwnerReadsAnArtifactThatStillExists) {
  Fixture f;
  json artifacts = f.make_reports();
  ASSERT_EQ(artifacts.size(), 2u);
  const std::string kept = artifacts[0]["artifact_id"];
  const std::string removed = artifacts[1]["artifact_id"];
  {
    auto conn = f.svc.app().db().acquire();
    // Only the row is removed; the test still holds the id as the reply announced it.
    conn->run("DELETE FROM report_artifacts WHERE id = ?", removed);
  }
  // The admin is a different user from the operator, so the admin's read of the operator's
  // artifact must look exactly like a missing one: 404, not 403.
  const std::string admin = f.svc.sign_in(kAdmin);
  struct Case {
    std::string path;
    std::string token;
    int status;
    const char* why;
  };
  for (const Case& c : std::vector<Case>{
           {content_path(kept), admin, 404, "another user's"},
           {content_path(removed), f.token, 404, "deleted"},
           {content_path("no-such-artifact"), f.token, 404, "unknown"},
           {content_path(kept), "", 401, "no token"},
           {"/api/v1/report-artifacts/" + kept + "/open-ticket", admin, 404, "ticket for another user's"},
           {"/api/v1/report-artifacts/" + removed + "/open-ticket", f.token, 404, "ticket for a deleted one"},
       }) {
    // Ticket paths are POSTs with an empty object body; content paths are GETs.
    Resp r = c.path.find("open-ticket") != std::string::npos ? f.svc.post(c.path, json::object(), c.token)
                                                              : f.svc.get(c.path, c.token);
    EXPECT_EQ(r.status, c.status) << c.why;
    // Every refusal, 401 included, comes as a JSON envelope, and all 404s share one message, so
    // another user's, deleted and unknown artifacts cannot be told apart.
    ASSERT_TRUE(r.is_envelope()) << c.why << ": " << r.text;
    if (c.status == 404) EXPECT_EQ(r.body["message"], "报告文件不存在或已被删除") << c.why;
  }
  // Without inline=true the same bytes come as a download named after the file.
  Resp inline_read = f.svc.get(content_path(kept), f.token);
  Resp download = f.svc.get("/api/v1/report-artifacts/" + kept + "/content", f.token);
  EXPECT_EQ(download.text, inline_read.text);
  // Only the download carries Content-Disposition, and it starts with attachment and names the
  // first report's file.
  EXPECT_FALSE(inline_read.has_header("Content-Disposition"));
  const std::string disposition = download.header("Content-Disposition");
  EXPECT_EQ(disposition.rfind("attachment;", 0), 0u) << disposition;
  EXPECT_NE(disposition.find("本周内容运营周报.html"), std::string::npos) << disposition;
}

TEST(ReportTicket, OpensOnlyItsOwnArtifactForTenMinutesOfServiceTime) {
  Fixture f;
  json artifacts = f.make_reports();
  ASSERT_EQ(artifacts.size(), 2u);
  const std::string first = artifacts[0]["artifact_id"];
  const std::string second = artifacts[1]["artifact_id"];
  // The owner's inline read is the reference each ticket open must reproduce byte for byte.
  const std::string expected = f.svc.get(content_path(first), f.token).text;

  auto ticket_url = [&](const std::string& id) {
    Resp r = f.svc.post("/api/v1/report-artifacts/" + id + "/open-ticket", json::object(), f.token);
    EXPECT_EQ(r.status, 200) << r.text;
    return r.data()["url"].get<std::string>();
  };
  const std::string url = ticket_url(first);
  std::smatch m;
  // The returned URL has no /api/v1 prefix, which open_in_browser adds; the ticket is 43
  // characters of the URL-safe base64 alphabet with no padding.
  ASSERT_TRUE(std::regex_match(url, m, std::regex("/report-artifacts/" + first + R"(/view\?ticket=([A-Za-z0-9_-]{43}))")))
      << url;
  const std::string ticket = m[1];
  {
    auto conn = f.svc.app().db().acquire();
    // The table holds the ticket's SHA-256 hex, and no row matches the raw ticket itself.
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM report_open_tickets WHERE ticket_hash = ?", sha256_hex(ticket)), 1);
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM report_open_tickets WHERE ticket_hash = ?", ticket), 0);
  }

  Resp opened = open_in_browser(f.svc, url);
  ASSERT_EQ(opened.status, 200);
  EXPECT_EQ(opened.text, expected);
  expect_locked_down(opened);

  std::string tampered = ticket;
  // Swaps one character for another valid one, so the ticket keeps its shape but no longer matches
  // any stored hash.
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
  // A valid ticket used for the other artifact, a tampered ticket, an empty one and none at all
  // must each be refused.
  for (const std::string& bad : {"/report-artifacts/" + second + "/view?ticket=" + ticket,  // another artifact
                                 "/report-artifacts/" + first + "/view?ticket=" + tampered,
                                 "/report-artifacts/" + first + "/view?ticket=",
                                 "/report-artifacts/" + first + "/view"}) {
    Resp r = open_in_browser(f.svc, bad);
    EXPECT_EQ(r.status, 403) << bad;
    expect_locked_down(r);
    EXPECT_NE(r.text.find("报告链接无效"), std::string::npos) << bad;
    // A refusal page must never include any of the report's table.
    EXPECT_EQ(r.text.find("<table>"), std::string::npos) << bad;
  }

  // Good until ten minutes have passed on the service clock, then refused.
  f.svc.clock().advance_ms(10 * 60 * 1000 - 1);
  // After 599,999 ms the ticket still opens; the next millisecond reaches exactly 600,000, and at
  // that point it is refused.
  EXPECT_EQ(open_in_browser(f.svc, url).status, 200);
  f.svc.clock().advance_ms(1);
  Resp late = open_in_browser(f.svc, url);
  EXPECT_EQ(late.status, 403);
  EXPECT_NE(late.text.find("报告链接已过期"), std::string::npos);
  // A fresh ticket opens it again.
  EXPECT_EQ(open_in_browser(f.svc, ticket_url(first)).text, expected);
}

// Both demo users have a report chat whose second file has since been deleted.
TEST(ReportDemo, ReportChatListsOneLiveAndOneVanishedArtifact) {
  // A default service with no pacing override, so the demo data is read exactly as seeded.
  TestService svc;
  for (const char* phone : {kAdmin, kOperator}) {
    const std::string token = svc.sign_in(phone);
    json artifacts = json::array();
    Resp sessions = svc.get("/api/v1/sessions?page=1&page_size=100", token);
    for (const auto& s : sessions.data()["items"]) {
      Resp history = svc.get("/api/v1/sessions/" + s["id"].get<std::string>() + "/messages", token);
      for (const auto& m : history.data()) {
        for (const auto& t : m["tool_calls"]) {
          // Artifacts are appended in session, message and tool call order, which fixes which one
          // is index 0 and which is index 1.
          if (t.contains("artifacts")) artifacts.insert(artifacts.end(), t["artifacts"].begin(), t["artifacts"].end());
        }
      }
    }
    ASSERT_EQ(artifacts.size(), 2u) << phone;
    Resp live = svc.get(content_path(artifacts[0]["artifact_id"]), token);
    EXPECT_EQ(live.status, 200) << phone;
    EXPECT_EQ(static_cast<std::int64_t>(live.text.size()), artifacts[0]["size_bytes"].get<std::int64_t>());
    EXPECT_EQ(svc.get(content_path(artifacts[1]["artifact_id"]), token).status, 404) << phone;
    // Asking for a ticket to the vanished artifact is refused as not found, just like reading it.
    EXPECT_EQ(svc.post("/api/v1/report-artifacts/" + artifacts[1]["artifact_id"].get<std::string>() + "/open-ticket",
                       json::object(), token)
                  .status,
              404)
        << phone;
  }
}

}  // namespace
}  // namespace orvane::testing
