/*
 * Seeds strategy data for each demo content user, once per database. seed_strategy_demo checks the
 * 'strategy_seeded' marker and requires 'chat_seeded'. It then opens one transaction and hands
 * each user whose first demo topic exists to seed_user. seed_user writes A/B tests, weight
 * versions and suggestions, all stamped relative to a single `now`. Suggestions are created and
 * then adopted, rolled back or dismissed in time order, so each step sees the state the earlier
 * one left. The marker row is written inside the same transaction, so a failure leaves neither the
 * data nor the marker.
 */
#include "seed/strategy_demo.h"

#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "seed/content_demo.h"
#include "strategy/strategy.h"

namespace orvane {

namespace {

// Builds the id as "tp_demo_<salt>_<n>" with n padded to two digits, e.g. salt 2 and n 7 give
// "tp_demo_2_07". The presence check in seed_strategy_demo and the title lookups depend on these
// ids matching the topic rows already seeded.
std::string topic_id(int salt, int n) {
  char id[32];
  std::snprintf(id, sizeof id, "tp_demo_%d_%02d", salt, n);
  return id;
}

// Returns an empty title when no topic row has that id, so a missing topic leaves the title blank
// instead of failing the seed.
std::string topic_title(Connection& conn, const std::string& id) {
  auto st = conn.query("SELECT title FROM content_topics WHERE id = ?", id);
  return st.step() ? st.text(0) : std::string();
}

// A feedback suggestion's weight the way the generator words it.
struct PastWeight {
  // Topic number, turned into an id by topic_id with the same salt.
  int topic;
  std::int64_t weight;
  // Rates are fractions; the reason text shows them multiplied by 100.
  double click, lead, consultation;
  int publications;
};

// Builds the detail of a past feedback suggestion with one entry per row. Each entry has
// previous_weight at kDefaultWeight, matching the initial versions written before it. Its reason
// shows the rates as two-decimal percentages, e.g. click 0.0583 becomes 5.83%. topic_count is the
// number of rows given.
json past_feedback(Connection& conn, int salt, std::initializer_list<PastWeight> rows) {
  json weights = json::array();
  for (const auto& r : rows) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "点击率 %.2f%% · 留资率 %.2f%% · 咨询率 %.2f%%（%d 条发布）", r.click * 100,
                  r.lead * 100, r.consultation * 100, r.publications);
    weights.push_back({{"topic_id", topic_id(salt, r.topic)},
                       {"topic_title", topic_title(conn, topic_id(salt, r.topic))},
                       {"weight", r.weight},
                       {"previous_weight", kDefaultWeight},
                       {"click_rate", r.click},
                       {"lead_rate", r.lead},
                       {"consultation_rate", r.consultation},
                       {"reason", reason}});
  }
  return json{{"range_days", 30}, {"topic_count", weights.size()}, {"weights", weights}};
}

// An empty title lets suggestion_title derive one from the type and detail; the A/B suggestions
// pass their own.
std::string add_suggestion(Connection& conn, const std::string& user_id, const std::string& type, const json& detail,
                           std::int64_t created, const std::string& title = {}) {
  return insert_suggestion(conn, user_id, type, title.empty() ? suggestion_title(type, detail) : title, detail,
                           created);
}

// A test that ended before the current window, with the counts it ended on.
void past_ab_test(Connection& conn, const std::string& user_id, const NewAbTest& t, std::int64_t sample_a,
                  std::int64_t hits_a, std::int64_t sample_b, std::int64_t hits_b, std::int64_t created,
                  std::int64_t ended) {
  // The stored winner is whatever ab_winner computes from the final hits, samples and the test's
  // min_sample. It is written as a one-character string, or NULL when it names none. evaluated_at
  // and ended_at both take `ended`.
  const auto winner = ab_winner({hits_a, sample_a}, {hits_b, sample_b}, t.min_sample);
  conn.run("INSERT INTO strategy_ab_tests(id, user_id, name, variant_a_content_id, variant_b_content_id, metric, "
           "range_days, min_sample, sample_a, sample_b, hits_a, hits_b, winner, status, created_at, evaluated_at, "
           "ended_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'completed', ?, ?, ?)",
           new_id(), user_id, t.name, t.variant_a, t.variant_b, t.metric, t.range_days, t.min_sample, sample_a,
           sample_b, hits_a, hits_b, winner ? std::optional<std::string>(std::string(1, *winner)) : std::nullopt,
           created, ended, ended);
}

void seed_user(Connection& conn, const std::string& user_id, int salt, std::int64_t now) {
  auto content = [salt](int n) { return demo_content_id(salt, n); };

  // A/B tests: a running one with samples, a running one nothing has been published
  // for yet, and two ended ones (B won; no significant difference).
  std::string running = insert_ab_test(
      conn, user_id, {"标题对比：三种喝法 vs 暖身实测", content(1), content(2), "click_rate", 30, 100}, now - 3 * kDayMs);
  // Only the first running test is evaluated at `now`; the second is left without an evaluation.
  evaluate_ab_test(conn, running, now);
  insert_ab_test(conn, user_id, {"复购话题：门店复盘 vs 五个动作", content(4), content(5), "lead_rate", 7, 100},
                 now - kDayMs);
  past_ab_test(conn, user_id, {"冬季上新帖：英文首发 vs 中文版", content(3), content(10), "click_rate", 30, 100}, 2400,
               74, 2380, 124, now - 48 * kDayMs, now - 18 * kDayMs);
  past_ab_test(conn, user_id, {"术后护理：视频 vs 图文", content(7), content(13), "consultation_rate", 30, 100}, 320,
               19, 298, 21, now - 52 * kDayMs, now - 22 * kDayMs);

  // Weights: a first version per topic, a feedback suggestion adopted then rolled back,
  // and one adopted two days ago that is in effect now.
  for (int t : {1, 2, 3, 4, 7}) {
    // Initial versions 20 days back cover topics 1, 2, 3, 4 and 7, every topic the feedback
    // suggestions below reweight, and predate all of them.
    write_weight_version(conn, user_id, topic_id(salt, t), kDefaultWeight, "initial", "初始权重：按选题评分排期",
                         std::nullopt, now - 20 * kDayMs);
  }
  std::string undone = add_suggestion(conn, user_id, "feedback",
                                       past_feedback(conn, salt,
                                                     {{1, 78, 0.0583, 0.1204, 0.0597, 2},
                                                      {2, 64, 0.0471, 0.0985, 0.0512, 1},
                                                      {3, 41, 0.0312, 0.0544, 0.0320, 1},
                                                      {7, 55, 0.0402, 0.0833, 0.0455, 1}}),
                                       now - 12 * kDayMs);
  // Adopted a day after creation and rolled back two days later, leaving this suggestion rolled
  // back before the next one is created.
  adopt_suggestion(conn, user_id, undone, now - 11 * kDayMs);
  roll_back_suggestion(conn, user_id, undone, now - 9 * kDayMs);
  std::string in_effect = add_suggestion(conn, user_id, "feedback",
                                         past_feedback(conn, salt,
                                                       {{1, 86, 0.0601, 0.1200, 0.0600, 2},
                                                        {7, 72, 0.0598, 0.1187, 0.0590, 1},
                                                        {2, 58, 0.0455, 0.0912, 0.0488, 1},
                                                        {4, 47, 0.0391, 0.0720, 0.0402, 1}}),
                                         now - 3 * kDayMs);
  // Adopted after the rollback above, so its weights are the ones in effect.
  adopt_suggestion(conn, user_id, in_effect, now - 2 * kDayMs);

  // Older rhythm, PDCA and A/B suggestions in the other states.
  std::string rhythm_undone = add_suggestion(conn, user_id, "rhythm", rhythm_detail(conn, user_id, now - 8 * kDayMs, 30),
                                             now - 8 * kDayMs);
  adopt_suggestion(conn, user_id, rhythm_undone, now - 7 * kDayMs);
  roll_back_suggestion(conn, user_id, rhythm_undone, now - 6 * kDayMs);
  // Built from rhythm_detail at the same instant the suggestion is dated, so its content matches
  // its place on the timeline.
  std::string rhythm_dismissed =
      add_suggestion(conn, user_id, "rhythm", rhythm_detail(conn, user_id, now - 5 * kDayMs, 7), now - 5 * kDayMs);
  dismiss_suggestion(conn, user_id, rhythm_dismissed, now - 4 * kDayMs);
  std::string pdca_adopted =
      add_suggestion(conn, user_id, "pdca", pdca_detail(conn, user_id, now - 4 * kDayMs, 30), now - 4 * kDayMs);
  adopt_suggestion(conn, user_id, pdca_adopted, now - 3 * kDayMs);
  // An A/B suggestion whose detail carries a null winner and an explicit title, dismissed a day
  // after creation.
  std::string ab_dismissed =
      add_suggestion(conn, user_id, "ab", {{"metric", "consultation_rate"}, {"winner", nullptr}}, now - 21 * kDayMs,
                     "A/B「术后护理：视频 vs 图文」无显著差异：建议换标题再测");
  dismiss_suggestion(conn, user_id, ab_dismissed, now - 20 * kDayMs);

  // The newest of each type, awaiting a decision.
  add_suggestion(conn, user_id, "ab", {{"metric", "click_rate"}, {"winner", "b"}}, now - 5 * kHourMs,
                 "A/B「冬季上新帖：英文首发 vs 中文版」版本 B 胜出：建议沿用 B 的标题写法");
  // The pending details are computed at `now` but dated a few hours back. Each is later than every
  // older suggestion of its type, so each is the newest of that type.
  add_suggestion(conn, user_id, "pdca", pdca_detail(conn, user_id, now, 30), now - 4 * kHourMs);
  add_suggestion(conn, user_id, "rhythm", rhythm_detail(conn, user_id, now, 30), now - 3 * kHourMs);
  add_suggestion(conn, user_id, "feedback", feedback_detail(conn, user_id, now, 30), now - 2 * kHourMs);
}

}  // namespace

// The strategy marker is checked first. Without the 'chat_seeded' marker the function returns
// without writing its own, so a later call seeds once that data exists.
void seed_strategy_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'strategy_seeded'") > 0) return;
  // The demo content and publish records come first (the sessions family seeds them).
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'chat_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  for_each_demo_content_user(*conn, [&](const std::string& user_id, int salt) {
    // Users whose first demo topic is missing are skipped, yet the marker below is still written,
    // so they are not revisited.
    if (conn->scalar("SELECT COUNT(*) FROM content_topics WHERE id = ?", topic_id(salt, 1)) == 0) return;
    seed_user(*conn, user_id, salt, now);
  });
  // Written inside the transaction so the marker and the seeded rows commit together.
  conn->run("INSERT INTO service_meta(key, value) VALUES ('strategy_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
