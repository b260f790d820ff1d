/*
 * Tests the attribution module in two layers: pure helpers (range parsing, UTC day windows, CSV
 * escaping, code status changes) are called directly, and the HTTP endpoints are driven through a
 * TestService. The Attribution fixture signs in as admin and also reads and writes tracking_events
 * directly. That lets a test check report figures against sums taken straight from the table, or
 * plant events at exact times. Export tests start a task, then advance the test clock before
 * polling the task and downloading its CSV. Code tests walk a tracking code through its status
 * changes and through its short link.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "attribution/attribution.h"
#include "core/clock.h"
#include "core/db.h"
#include "seed/content_demo.h"
#include "support.h"

namespace orvane::testing {
namespace {

// --- Pure pieces ---

TEST(AttributionPure, RangesAndUtcDayWindows) {
  // A nullopt in days means the range must be rejected.
  struct Case {
    std::optional<std::string> range;
    std::optional<int> days;
  };
  // Only an absent range falls back to 30 days. Only "1d", "7d", "30d" and "90d" are accepted, so
  // an empty string, an unlisted number, a missing suffix or an uppercase suffix all yield
  // nullopt.
  const Case cases[] = {{std::nullopt, 30}, {"1d", 1},           {"7d", 7},           {"30d", 30},
                        {"90d", 90},        {"", std::nullopt},  {"14d", std::nullopt}, {"7", std::nullopt},
                        {"90D", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_range(c.range), c.days) << c.range.value_or("(none)");

  // kStartMs is 2026-12-15 04:00 UTC: the window ends at the next UTC midnight.
  const std::int64_t midnight = kStartMs - 4 * kHourMs;
  // window_of gives a half-open [start, end) that ends at the UTC midnight after the given time
  // and starts days-1 midnights before the current day. For 1 day from 04:00 that is [midnight,
  // midnight + one day).
  Window one = window_of(kStartMs, 1);
  EXPECT_EQ(one.start_ms, midnight);
  EXPECT_EQ(one.end_ms, midnight + kDayMs);
  Window week = window_of(midnight + kDayMs - 1, 7);  // 23:59:59.999 is still the same day
  // Seven days ending today reach back six midnights, so start = midnight - 6 days.
  EXPECT_EQ(week.start_ms, midnight - 6 * kDayMs);
  // One millisecond later is the next UTC day, so the whole seven-day window slides forward and
  // start becomes midnight - 5 days.
  EXPECT_EQ(window_of(midnight + kDayMs, 7).start_ms, midnight - 5 * kDayMs);
}

// Each pair is input and expected cell. A leading =, +, -, @ or tab gets an apostrophe prefix. A
// comma, quote or newline wraps the cell in quotes with inner quotes doubled. The HYPERLINK case
// needs both treatments.
TEST(AttributionPure, CsvCellsQuoteAndDisarmFormulas) {
  const std::pair<std::string, std::string> cases[] = {
      {"普通标题", "普通标题"},
      {"", ""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1+1", "'+1+1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"a=b", "a=b"},  // only a leading sign makes a formula
  };
  // The input is streamed on failure so the failing case can be identified.
  for (const auto& [in, out] : cases) EXPECT_EQ(csv_cell(in), out) << in;
  // csv_file opens with the UTF-8 byte-order mark, joins cells with commas and ends every row with
  // CRLF, the last one included. It escapes each cell as csv_cell does, so "=2" becomes "'=2".
  EXPECT_EQ(csv_file({{"a", "b"}, {"1", "=2"}}), "\xEF\xBB\xBF" "a,b\r\n1,'=2\r\n");
}

// Every ordered pair of the four statuses is checked, self-changes included, and none of those are
// allowed. "archived" allows no change at all.
TEST(AttributionPure, CodeLifecycle) {
  const char* const statuses[] = {"pending", "active", "expired", "archived"};
  // from -> the changes allowed to it
  const std::map<std::string, std::set<std::string>> allowed = {
      {"pending", {"active", "archived"}},
      {"active", {"expired", "archived"}},
      {"expired", {"active", "archived"}},
      {"archived", {}},
  };
  for (const char* from : statuses) {
    for (const char* to : statuses) {
      EXPECT_EQ(is_allowed_code_change(from, to), allowed.at(from).count(to) > 0) << from << " -> " << to;
    }
  }
}

// --- Over HTTP ---

struct Attribution : ::testing::Test {
  // gtest builds a fresh fixture per test, so each test gets its own service and an admin token
  // signed in at construction.
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);

  // The status check is non-fatal, so the body is still returned and parsed after a failed check.
  json report(const std::string& query, const std::string& token) {
    Resp r = svc.get("/api/v1/attribution/report" + query, token);
    EXPECT_EQ(r.status, 200) << query << " " << r.text;
    return r.data();
  }
  // Always sends as admin; the caller checks the status.
  Resp patch_code(const std::string& code, const std::string& status) {
    return svc.request("PATCH", "/api/v1/attribution/codes/" + code, json{{"status", status}}.dump(),
                       "application/json", admin);
  }
  // Figures in the window summed straight from the table, by content link.
  std::map<std::string, std::int64_t> stored_sums(const std::string& user, int days, bool linked) {
    // Uses the same window_of on the service clock as the report does, so both cover the same
    // days.
    Window w = window_of(svc.clock().now_ms(), days);
    auto conn = svc.app().db().acquire();
    // "(content_id IS NOT NULL) = ?" splits events into linked and unlinked by the bool. Event
    // types with no rows are absent from the map, and reading them later through operator[] yields
    // 0.
    auto st = conn->query(
        "SELECT event_type, SUM(quantity) FROM tracking_events WHERE user_id = ? AND occurred_at >= ? "
        "AND occurred_at < ? AND (content_id IS NOT NULL) = ? GROUP BY event_type",
        user, w.start_ms, w.end_ms, linked);
    std::map<std::string, std::int64_t> out;
    while (st.step()) out[st.text(0)] = st.int64(1);
    return out;
  }
  // Writes one event at an exact time with source 'test', so tests can place events on either side
  // of a day boundary.
  void track(const std::string& user, const char* type, std::optional<std::string> content, const char* channel,
             std::int64_t quantity, std::int64_t at) {
    // The static counter is shared by every use in the process, so ids stay distinct across tests:
    // te_test_1, te_test_2 and so on.
    static int n = 0;
    auto conn = svc.app().db().acquire();
    conn->run("INSERT INTO tracking_events(id, user_id, event_type, content_id, channel, source, quantity, "
              "occurred_at) VALUES (?, ?, ?, ?, ?, 'test', ?, ?)",
              "te_test_" + std::to_string(++n), user, std::string(type), content, std::string(channel), quantity, at);
  }
  // Removes every event of the user, seeded ones included, so the report starts from nothing.
  void clear_events(const std::string& user) {
    auto conn = svc.app().db().acquire();
    conn->run("DELETE FROM tracking_events WHERE user_id = ?", user);
  }
};

// Runs the same consistency checks for every allowed range and for the default, which must report
// 30 days.
TEST_F(Attribution, FiguresAddUpAcrossViewsForEveryRange) {
  const std::string me = user_id_of(svc, kAdmin);
  const char* const fields[] = {"impressions", "clicks", "leads"};
  // Maps each report field to the event_type it counts. wechat_added and consultations are checked
  // only against contents and kpi, not against channels or trend.
  const std::map<std::string, std::string> type_of = {{"impressions", "content_impression"},
                                                      {"clicks", "link_click"},
                                                      {"leads", "lead_submitted"},
                                                      {"wechat_added", "wechat_added"},
                                                      {"consultations", "consultation_started"}};
  for (const auto& [query, days] : std::vector<std::pair<std::string, int>>{
           {"?range=1d", 1}, {"?range=7d", 7}, {"?range=30d", 30}, {"?range=90d", 90}, {"", 30}}) {
    SCOPED_TRACE(query);
    json r = report(query, admin);
    EXPECT_EQ(r["range_days"], days);
    const json& kpi = r["kpi"];
    auto linked = stored_sums(me, days, true);
    auto unlinked = stored_sums(me, days, false);
    for (const auto& [field, type] : type_of) {
      std::int64_t contents = 0;
      for (const auto& c : r["contents"]) contents += c[field].get<std::int64_t>();
      // Content rows hold only events linked to a content, while the kpi also counts unlinked
      // ones.
      EXPECT_EQ(contents, linked[type]) << field;
      EXPECT_EQ(kpi[field].get<std::int64_t>(), linked[type] + unlinked[type]) << field;
    }
    // The trend has one entry per day of the window, and the last entry is the current UTC day.
    ASSERT_EQ(r["trend"].size(), static_cast<std::size_t>(days));
    EXPECT_EQ(r["trend"].back()["stat_date"], "2026-12-15");
    for (const char* f : fields) {
      std::int64_t channels = 0, trend = 0;
      for (const auto& c : r["channels"]) channels += c[f].get<std::int64_t>();
      for (const auto& t : r["trend"]) trend += t[f].get<std::int64_t>();
      // Channels and trend days each split all events, linked or not, so each must sum to the kpi.
      EXPECT_EQ(channels, kpi[f].get<std::int64_t>()) << f;
      EXPECT_EQ(trend, kpi[f].get<std::int64_t>()) << f;
    }
    EXPECT_GT(kpi["impressions"].get<std::int64_t>(), 0);
    // Seeded flyers and scans belong to no content: coverage below one, and said so.
    ASSERT_TRUE(kpi["coverage"].is_number());
    EXPECT_GT(kpi["coverage"].get<double>(), 0.5);
    EXPECT_LT(kpi["coverage"].get<double>(), 1.0);
    // Rows by clicks then leads; channels by lead share.
    for (std::size_t i = 1; i < r["contents"].size(); ++i) {
      const json &a = r["contents"][i - 1], &b = r["contents"][i];
      // Clicks descending, with ties broken by leads descending.
      EXPECT_TRUE(a["clicks"] > b["clicks"] || (a["clicks"] == b["clicks"] && a["leads"] >= b["leads"])) << i;
    }
    for (std::size_t i = 1; i < r["channels"].size(); ++i) {
      EXPECT_GE(r["channels"][i - 1]["share"].get<double>(), r["channels"][i]["share"].get<double>());
    }
  }
}

// Anomaly checks search the dumped JSON for substrings: one for unlinked events, one naming a
// channel and one naming a code. ct_legacy_1_01 has no stored title, so its row carries an empty
// title while its click rate is still clicks / impressions.
TEST_F(Attribution, ReportNamesDataProblemsAndUntitledContent) {
  json r = report("?range=30d", admin);
  std::string anomalies = r["anomalies"].dump();
  EXPECT_NE(anomalies.find("未关联到内容"), std::string::npos) << anomalies;
  EXPECT_NE(anomalies.find("douyin_ads"), std::string::npos) << anomalies;
  EXPECT_NE(anomalies.find("Exp1dy003 已失效"), std::string::npos) << anomalies;
  bool untitled = false;
  for (const auto& c : r["contents"]) {
    if (c["content_id"] == "ct_legacy_1_01") {
      untitled = true;
      EXPECT_EQ(c["content_title"], "");
      EXPECT_DOUBLE_EQ(c["click_rate"].get<double>(), c["clicks"].get<double>() / c["impressions"].get<double>());
    }
  }
  EXPECT_TRUE(untitled);
}

// With no events at all, coverage is null rather than 0. Contents and channels are empty, but the
// trend still lists seven days.
TEST_F(Attribution, DayCutIsUtcMidnightAndCoverageIsNullWithoutActions) {
  const std::string me = user_id_of(svc, kAdmin);
  clear_events(me);
  json empty = report("?range=7d", admin);
  EXPECT_TRUE(empty["kpi"]["coverage"].is_null());
  EXPECT_EQ(empty["kpi"]["clicks"], 0);
  EXPECT_TRUE(empty["contents"].empty());
  EXPECT_TRUE(empty["channels"].empty());
  EXPECT_EQ(empty["trend"].size(), 7u);

  const std::int64_t midnight = kStartMs - 4 * kHourMs;
  // Worked case: 3 clicks one second before midnight fall on the previous day, 5 clicks at
  // midnight fall today, and 2 more today have no content. The 1d report then shows 7 clicks,
  // coverage 5/7 and one content row with 5.
  track(me, "link_click", "ct_demo_1_01", "organic", 3, midnight - kSecondMs);  // yesterday 23:59:59
  track(me, "link_click", "ct_demo_1_01", "organic", 5, midnight);             // today 00:00:00
  track(me, "link_click", std::nullopt, "organic", 2, midnight + kHourMs);
  json today = report("?range=1d", admin);
  EXPECT_EQ(today["kpi"]["clicks"], 7);
  EXPECT_DOUBLE_EQ(today["kpi"]["coverage"].get<double>(), 5.0 / 7.0);
  ASSERT_EQ(today["contents"].size(), 1u);
  EXPECT_EQ(today["contents"][0]["clicks"], 5);
  // No impressions: the click rate is 0, not a division by zero.
  EXPECT_EQ(today["contents"][0]["click_rate"], 0);
  // In the 7d trend, index 5 is the previous day holding the 3 clicks, and index 6 is today
  // holding 5 + 2.
  json week = report("?range=7d", admin);
  EXPECT_EQ(week["trend"][5]["stat_date"], "2026-12-14");
  EXPECT_EQ(week["trend"][5]["clicks"], 3);
  EXPECT_EQ(week["trend"][6]["clicks"], 7);
}

// Sums every report row that carries this content id, then expects the drill-down kpi to equal
// those sums.
TEST_F(Attribution, DrillDownMatchesTheReportRows) {
  json r = report("?range=30d", admin);
  std::int64_t clicks = 0, impressions = 0;
  for (const auto& c : r["contents"]) {
    if (c["content_id"] == "ct_demo_1_01") {
      clicks += c["clicks"].get<std::int64_t>();
      impressions += c["impressions"].get<std::int64_t>();
    }
  }
  Resp d = svc.get("/api/v1/attribution/contents/ct_demo_1_01?range=30d", admin);
  ASSERT_EQ(d.status, 200) << d.text;
  EXPECT_EQ(d.data()["kpi"]["clicks"], clicks);
  EXPECT_EQ(d.data()["kpi"]["impressions"], impressions);
  const json& events = d.data()["events"];
  // Exactly 50 events come back, ordered newest first. The ordering is compared as strings, so it
  // relies on occurred_at sorting lexically.
  ASSERT_EQ(events.size(), 50u);
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_GE(events[i - 1]["occurred_at"].get<std::string>(), events[i]["occurred_at"].get<std::string>());
  }
  // Impressions arrive without a code.
  bool null_code = false;
  for (const auto& e : events) null_code = null_code || (e["event_type"] == "content_impression" && e["code"].is_null());
  EXPECT_TRUE(null_code);

  // An unknown content answers 200 with null data, not 404.
  Resp none = svc.get("/api/v1/attribution/contents/ct_not_there?range=90d", admin);
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.data().is_null());
  // A content the service does not store still has its touchpoints.
  Resp legacy = svc.get("/api/v1/attribution/contents/ct_legacy_1_01?range=7d", admin);
  // ct_legacy_1_01 has touchpoints without a stored content record, yet still yields a drill-down.
  ASSERT_FALSE(legacy.data().is_null());
  EXPECT_GT(legacy.data()["kpi"]["clicks"].get<std::int64_t>(), 0);
}

// The finance role gets 403. A bad range, an unknown dataset, range_days of 1 or range_days given
// as a string gets 400. A missing token gets 401. Every refusal must still be a response envelope.
TEST_F(Attribution, RefusalsCarryTheEnvelope) {
  std::string finance = svc.sign_in(kFinance);
  struct Case {
    std::string method, path, body, token;
    int status;
  };
  const Case cases[] = {
      {"GET", "/api/v1/attribution/report", "", finance, 403},
      {"GET", "/api/v1/attribution/codes", "", finance, 403},
      {"POST", "/api/v1/attribution/export", R"({"dataset":"contents","range_days":7})", finance, 403},
      {"GET", "/api/v1/attribution/report?range=14d", "", admin, 400},
      {"GET", "/api/v1/attribution/contents/ct_demo_1_01?range=all", "", admin, 400},
      {"POST", "/api/v1/attribution/export", R"({"dataset":"leads","range_days":7})", admin, 400},
      {"POST", "/api/v1/attribution/export", R"({"dataset":"contents","range_days":1})", admin, 400},
      {"POST", "/api/v1/attribution/export", R"({"dataset":"contents","range_days":"7"})", admin, 400},
      {"GET", "/api/v1/attribution/report", "", "", 401},
  };
  for (const auto& c : cases) {
    // A content type is sent only when there is a body.
    Resp r = svc.request(c.method, c.path, c.body, c.body.empty() ? "" : "application/json", c.token);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body;
    EXPECT_TRUE(r.is_envelope()) << r.text;
  }
}

TEST_F(Attribution, ExportTaskProducesTheCsv) {
  {
    // A title a spreadsheet would run as a formula.
    auto conn = svc.app().db().acquire();
    // Plants a formula-like title, which the export must neutralise.
    conn->run("UPDATE content_items SET title = '=HYPERLINK(\"http://evil\",\"点我\")' WHERE id = 'ct_demo_1_01'");
  }
  Resp started = svc.post("/api/v1/attribution/export", json{{"dataset", "contents"}, {"range_days", 7}}, admin);
  ASSERT_EQ(started.status, 200) << started.text;
  const std::string id = started.data()["id"];
  EXPECT_EQ(started.data()["task_type"], "export");
  const std::string download = "/api/v1/attribution/export/" + id + "/download";
  // Download before the task has run answers 409.
  EXPECT_EQ(svc.get(download, admin).status, 409);

  // Advancing the test clock is what lets the queued export task finish before polling.
  svc.clock().advance_seconds(10);
  Resp task = svc.get("/api/v1/tasks/" + id, admin);
  ASSERT_EQ(task.data()["status"], "succeeded") << task.text;
  Resp file = svc.get(download, admin);
  ASSERT_EQ(file.status, 200) << file.text;
  EXPECT_EQ(file.header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(file.header("Content-Disposition").find("attachment; filename=\"attribution-contents-2026-12-15.csv\""),
            std::string::npos);
  ASSERT_EQ(file.text.rfind("\xEF\xBB\xBF内容ID,内容标题,渠道,曝光,点击", 0), 0u) << file.text.substr(0, 80);
  // The planted title appears with its apostrophe prefix, wrapped in quotes, with inner quotes
  // doubled.
  EXPECT_NE(file.text.find("ct_demo_1_01,\"'=HYPERLINK(\"\"http://evil\"\",\"\"点我\"\")\""), std::string::npos);
  // One line per content row of the report, plus the header.
  json r = report("?range=7d", admin);
  std::size_t lines = 0;
  // Every CSV row ends in CRLF, so the newline count is the content rows of the 7d report plus the
  // header.
  for (char c : file.text) lines += c == '\n';
  EXPECT_EQ(lines, r["contents"].size() + 1);

  std::string other = svc.sign_in(kOperator);
  // Another user gets 404 for this export, the same answer as for an id that does not exist.
  EXPECT_EQ(svc.get(download, other).status, 404);
  EXPECT_EQ(svc.get("/api/v1/attribution/export/nope/download", admin).status, 404);
}

TEST(AttributionExport, TooManyRowsFailsTheTask) {
  // A row limit of 3 makes a 90-day contents export exceed the limit. The task fails, its error
  // message carries the number 3, and download stays at 409.
  TestService svc({}, {}, [](ServiceConfig& c) { c.attribution_export_max_rows = 3; });
  std::string admin = svc.sign_in(kAdmin);
  Resp started = svc.post("/api/v1/attribution/export", json{{"dataset", "contents"}, {"range_days", 90}}, admin);
  ASSERT_EQ(started.status, 200) << started.text;
  const std::string id = started.data()["id"];
  svc.clock().advance_seconds(10);
  json task = svc.get("/api/v1/tasks/" + id, admin).data();
  EXPECT_EQ(task["status"], "failed");
  EXPECT_NE(task["error_message"].get<std::string>().find("超过上限 3"), std::string::npos) << task.dump();
  EXPECT_EQ(svc.get("/api/v1/attribution/export/" + id + "/download", admin).status, 409);
}

TEST_F(Attribution, CodesAreValidatedAndFollowTheirLifecycle) {
  struct Bad {
    json body;
    const char* why;
  };
  // Each body must be refused with 400. The cases cover a missing or blank content id, a missing
  // target, a non-http scheme, a script scheme, no host, a space in the URL, and a platform or
  // channel value outside those accepted.
  const Bad bad[] = {
      {{{"content_id", "  "}, {"target_url", "https://a.cn"}}, "blank content id"},
      {{{"target_url", "https://a.cn"}}, "no content id"},
      {{{"content_id", "c1"}}, "no target"},
      {{{"content_id", "c1"}, {"target_url", "ftp://a.cn"}}, "not http"},
      {{{"content_id", "c1"}, {"target_url", "javascript:alert(1)//https://a.cn"}}, "script address"},
      {{{"content_id", "c1"}, {"target_url", "https://"}}, "no host"},
      {{{"content_id", "c1"}, {"target_url", "https://a.cn/x y"}}, "space"},
      {{{"content_id", "c1"}, {"target_url", "https://a.cn"}, {"platform", "weibo"}}, "platform"},
      {{{"content_id", "c1"}, {"target_url", "https://a.cn"}, {"channel", "wecom"}}, "channel"},
  };
  for (const auto& b : bad) {
    Resp r = svc.post("/api/v1/attribution/codes", b.body, admin);
    EXPECT_EQ(r.status, 400) << b.why << " " << r.text;
  }

  // Moving the clock on makes the new code strictly newer than seeded codes, so it must head the
  // newest-first list.
  svc.clock().advance_seconds(5);
  Resp made = svc.post("/api/v1/attribution/codes",
                       json{{"content_id", " ct_demo_1_02 "}, {"platform", "douyin"}, {"channel", "private"},
                            {"target_url", "https://www.orvane.cn/landing?utm_source=douyin"}},
                       admin);
  ASSERT_EQ(made.status, 200) << made.text;
  const std::string code = made.data()["code"];
  EXPECT_EQ(made.data()["status"], "pending");
  // Surrounding spaces in content_id are trimmed.
  EXPECT_EQ(made.data()["content_id"], "ct_demo_1_02");
  EXPECT_TRUE(made.data()["content_title"].is_null());
  json list = svc.get("/api/v1/attribution/codes", admin).data();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["code"], code);  // newest first
  bool has_content_code = false;
  for (const auto& c : list) has_content_code = has_content_code || c["code"] == demo_code(1, 1);
  EXPECT_TRUE(has_content_code);
  // Nobody else sees or changes it.
  std::string other = svc.sign_in(kOperator);
  // Another user gets 404, not 403, on this code.
  EXPECT_EQ(svc.request("PATCH", "/api/v1/attribution/codes/" + code, R"({"status":"active"})", "application/json",
                        other)
                .status,
            404);

  // Not in effect yet: the short link does not lead anywhere.
  EXPECT_EQ(svc.get("/r/" + code).status, 404);
  struct Step {
    const char* to;
    int status;
  };
  // Walk from pending: expired 409, pending 409, active 200, active again 409, expired 200, active
  // again 200, archived 200, then active 409 because archived is final. An unknown status gives
  // 400.
  const Step steps[] = {{"expired", 409}, {"pending", 409}, {"active", 200},  {"active", 409}, {"expired", 200},
                        {"active", 200},  {"archived", 200}, {"active", 409}, {"bogus", 400}};
  for (const auto& s : steps) EXPECT_EQ(patch_code(code, s.to).status, s.status) << s.to;
  // An unknown code gives 404 even for a change that would be valid.
  EXPECT_EQ(patch_code("no_such_code", "archived").status, 404);
  // The content's own code changes the same way.
  EXPECT_EQ(patch_code(demo_code(1, 1), "expired").status, 200);
}

// Only an active code redirects. Each visit adds one click to its content in today's report, and
// after expiry the link answers 404 and counts nothing.
TEST_F(Attribution, ShortLinkRedirectsAndCountsAClick) {
  Resp made = svc.post("/api/v1/attribution/codes",
                       json{{"content_id", "ct_short_link"}, {"target_url", "https://www.orvane.cn/x?a=1"}}, admin);
  const std::string code = made.data()["code"];
  ASSERT_EQ(patch_code(code, "active").status, 200);
  // Returns 0 when the content has no row yet.
  auto clicks = [&] {
    json r = report("?range=1d", admin);
    for (const auto& c : r["contents"]) {
      if (c["content_id"] == "ct_short_link") return c["clicks"].get<std::int64_t>();
    }
    return std::int64_t{0};
  };
  EXPECT_EQ(clicks(), 0);
  Resp go = svc.get("/r/" + code);
  EXPECT_EQ(go.status, 302);
  EXPECT_EQ(go.header("Location"), "https://www.orvane.cn/x?a=1");
  // A second visit, so the count must reach 2.
  svc.get("/r/" + code);
  EXPECT_EQ(clicks(), 2);
  ASSERT_EQ(patch_code(code, "expired").status, 200);
  EXPECT_EQ(svc.get("/r/" + code).status, 404);
  EXPECT_EQ(clicks(), 2);
}

// The codes export is a CSV with one line per listed code plus the header. Each row holds the full
// short link, built from the service origin, "/r/" and the code.
TEST_F(Attribution, CodesExportIsACsvOfTheList) {
  Resp file = svc.get("/api/v1/attribution/codes/export", admin);
  ASSERT_EQ(file.status, 200) << file.text;
  EXPECT_EQ(file.header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(file.header("Content-Disposition").find("unique-codes-2026-12-15.csv"), std::string::npos);
  ASSERT_EQ(file.text.rfind("\xEF\xBB\xBF标识,短链,", 0), 0u);
  std::size_t lines = 0;
  for (char c : file.text) lines += c == '\n';
  EXPECT_EQ(lines, svc.get("/api/v1/attribution/codes", admin).data().size() + 1);
  EXPECT_NE(file.text.find(svc.origin() + "/r/" + demo_code(1, 1)), std::string::npos);
}

}  // namespace
}  // namespace orvane::testing
