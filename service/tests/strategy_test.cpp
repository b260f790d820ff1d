/*
 * Tests the strategy module in two layers: pure figure functions called directly, then the
 * /api/v1/strategy endpoints driven through the Strategy fixture's TestService. The pure tests pin
 * down the two-proportion p value, the A/B winner rule, how platform metrics become performance
 * figures, UTC weekdays and window starts, and weight normalisation. The HTTP tests start from the
 * seeded demo data and generate suggestions. They adopt and roll them back, evaluate A/B tests
 * after writing publish records straight into the database, and check validation, state,
 * permission and ownership refusals. Each TEST_F gets its own fixture object and so its own
 * TestService.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "core/clock.h"
#include "core/db.h"
#include "strategy/strategy.h"
#include "support.h"

namespace orvane::testing {
namespace {

// --- Pure figures ---

TEST(StrategyStats, TwoProportionPValueOnKnownCases) {
  // Each case holds two proportions and the expected p value, or nullopt when no test can be made.
  struct Case {
    Proportion a, b;
    std::optional<double> p;
  };
  const Case cases[] = {
      {{74, 2400}, {124, 2380}, 0.000224718},
      {{19, 320}, {21, 298}, 0.575378},
      {{10, 100}, {20, 100}, 0.047670},
      {{30, 200}, {45, 200}, 0.054664},
      // No variance at all: the rates are equal.
      {{0, 100}, {0, 100}, 1.0},
      {{100, 100}, {50, 50}, 1.0},
      // An empty side has no test, and nothing is divided by zero.
      {{0, 0}, {5, 100}, std::nullopt},
      {{0, 0}, {0, 0}, std::nullopt},
  };
  // The SCOPED_TRACE label names the hits/sample pair, so a failure shows which case broke.
  for (const auto& c : cases) {
    auto p = two_proportion_p_value(c.a, c.b);
    SCOPED_TRACE(std::to_string(c.a.hits) + "/" + std::to_string(c.a.sample) + " vs " + std::to_string(c.b.hits) +
                 "/" + std::to_string(c.b.sample));
    // Presence is asserted first, so both optionals are dereferenced only when both hold a value;
    // the 1e-6 tolerance matches the six significant digits in the table.
    ASSERT_EQ(p.has_value(), c.p.has_value());
    if (p) EXPECT_NEAR(*p, *c.p, 1e-6);
  }
  // A default Proportion has no sample, and its rate is expected to be 0.0 rather than a division
  // by zero.
  EXPECT_EQ(Proportion{}.rate(), 0.0);
}

// A winner needs both samples at or above min_sample and a significant p value; 'a' or 'b' names
// the side with the higher rate. With 10/100 vs 20/100, a minimum of 101 fails on sample size.
// 30/200 vs 45/200 has p 0.054664 from the table above, so it gets no winner.
TEST(StrategyStats, WinnerNeedsBothSamplesAndSignificance) {
  struct Case {
    Proportion a, b;
    std::int64_t min_sample;
    std::optional<char> winner;
  };
  const Case cases[] = {
      {{10, 100}, {20, 100}, 100, 'b'},
      {{20, 100}, {10, 100}, 100, 'a'},
      {{10, 100}, {20, 100}, 101, std::nullopt},   // a sample short
      {{30, 200}, {45, 200}, 100, std::nullopt},   // p just above 0.05
      {{0, 0}, {20, 100}, 1, std::nullopt},        // zero sample
      {{74, 2400}, {124, 2380}, 100, 'b'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ab_winner(c.a, c.b, c.min_sample), c.winner)
        << c.a.hits << "/" << c.a.sample << " vs " << c.b.hits << "/" << c.b.sample << " min " << c.min_sample;
  }
}

TEST(StrategyStats, FiguresWindowsAndWeights) {
  // As the expectations show, clicks are likes + replies + reposts (40 + 6 + 3 = 49), leads follow
  // replies (6) and consultations follow reposts (3).
  Performance p = performance_of_metrics(json{{"impressions", 1000}, {"likes", 40}, {"replies", 6}, {"reposts", 3}});
  EXPECT_EQ(p.impressions, 1000);
  EXPECT_EQ(p.clicks, 49);
  EXPECT_EQ(p.leads, 6);
  EXPECT_EQ(p.consultations, 3);
  // Null and non-numeric metric values count as zero instead of failing.
  Performance unread = performance_of_metrics(json{{"impressions", nullptr}, {"likes", "x"}});
  EXPECT_EQ(unread.impressions + unread.clicks + unread.leads + unread.consultations, 0);
  // lead_rate is measured against clicks, so its sample is the 49 clicks; consultation_rate's hits
  // are the 3 consultations.
  EXPECT_EQ(proportion_for("lead_rate", p).sample, 49);
  EXPECT_EQ(proportion_for("consultation_rate", p).hits, 3);

  // kStartMs is Tuesday 2026-12-15 04:00 UTC.
  EXPECT_EQ(utc_weekday(kStartMs), 2);
  // Weekdays run 1 to 7: the Tuesday start gives 2, and five days later, Sunday, gives 7.
  EXPECT_EQ(utc_weekday(kStartMs + 5 * kDayMs), 7);
  // The window starts at UTC midnight of the current day (kStartMs less its 4 hours) and reaches
  // back range-1 further days. A 7-day window therefore covers today and the six days before it.
  EXPECT_EQ(window_start_ms(kStartMs, 7), kStartMs - 4 * kHourMs - 6 * kDayMs);
  EXPECT_EQ(window_start_ms(kStartMs, 30), kStartMs - 4 * kHourMs - 29 * kDayMs);

  // Clicks stay at 49 while impressions double, so the click rate halves from 4.9% to 2.45%. Lead
  // and consultation rates are counted against clicks, so they stay the same.
  Performance half = p;
  half.clicks = 49;
  half.impressions = 2000;  // half the click rate, same lead and consultation rates
  // The stronger item is scaled to 100 and the half-click-rate one to 83; an all-zero Performance
  // gets kDefaultWeight instead of a ratio.
  auto weights = normalised_weights({p, half, Performance{}});
  EXPECT_EQ(weights, (std::vector<std::int64_t>{100, 83, kDefaultWeight}));
  EXPECT_EQ(normalised_weights({}), std::vector<std::int64_t>{});
}

// --- Over HTTP ---

struct Strategy : ::testing::Test {
  // svc is declared before admin, so it is built before admin signs in during construction.
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);

  // The "/api/v1/strategy" prefix is added here; a non-200 reply records a non-fatal failure, and
  // the data payload is still returned.
  json get(const std::string& path, const std::string& token) {
    Resp r = svc.get("/api/v1/strategy" + path, token);
    EXPECT_EQ(r.status, 200) << path << " " << r.text;
    return r.data();
  }
  // The whole Resp is returned, so callers can inspect refusal statuses and messages.
  Resp post(const std::string& path, const json& body, const std::string& token) {
    return svc.post("/api/v1/strategy" + path, body, token);
  }
  // Takes the first match from the list, which is newest first, so the result is the newest
  // suggestion of the type; json null when there is none.
  json latest(const std::string& type) {
    for (const auto& s : get("/suggestions", admin)) {
      if (s["type"] == type) return s;
    }
    return nullptr;
  }
  // Maps topic_id to current weight, which lets whole weight tables be compared in one
  // expectation.
  std::map<std::string, std::int64_t> weights() {
    std::map<std::string, std::int64_t> out;
    for (const auto& w : get("/weights", admin)) out[w["topic_id"]] = w["weight"];
    return out;
  }
  // A published record of a content item with these platform figures, published now.
  void publish(const std::string& phone, const std::string& content_id, const json& metrics) {
    // Bypasses the API and writes the row directly. The id joins the content id with the clock
    // time, so a second call for the same item needs the clock to have moved.
    auto conn = svc.app().db().acquire();
    const std::int64_t now = svc.clock().now_ms();
    conn->run("INSERT INTO publish_records(id, user_id, content_id, platform, publish_mode, status, metrics, "
              "publish_time, created_at) VALUES (?, ?, ?, 'gzh', 'manual', 'published', ?, ?, ?)",
              "pr_test_" + content_id + std::to_string(now), user_id_of(svc, phone), content_id, metrics.dump(), now,
              now);
  }
  // Finds an A/B test by name, or returns json null.
  json ab_named(const std::string& name) {
    for (const auto& t : get("/ab-tests", admin)) {
      if (t["name"] == name) return t;
    }
    return nullptr;
  }
};

// The demo seed covers every A/B state: running with samples and a p value, running with zero
// sample and a null p, completed with a winner, and completed without one.
TEST_F(Strategy, DemoHoldsEveryState) {
  json tests = get("/ab-tests", admin);
  json running = ab_named("标题对比：三种喝法 vs 暖身实测");
  EXPECT_EQ(running["status"], "running");
  EXPECT_GT(running["sample_a"].get<std::int64_t>(), 100);
  EXPECT_TRUE(running["p_value"].is_number());
  json empty = ab_named("复购话题：门店复盘 vs 五个动作");
  EXPECT_EQ(empty["sample_a"], 0);
  EXPECT_EQ(empty["rate_a"], 0.0);
  EXPECT_TRUE(empty["p_value"].is_null());
  json won = ab_named("冬季上新帖：英文首发 vs 中文版");
  EXPECT_EQ(won["winner"], "b");
  EXPECT_EQ(won["status"], "completed");
  EXPECT_TRUE(won["ended_at"].is_string());
  json even = ab_named("术后护理：视频 vs 图文");
  EXPECT_TRUE(even["winner"].is_null());
  EXPECT_EQ(even["status"], "completed");

  // emplace keeps the first entry per type, and the list is newest first, so newest holds each
  // type's most recent status.
  std::map<std::string, std::string> newest;
  std::set<std::string> statuses;
  for (const auto& s : get("/suggestions", admin)) {
    newest.emplace(s["type"], s["status"]);
    statuses.insert(s["status"].get<std::string>());
  }
  EXPECT_EQ(newest, (std::map<std::string, std::string>{
                        {"feedback", "pending"}, {"rhythm", "pending"}, {"pdca", "pending"}, {"ab", "pending"}}));
  EXPECT_EQ(statuses, (std::set<std::string>{"pending", "adopted", "dismissed", "rolled_back"}));

  json ws = get("/weights", admin);
  ASSERT_GE(ws.size(), 4u);
  // Each weight's history has two to four entries, and entry 0 matches the current version and
  // weight, so history reads newest first.
  for (const auto& w : ws) {
    json h = get("/weights/" + w["topic_id"].get<std::string>() + "/history", admin);
    EXPECT_GE(h.size(), 2u);
    EXPECT_LE(h.size(), 4u);
    EXPECT_EQ(h[0]["version"], w["version"]);
    EXPECT_EQ(h[0]["weight"], w["weight"]);
  }
  // The operator has a demo of their own.
  EXPECT_EQ(get("/ab-tests", svc.sign_in(kOperator)).size(), 4u);
  EXPECT_FALSE(get("/content-options", admin).empty());
}

TEST_F(Strategy, GeneratedSuggestionsReadTheUsersData) {
  Resp r = post("/feedback", {{"range_days", 30}}, admin);
  ASSERT_EQ(r.status, 200) << r.text;
  json fb = r.data();
  EXPECT_EQ(fb["status"], "pending");
  EXPECT_EQ(latest("feedback")["id"], fb["id"]);
  const auto current = weights();
  const json& rows = fb["detail"]["weights"];
  EXPECT_EQ(fb["detail"]["topic_count"], rows.size());
  int with_data = 0;
  for (const auto& w : rows) {
    auto it = current.find(w["topic_id"]);
    // Each proposed row carries the topic's current weight as previous_weight, or null for a topic
    // that has none yet.
    EXPECT_EQ(w["previous_weight"], it == current.end() ? json(nullptr) : json(it->second)) << w.dump();
    // A topic with no clicks in the window gets kDefaultWeight.
    if (w["click_rate"].get<double>() > 0) {
      ++with_data;
    } else {
      EXPECT_EQ(w["weight"], kDefaultWeight);
    }
  }
  EXPECT_GE(with_data, 2);  // the demo publishes under two topics

  // The rhythm weekday counts must add up to the published records counted directly in SQL, using
  // the same window_start_ms bound for 90 days.
  json rhythm = post("/rhythm", {{"range_days", 90}}, admin).data();
  std::int64_t counted = 0;
  for (const auto& d : rhythm["detail"]["weekdays"]) counted += d["publish_count"].get<std::int64_t>();
  auto conn = svc.app().db().acquire();
  const std::int64_t published =
      conn->scalar("SELECT COUNT(*) FROM publish_records WHERE user_id = ? AND status = 'published' AND "
                   "publish_time >= ?",
                   user_id_of(svc, kAdmin), window_start_ms(svc.clock().now_ms(), 90));
  EXPECT_EQ(counted, published);
  EXPECT_EQ(rhythm["detail"]["basis"]["records"].size(), static_cast<std::size_t>(published));
  EXPECT_FALSE(rhythm["detail"]["note"].get<std::string>().empty());

  json pdca = post("/pdca", {{"range_days", 7}}, admin).data();
  std::vector<std::string> stages;
  for (const auto& i : pdca["detail"]["items"]) stages.push_back(i["stage"]);
  // PDCA items come in the fixed order plan, do, check, act.
  EXPECT_EQ(stages, (std::vector<std::string>{"plan", "do", "check", "act"}));
  EXPECT_EQ(pdca["detail"]["range_days"], 7);
  // Newest first: the feedback tab still finds its own type behind newer ones.
  EXPECT_EQ(get("/suggestions", admin)[0]["id"], pdca["id"]);
  EXPECT_EQ(latest("feedback")["id"], fb["id"]);
}

TEST_F(Strategy, AdoptWritesWeightsAndRollbackRestoresThem) {
  const std::string topic = "tp_demo_1_01";
  const auto before = weights();
  json fb = post("/feedback", {{"range_days", 30}}, admin).data();
  std::map<std::string, std::int64_t> proposed;
  for (const auto& w : fb["detail"]["weights"]) proposed[w["topic_id"]] = w["weight"];
  const auto history_before = get("/weights/" + topic + "/history", admin).size();

  // Adopting a feedback suggestion writes every proposed weight and adds exactly one history entry
  // per topic, tagged "performance".
  Resp adopted = post("/suggestions/" + fb["id"].get<std::string>() + "/adopt", json::object(), admin);
  ASSERT_EQ(adopted.status, 200) << adopted.text;
  EXPECT_EQ(adopted.data()["status"], "adopted");
  EXPECT_TRUE(adopted.data()["adopted_at"].is_string());
  EXPECT_EQ(weights(), proposed);
  json h = get("/weights/" + topic + "/history", admin);
  ASSERT_EQ(h.size(), history_before + 1);
  EXPECT_EQ(h[0]["dimension"], "performance");
  EXPECT_EQ(h[0]["weight"], proposed[topic]);

  // The clock moves on so the rollback happens at a later time than the adoption.
  svc.clock().advance_ms(kMinuteMs);
  Resp back = post("/suggestions/" + fb["id"].get<std::string>() + "/rollback", json::object(), admin);
  ASSERT_EQ(back.status, 200) << back.text;
  EXPECT_EQ(back.data()["status"], "rolled_back");
  EXPECT_TRUE(back.data()["rolled_back_at"].is_string());
  auto after = weights();
  // Rollback restores each topic's earlier weight, or kDefaultWeight for topics that had no weight
  // before.
  for (const auto& [id, weight] : proposed) {
    auto was = before.find(id);
    EXPECT_EQ(after[id], was == before.end() ? kDefaultWeight : was->second) << id;
  }
  EXPECT_EQ(get("/weights/" + topic + "/history", admin)[0]["dimension"], "rollback");

  // Rhythm and PDCA only change state.
  json rhythm = post("/rhythm", {{"range_days", 30}}, admin).data();
  // Adopting and rolling back a rhythm suggestion both succeed but leave every weight as it was.
  const auto weights_now = weights();
  EXPECT_EQ(post("/suggestions/" + rhythm["id"].get<std::string>() + "/adopt", json::object(), admin).status, 200);
  EXPECT_EQ(post("/suggestions/" + rhythm["id"].get<std::string>() + "/rollback", json::object(), admin).status, 200);
  EXPECT_EQ(weights(), weights_now);
}

// The allowed moves are pending→adopted, pending→dismissed and adopted→rolled_back. Every other
// move must give 409 with a CJK message, and the status must stay the same.
TEST_F(Strategy, StateRulesRefuseOtherMoves) {
  struct Case {
    std::vector<std::string> before;  // actions that succeed first
    std::string action;
  };
  const Case cases[] = {
      {{"dismiss"}, "adopt"},   {{"dismiss"}, "dismiss"},  {{"dismiss"}, "rollback"},
      {{}, "rollback"},         {{"adopt"}, "adopt"},      {{"adopt"}, "dismiss"},
      {{"adopt", "rollback"}, "rollback"}, {{"adopt", "rollback"}, "adopt"},
  };
  for (const auto& c : cases) {
    // A fresh PDCA suggestion per case keeps the cases apart; it is the newest, so index 0 of the
    // list reads its status.
    std::string id = post("/pdca", {{"range_days", 30}}, admin).data()["id"];
    for (const auto& a : c.before) ASSERT_EQ(post("/suggestions/" + id + "/" + a, json::object(), admin).status, 200);
    const std::string status = get("/suggestions", admin)[0]["status"];
    Resp r = post("/suggestions/" + id + "/" + c.action, json::object(), admin);
    EXPECT_EQ(r.status, 409) << status << " " << c.action;
    EXPECT_TRUE(r.is_envelope());
    EXPECT_TRUE(has_cjk(r.body["message"].get<std::string>()));
    EXPECT_EQ(get("/suggestions", admin)[0]["status"], status);
  }
}

TEST_F(Strategy, AbTestsFromPublishedFigures) {
  // Two unpublished items of one topic: no sample, no p value, nothing divided by zero.
  const std::string a = "ct_demo_1_04", b = "ct_demo_1_05";
  Resp created = post("/ab-tests",
                      {{"name", "零样本"}, {"variant_a_content_id", a}, {"variant_b_content_id", b},
                       {"metric", "lead_rate"}, {"range_days", 7}, {"min_sample", 100}},
                      admin);
  ASSERT_EQ(created.status, 200) << created.text;
  json t = created.data();
  EXPECT_EQ(t["sample_a"], 0);
  EXPECT_EQ(t["sample_b"], 0);
  EXPECT_EQ(t["rate_a"], 0.0);
  EXPECT_TRUE(t["p_value"].is_null());
  EXPECT_TRUE(t["winner"].is_null());
  EXPECT_EQ(t["status"], "running");

  // Figures arrive: B clearly ahead on leads per click.
  publish(kAdmin, a, {{"impressions", 5000}, {"likes", 180}, {"replies", 10}, {"reposts", 10}});
  publish(kAdmin, b, {{"impressions", 5000}, {"likes", 150}, {"replies", 40}, {"reposts", 10}});
  Resp eval = post("/ab-tests/" + t["id"].get<std::string>() + "/evaluate", json::object(), admin);
  ASSERT_EQ(eval.status, 200) << eval.text;
  t = eval.data();
  EXPECT_EQ(t["sample_a"], 200);
  EXPECT_EQ(t["sample_b"], 200);
  EXPECT_NEAR(t["rate_a"].get<double>(), 0.05, 1e-9);
  EXPECT_NEAR(t["rate_b"].get<double>(), 0.2, 1e-9);
  EXPECT_LT(t["p_value"].get<double>(), 0.05);
  EXPECT_EQ(t["winner"], "b");
  EXPECT_EQ(t["status"], "completed");
  const json ended = t["ended_at"];
  ASSERT_TRUE(ended.is_string());
  // A completed test refuses further evaluation with 409, and its ended_at stays as first set.
  svc.clock().advance_ms(kHourMs);
  Resp again = post("/ab-tests/" + t["id"].get<std::string>() + "/evaluate", json::object(), admin);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(ab_named("零样本")["ended_at"], ended);

  // Without a significant difference the test runs until its window is over.
  std::string running = ab_named("标题对比：三种喝法 vs 暖身实测")["id"];
  EXPECT_EQ(post("/ab-tests/" + running + "/evaluate", json::object(), admin).data()["status"], "running");
  // The demo test began three days ago with a 30-day window.
  svc.clock().advance_ms(28 * kDayMs);
  json over = post("/ab-tests/" + running + "/evaluate", json::object(), admin).data();
  EXPECT_EQ(over["status"], "completed");
  EXPECT_TRUE(over["winner"].is_null());
  EXPECT_TRUE(over["ended_at"].is_string());
}

TEST_F(Strategy, RefusesBadBodies) {
  // Each case changes one field of this valid body, so only that field can cause the refusal.
  json good = {{"name", "标题对比"},          {"variant_a_content_id", "ct_demo_1_01"},
               {"variant_b_content_id", "ct_demo_1_02"}, {"metric", "click_rate"},
               {"range_days", 30},               {"min_sample", 100}};
  struct Case {
    const char* field;
    json value;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"name", "  ", 400, "请填写测试名称"},
      {"name", 5, 400, "请填写测试名称"},
      {"variant_a_content_id", "", 400, "请选择 A 版本内容"},
      {"variant_b_content_id", "ct_demo_1_01", 400, "A/B 两个版本须为不同的内容"},
      // Different topics; an item without a topic as A may pair with anything.
      {"variant_b_content_id", "ct_demo_1_04", 400, "A/B 两个版本须属于同一选题"},
      {"variant_b_content_id", "ct_demo_1_03", 400, "A/B 两个版本须属于同一选题"},
      {"variant_b_content_id", "ct_demo_2_02", 404, "B 版本内容不存在"},
      {"metric", "ctr", 400, "对比指标须为点击率、留资率或咨询率"},
      {"range_days", 14, 400, "统计窗口须为 7、30 或 90 天"},
      {"range_days", "30", 400, "统计窗口须为 7、30 或 90 天"},
      {"min_sample", 0, 400, "最小样本须为不小于 1 的整数"},
      {"min_sample", 1.5, 400, "最小样本须为不小于 1 的整数"},
  };
  const auto count = get("/ab-tests", admin).size();
  for (const auto& c : cases) {
    json body = good;
    body[c.field] = c.value;
    Resp r = post("/ab-tests", body, admin);
    EXPECT_EQ(r.status, c.status) << c.field << "=" << c.value.dump();
    EXPECT_EQ(r.body.value("message", ""), c.message) << c.field << "=" << c.value.dump();
  }
  // No refused body created a test.
  EXPECT_EQ(get("/ab-tests", admin).size(), count);

  // A topicless item as A is accepted with any B, while the case above shows the same item refused
  // as B.
  json no_topic = good;
  no_topic["variant_a_content_id"] = "ct_demo_1_03";
  no_topic["variant_b_content_id"] = "ct_demo_1_04";
  EXPECT_EQ(post("/ab-tests", no_topic, admin).status, 200);

  // Each generator refuses a missing range_days and values outside 7, 30 and 90 with the same
  // message.
  for (const char* path : {"/feedback", "/rhythm", "/pdca"}) {
    for (const json& body : {json::object(), json{{"range_days", 0}}, json{{"range_days", 31}}}) {
      Resp r = post(path, body, admin);
      EXPECT_EQ(r.status, 400) << path << body.dump();
      EXPECT_EQ(r.body.value("message", ""), "统计窗口须为 7、30 或 90 天");
    }
  }
}

TEST_F(Strategy, NeedsThePermissionAndOwnIds) {
  // Users without the strategy permission get a 403 envelope on every list and on generation.
  for (const char* phone : {kNewcomer, kReader}) {
    const std::string token = svc.sign_in(phone);
    for (const char* path : {"/weights", "/ab-tests", "/suggestions", "/content-options"}) {
      Resp r = svc.get(std::string("/api/v1/strategy") + path, token);
      EXPECT_EQ(r.status, 403) << phone << path;
      EXPECT_TRUE(r.is_envelope());
    }
    EXPECT_EQ(post("/feedback", {{"range_days", 30}}, token).status, 403);
  }

  // The operator's ids are not the administrator's to read or change.
  const std::string op = svc.sign_in(kOperator);
  const std::string their_test = get("/ab-tests", op)[0]["id"];
  const std::string their_suggestion = get("/suggestions", op)[0]["id"];
  // Another user's ids answer 404, not 403, for evaluation, every suggestion action and weight
  // history; the operator's suggestion stays pending.
  EXPECT_EQ(post("/ab-tests/" + their_test + "/evaluate", json::object(), admin).status, 404);
  for (const char* action : {"adopt", "dismiss", "rollback"}) {
    EXPECT_EQ(post("/suggestions/" + their_suggestion + "/" + action, json::object(), admin).status, 404);
  }
  EXPECT_EQ(svc.get("/api/v1/strategy/weights/tp_demo_2_01/history", admin).status, 404);
  EXPECT_EQ(get("/suggestions", op)[0]["status"], "pending");
}

}  // namespace
}  // namespace orvane::testing
