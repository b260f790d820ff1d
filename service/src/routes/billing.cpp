// /billing: the subscription and plans behind the user menu's expiry line.
#include "core/app.h"
#include "core/time_util.h"
#include "routes/families.h"

namespace orvane {

namespace {

Reply get_credits(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  json subscription = nullptr;
  auto sub = conn->query(
      "SELECT plan_code, cycle, refundable_amount, current_period_end FROM subscriptions "
      "WHERE user_id = ? AND status = 'active' AND current_period_end > ? "
      "ORDER BY current_period_end DESC LIMIT 1",
      me.user_id, ctx.app.now_ms());
  if (sub.step()) {
    subscription = json{{"plan_code", sub.text(0)},
                        {"cycle", sub.text(1)},
                        {"refundable_amount", sub.text(2)},
                        {"current_period_end", iso_utc(sub.int64(3))}};
  }
  json plans = json::array();
  auto st = conn->query(
      "SELECT code, name, cycle, price_amount, grant_amount FROM subscription_plans "
      "WHERE is_active = 1 ORDER BY sort_order, code");
  while (st.step()) {
    plans.push_back(json{{"code", st.text(0)},
                         {"name", st.text(1)},
                         {"cycle", st.text(2)},
                         {"price_amount", st.text(3)},
                         {"grant_amount", st.text(4)}});
  }
  return json{{"subscription", subscription}, {"plans", plans}};
}

}  // namespace

void install_billing_routes(App& app) {
  app.routes().get("/billing/credits", Guard::user(), get_credits);
}

}  // namespace orvane
