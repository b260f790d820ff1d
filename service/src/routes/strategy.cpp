// /strategy: topic weights and their history, A/B tests between two content items,
// and the feedback / rhythm / PDCA suggestions with their adopt, dismiss and rollback.
#include <string>

#include "core/app.h"
#include "core/db.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/strategy_demo.h"
#include "strategy/strategy.h"

namespace orvane {

namespace {

// Counted in code points, like the other name limits.
constexpr std::size_t kMaxNameChars = 60;

// The value must be a JSON integer that is_range_days accepts, so 30.0 is refused even though it
// equals 30.
int range_days_of(const json& body) {
  auto it = body.find("range_days");
  if (it == body.end() || !it->is_number_integer() || !is_range_days(it->get<std::int64_t>())) {
    throw ApiError(400, "统计窗口须为 7、30 或 90 天");
  }
  return static_cast<int>(it->get<std::int64_t>());
}

// Missing and non-string values get the caller's refusal. The result is trimmed, so "  " comes
// back empty, and each caller checks for empty separately.
std::string text_field(const json& body, const char* name, const char* refusal) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) throw ApiError(400, refusal);
  return trim(it->get<std::string>());
}

// The topic of one of the user's content items; 404 when the item is not theirs.
std::optional<std::string> topic_of_item(Connection& conn, const std::string& user_id, const std::string& id,
                                         const char* not_found) {
  auto st = conn.query("SELECT topic_id FROM content_items WHERE id = ? AND user_id = ?", id, user_id);
  if (!st.step()) throw ApiError(404, not_found);
  return st.opt_text(0);
}

Reply weights(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return list_weights(*conn, ctx.user().user_id);
}

Reply history(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  // An empty result means weight_history found no such topic for this user, which is answered as
  // 404.
  auto out = weight_history(*conn, ctx.user().user_id, ctx.param("topic_id"));
  if (!out) throw ApiError(404, "选题不存在");
  return *out;
}

Reply ab_tests(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return list_ab_tests(*conn, ctx.user().user_id);
}

Reply suggestions(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return list_suggestions(*conn, ctx.user().user_id);
}

Reply options(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return content_options(*conn, ctx.user().user_id);
}

Reply generate(RequestContext& ctx, const std::string& type) {
  const std::string& me = ctx.user().user_id;
  const int days = range_days_of(json_body(ctx));
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // Any type other than feedback and rhythm builds a PDCA detail; the routes pass only the three
  // literals.
  json detail = type == "feedback" ? feedback_detail(*conn, me, now, days)
                : type == "rhythm" ? rhythm_detail(*conn, me, now, days)
                                   : pdca_detail(*conn, me, now, days);
  // The detail is computed and inserted in one transaction. The reply reads the stored suggestion
  // back after the commit.
  std::string id = insert_suggestion(*conn, me, type, suggestion_title(type, detail), detail, now);
  tx.commit();
  return *suggestion_json(*conn, me, id);
}

Reply create_ab_test(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  json body = json_body(ctx);
  NewAbTest t;
  t.name = text_field(body, "name", "请填写测试名称");
  if (t.name.empty()) throw ApiError(400, "请填写测试名称");
  if (code_points(t.name) > kMaxNameChars) throw ApiError(400, "测试名称不能超过 60 个字符");
  t.variant_a = text_field(body, "variant_a_content_id", "请选择 A 版本内容");
  t.variant_b = text_field(body, "variant_b_content_id", "请选择 B 版本内容");
  if (t.variant_a.empty()) throw ApiError(400, "请选择 A 版本内容");
  if (t.variant_b.empty()) throw ApiError(400, "请选择 B 版本内容");
  if (t.variant_a == t.variant_b) throw ApiError(400, "A/B 两个版本须为不同的内容");
  t.metric = text_field(body, "metric", "对比指标须为点击率、留资率或咨询率");
  if (!is_metric(t.metric)) throw ApiError(400, "对比指标须为点击率、留资率或咨询率");
  t.range_days = range_days_of(body);
  // min_sample is optional. When present, it must be an integer of at least 1; when absent,
  // NewAbTest keeps its own default.
  if (auto it = body.find("min_sample"); it != body.end()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1) throw ApiError(400, "最小样本须为不小于 1 的整数");
    t.min_sample = it->get<std::int64_t>();
  }
  const std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  // Both items are checked inside the same transaction as the insert.
  auto topic_a = topic_of_item(*conn, me, t.variant_a, "A 版本内容不存在");
  auto topic_b = topic_of_item(*conn, me, t.variant_b, "B 版本内容不存在");
  // The same-topic rule applies only when A has a topic: A without a topic and B in "t1" passes,
  // while A in "t1" and B without a topic fails, because an empty optional differs from "t1".
  if (topic_a && topic_a != topic_b) throw ApiError(400, "A/B 两个版本须属于同一选题");
  std::string id = insert_ab_test(*conn, me, t, now);
  tx.commit();
  return *ab_test_json(*conn, me, id);
}

Reply evaluate(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  auto test = ab_test_json(*conn, me, ctx.param("id"));
  if (!test) throw ApiError(404, "A/B 测试不存在");
  // The status check and the evaluation share one transaction, so a test that is no longer running
  // gets 409 instead of being evaluated again.
  if ((*test)["status"] != "running") throw ApiError(409, "该 A/B 测试已结束，无需重新评估");
  evaluate_ab_test(*conn, ctx.param("id"), ctx.app.now_ms());
  tx.commit();
  return *ab_test_json(*conn, me, ctx.param("id"));
}

using StateChange = void (*)(Connection&, const std::string&, const std::string&, std::int64_t);

// The action receives the user id, the suggestion id and the current time, and runs inside a
// transaction. The suggestion is read back after the commit.
Reply change_state(RequestContext& ctx, StateChange change) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  change(*conn, me, ctx.param("id"), ctx.app.now_ms());
  tx.commit();
  return *suggestion_json(*conn, me, ctx.param("id"));
}

}  // namespace

void install_strategy_routes(App& app) {
  Routes r = app.routes();
  // Reading the strategy and acting on its suggestions are one permission: the role
  // table has no separate write permission for strategy.
  const Guard read = Guard::needs("strategy:read");
  r.get("/strategy/weights", read, weights);
  r.get("/strategy/weights/{topic_id}/history", read, history);
  r.get("/strategy/ab-tests", read, ab_tests);
  r.get("/strategy/suggestions", read, suggestions);
  r.get("/strategy/content-options", read, options);
  // The three generator routes share one handler and differ only in the type string.
  r.post("/strategy/feedback", read, [](RequestContext& ctx) { return generate(ctx, "feedback"); });
  r.post("/strategy/rhythm", read, [](RequestContext& ctx) { return generate(ctx, "rhythm"); });
  r.post("/strategy/pdca", read, [](RequestContext& ctx) { return generate(ctx, "pdca"); });
  r.post("/strategy/ab-tests", read, create_ab_test);
  r.post("/strategy/ab-tests/{id}/evaluate", read, evaluate);
  r.post("/strategy/suggestions/{id}/adopt", read, [](RequestContext& ctx) { return change_state(ctx, adopt_suggestion); });
  r.post("/strategy/suggestions/{id}/dismiss", read,
         [](RequestContext& ctx) { return change_state(ctx, dismiss_suggestion); });
  r.post("/strategy/suggestions/{id}/rollback", read,
         [](RequestContext& ctx) { return change_state(ctx, roll_back_suggestion); });
  app.on_start(seed_strategy_demo);
}

}  // namespace orvane
