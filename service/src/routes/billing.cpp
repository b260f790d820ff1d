// /billing: the user's own balances, usage, payment channels and the recharge and
// subscription orders paid by QR code, plus the public 模拟支付 page at /mock-pay/{token}
// that the QR code leads to and that stands in for the payment app here.
#include <map>

#include "billing/account.h"
#include "billing/money.h"
#include "billing/payments.h"
#include "core/app.h"
#include "core/db.h"
#include "core/html.h"
#include "core/stand_in_page.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "core/crypto.h"
#include "leads/capture.h"
#include "finance/finance.h"
#include "routes/families.h"
#include "seed/billing_demo.h"

namespace orvane {

namespace {

// Serves the caller's billing views and order flow, plus a public mock payment page. Account and
// credit reads first settle due refunds. Usage reads fold usage_daily rows into a per-day series
// over a UTC window. Order creation passes body fields to the payments module and returns the
// order with a base64 SVG QR code that points at /mock-pay/{token}. That page looks the order up
// by token and shows it only while the order is pending; its form posts a confirm or cancel
// decision that pays or declines the order.
constexpr const char* kUsageRead = "usage:read";
// Milliseconds in one day, used to floor timestamps to UTC days and to step through the usage
// window.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// Inclusive upper bound on usage days, applied to both explicit windows and range_days.
constexpr std::int64_t kMaxUsageDays = 366;

// The billing account is ensured before the figures are read. Every amount is in micros and
// rendered by format_amount.
Reply get_account(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  settle_due_refunds(ctx.app);
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  ensure_billing_account(*conn, me, now);
  const AccountFigures f = account_figures(*conn, me, now);
  return json{{"available_amount", format_amount(f.available_micros)},
              {"recharge_amount", format_amount(f.recharge_micros)},
              {"total_consumed_amount", format_amount(f.consumed_micros)},
              {"refundable_amount", format_amount(f.refundable_micros)}};
}

// subscription stays null unless an active subscription ends after now; if several qualify, the
// one ending last is used. Plans list only active ones, by sort_order and then code.
Reply get_credits(RequestContext& ctx) {
  const Principal& me = ctx.user();
  settle_due_refunds(ctx.app);
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  json subscription = nullptr;
  auto sub = conn->query(
      "SELECT plan_code, cycle, current_period_end FROM subscriptions "
      "WHERE user_id = ? AND status = 'active' AND current_period_end > ? "
      "ORDER BY current_period_end DESC LIMIT 1",
      me.user_id, now);
  if (sub.step()) {
    // The same rule the subscription refund is checked against, so the dialog never
    // offers what the service would refuse.
    subscription = json{{"plan_code", sub.text(0)},
                        {"cycle", sub.text(1)},
                        {"refundable_amount", format_amount(refundable_subscription_micros(*conn, me.user_id, now))},
                        {"current_period_end", iso_utc(sub.int64(2))}};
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

// available is the integer column read as a bool, and reason is null when the column is NULL.
Reply get_payment_channels(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  json out = json::array();
  auto st = conn->query("SELECT channel, available, reason FROM payment_channels ORDER BY sort_order, channel");
  while (st.step()) {
    out.push_back(json{{"channel", st.text(0)},
                       {"available", st.int64(1) != 0},
                       {"reason", st.is_null(2) ? json(nullptr) : json(st.text(2))}});
  }
  return out;
}

// Floors to the start of the UTC day containing ms, including times before 1970. Integer division
// truncates toward zero, so negatives are shifted first. For example, -1 gives (-1 - 86400000 + 1)
// / 86400000 = -1, which is -86400000, where -1 / kDayMs alone would give 0.
std::int64_t day_start(std::int64_t ms) { return ms >= 0 ? ms / kDayMs * kDayMs : (ms - kDayMs + 1) / kDayMs * kDayMs; }

// The first ten characters of the ISO text are the date; they key the daily map and bound the
// stat_date query.
std::string day_text(std::int64_t ms) { return iso_utc(ms).substr(0, 10); }

// The UTC days a usage read covers: `start_at`..`end_at`, or the last `range_days`
// days up to today, or the last 30.
std::pair<std::int64_t, std::int64_t> usage_window(const RequestContext& ctx, std::int64_t now) {
  auto start_at = ctx.query_value("start_at");
  auto end_at = ctx.query_value("end_at");
  // Giving only one of start_at and end_at is a 400. Both ends are floored to their day and
  // counted inclusively, so a same-day window is 1 day. An end 365 days after the start gives 366,
  // which is allowed, and 366 days after gives 367, which is refused.
  if (start_at || end_at) {
    if (!start_at || !end_at) throw ApiError(400, "请同时提供开始和结束时间");
    auto s = parse_iso_timestamp(*start_at);
    auto e = parse_iso_timestamp(*end_at);
    if (!s || !e) throw ApiError(400, "时间格式不正确");
    if (*s > *e) throw ApiError(400, "开始时间不能晚于结束时间");
    const std::int64_t first = day_start(*s);
    const std::int64_t last = day_start(*e);
    if ((last - first) / kDayMs + 1 > kMaxUsageDays) throw ApiError(400, "统计窗口最长为 366 天");
    return {first, last};
  }
  std::int64_t days = 30;
  if (auto r = ctx.query_value("range_days")) {
    // range_days must be one to three digits, so stoll cannot overflow. For example, 7 gives today
    // minus 6 days through today, which is seven days including today.
    if (!is_digits(*r, r->size()) || r->empty() || r->size() > 3) throw ApiError(400, "统计天数不正确");
    days = std::stoll(*r);
    if (days < 1 || days > kMaxUsageDays) throw ApiError(400, "统计天数不正确");
  }
  const std::int64_t today = day_start(now);
  return {today - (days - 1) * kDayMs, today};
}

Reply get_usage(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  const auto [first, last] = usage_window(ctx, ctx.app.now_ms());
  auto conn = ctx.app.db().acquire();

  struct Day {
    std::int64_t text_micros = 0, image_micros = 0, video_micros = 0;
    std::int64_t tokens = 0, images = 0, seconds = 0;
  };
  std::map<std::string, Day> days;
  // Every day in the window is created up front, so days with no rows still appear with zeros; the
  // map orders the series by its date text.
  for (std::int64_t d = first; d <= last; d += kDayMs) days[day_text(d)];
  std::int64_t total = 0, tokens = 0, images = 0, seconds = 0;
  auto st = conn->query(
      "SELECT stat_date, billing_item, quantity, charged_micros FROM usage_daily "
      "WHERE user_id = ? AND stat_date >= ? AND stat_date <= ?",
      me, day_text(first), day_text(last));
  while (st.step()) {
    Day& d = days[st.text(0)];
    const std::string item = st.text(1);
    const std::int64_t q = st.int64(2), charged = st.int64(3);
    // The total counts every row's charge, including items other than dialogue, text, image and
    // video, which add to no per-kind figure.
    total += charged;
    // A user sees dialogue and text generation together as text.
    if (item == "dialogue" || item == "text") {
      d.text_micros += charged;
      d.tokens += q;
      tokens += q;
    } else if (item == "image") {
      d.image_micros += charged;
      d.images += q;
      images += q;
    } else if (item == "video") {
      d.video_micros += charged;
      d.seconds += q;
      seconds += q;
    }
  }
  json daily = json::array();
  for (const auto& [date, d] : days) {
    daily.push_back(json{{"stat_date", date},
                         {"text_amount", format_amount(d.text_micros)},
                         {"image_amount", format_amount(d.image_micros)},
                         {"video_amount", format_amount(d.video_micros)},
                         {"text_tokens", d.tokens},
                         {"image_count", d.images},
                         {"video_seconds", d.seconds}});
  }
  // The summary lists the three user-facing kinds with quantities only: tokens for text, a count
  // for images and seconds for video.
  json items = json::array({json{{"user_item", "text"}, {"quantity", tokens}},
                            json{{"user_item", "image"}, {"quantity", images}},
                            json{{"user_item", "video"}, {"quantity", seconds}}});
  return json{{"total_charged_amount", format_amount(total)}, {"items", items}, {"daily", daily}};
}

// The URL is built from the configured host and the app's port, not the request's Host header, and
// always uses http.
std::string mock_pay_url(const App& app, const std::string& token) {
  return "http://" + app.config().host + ":" + std::to_string(app.port()) + "/mock-pay/" + token;
}

// qr_svg_base64 is null when the created order has no pay token. Otherwise the pay URL is drawn as
// an SVG QR code and base64-encoded.
json created_reply(RequestContext& ctx, Connection& conn, const CreatedOrder& created) {
  json order = order_json(conn, created.order_id);
  order["qr_svg_base64"] = created.pay_token
                               ? json(base64_encode(qr_svg(mock_pay_url(ctx.app, *created.pay_token))))
                               : json(nullptr);
  return order;
}

// A missing or non-string field comes back as an empty string, which is passed on to the payments
// functions as is.
std::string body_text(const json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

Reply create_recharge(RequestContext& ctx) {
  const json body = json_body(ctx);
  // A missing amount is passed to parse_recharge_amount as null.
  const json amount = body.contains("amount") ? body["amount"] : json(nullptr);
  const std::int64_t micros = parse_recharge_amount(amount);
  auto conn = ctx.app.db().acquire();
  auto created = create_recharge_order(*conn, ctx.user().user_id, body_text(body, "channel"), micros,
                                       body_text(body, "idempotency_key"), ctx.app.now_ms());
  return created_reply(ctx, *conn, created);
}

Reply create_subscription(RequestContext& ctx) {
  const json body = json_body(ctx);
  auto conn = ctx.app.db().acquire();
  auto created = create_subscription_order(*conn, ctx.user().user_id, body_text(body, "plan_code"),
                                           body_text(body, "channel"), body_text(body, "idempotency_key"),
                                           ctx.app.now_ms());
  return created_reply(ctx, *conn, created);
}

// Ownership is checked first, so an unknown id or another user's id gets 404 before anything
// changes. Expired orders are then closed before this order is read.
json own_order(RequestContext& ctx, Connection& conn) {
  const std::string& id = ctx.param("id");
  if (conn.scalar("SELECT COUNT(*) FROM payment_orders WHERE id = ? AND user_id = ?", id, ctx.user().user_id) == 0) {
    throw ApiError(404, "订单不存在");
  }
  close_expired_orders(conn, ctx.app.now_ms());
  return order_json(conn, id);
}

Reply query_order(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return own_order(ctx, *conn);
}

// cancel_order is given the caller's id, and the order is then read back by id for the reply.
Reply cancel(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  cancel_order(*conn, ctx.user().user_id, ctx.param("id"), ctx.app.now_ms());
  return order_json(*conn, ctx.param("id"));
}

// ---------------------------------------------------------------- the 模拟支付 page

Reply pay_page(int status, const std::string& heading, const std::string& body_html) {
  return stand_in_page(status, "模拟支付", heading, body_html);
}

Reply message_page(int status, const std::string& heading, const std::string& text, bool ok) {
  return stand_in_message(status, "模拟支付", heading, text, ok);
}

// AlreadyPaid and Closed give 410 pages. Every other outcome, NotFound included, gives the 404
// invalid-link page.
Reply refusal(PayOutcome outcome) {
  switch (outcome) {
    case PayOutcome::AlreadyPaid:
      return message_page(410, "订单已支付", "该订单已经支付过，无需重复付款。", false);
    case PayOutcome::Closed:
      return message_page(410, "订单已关闭", "该订单已取消或已过期，请回到 Orvane 重新下单。", false);
    default:
      return message_page(404, "支付链接无效", "该支付链接不存在，请回到 Orvane 重新下单。", false);
  }
}

// Only "alipay" maps to the first label; every other channel value gets the second.
std::string channel_name(const std::string& channel) { return channel == "alipay" ? "支付宝" : "微信支付"; }

// An 11-character phone keeps its first three and last four characters with four stars between, so
// 12345678901 becomes 123****8901. Any other length shows only stars, and a missing user gets the
// unknown-user label.
std::string masked_payer(Connection& conn, const std::string& user_id) {
  auto st = conn.query("SELECT phone FROM users WHERE id = ?", user_id);
  if (!st.step()) return "未知用户";
  const std::string phone = st.text(0);
  return phone.size() == 11 ? phone.substr(0, 3) + "****" + phone.substr(7) : "****";
}

// The checks run in order: an unknown token gives 404, closed gives 410, and any other non-pending
// status counts as already paid. Every value placed in the HTML goes through html_escape, and the
// form has no action, so it posts back to the same URL.
Reply show_mock_pay(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto order = find_order_by_token(*conn, ctx.param("token"), ctx.app.now_ms());
  if (!order) return refusal(PayOutcome::NotFound);
  if (order->status == "closed") return refusal(PayOutcome::Closed);
  if (order->status != "pending") return refusal(PayOutcome::AlreadyPaid);
  const std::string what = order->order_type == "subscription" ? "订阅" : "充值";
  std::string body =
      "<p class=\"note\">本页由本地服务扮演" + html_escape(channel_name(order->channel)) +
      "，代替真实支付完成付款。</p><p class=\"amount\">¥" + html_escape(format_amount(order->amount_micros)) +
      "</p><dl><dt>付款人</dt><dd>" + html_escape(masked_payer(*conn, order->user_id)) +
      "</dd><dt>支付方式</dt><dd>" + html_escape(channel_name(order->channel)) + "</dd><dt>商品</dt><dd>Orvane " +
      what +
      "</dd></dl><form method=\"post\"><div class=\"actions\"><button class=\"reject\" type=\"submit\" "
      "name=\"decision\" value=\"cancel\">取消</button><button class=\"confirm\" type=\"submit\" "
      "name=\"decision\" value=\"confirm\">确认支付</button></div></form>";
  return pay_page(200, "模拟支付", body);
}

Reply submit_mock_pay(RequestContext& ctx) {
  const std::string body = ctx.body;
  std::string decision;
  // The form sends one field; anything else is not a decision.
  if (body == "decision=confirm") decision = "confirm";
  if (body == "decision=cancel") decision = "cancel";
  if (decision.empty()) return message_page(400, "无法完成支付", "请在支付页面上选择确认支付或取消。", false);
  auto conn = ctx.app.db().acquire();
  const std::int64_t now = ctx.app.now_ms();
  const PayOutcome outcome = decision == "confirm" ? pay_order(*conn, ctx.param("token"), now)
                                                   : decline_order(*conn, ctx.param("token"), now);
  // Paid and Declined get their own pages, and any other outcome goes through refusal.
  if (outcome == PayOutcome::Paid) {
    return message_page(200, "支付成功", "付款已完成，回到 Orvane 即可看到到账结果。", true);
  }
  if (outcome == PayOutcome::Declined) return message_page(200, "已取消支付", "本次付款已取消，订单已关闭。", false);
  return refusal(outcome);
}

}  // namespace

void install_billing_routes(App& app) {
  Routes r = app.routes();
  // The user menu reads the subscription's end, so any signed-in user may read credits.
  r.get("/billing/credits", Guard::user(), get_credits);
  // Every other billing route, order creation and cancel included, requires usage:read.
  r.get("/billing/account", Guard::needs(kUsageRead), get_account);
  r.get("/billing/payment-channels", Guard::needs(kUsageRead), get_payment_channels);
  r.get("/billing/usage", Guard::needs(kUsageRead), get_usage);
  r.post("/billing/recharge-orders", Guard::needs(kUsageRead), create_recharge);
  r.post("/billing/subscription-orders", Guard::needs(kUsageRead), create_subscription);
  r.post("/billing/recharge-orders/{id}/query", Guard::needs(kUsageRead), query_order);
  r.post("/billing/recharge-orders/{id}/cancel", Guard::needs(kUsageRead), cancel);
  // The mock payment page, for both reading and posting, is open and reached by its token alone.
  // The billing demo data is seeded at start.
  r.root("GET", "/mock-pay/{token}", Guard::open(), show_mock_pay);
  r.root("POST", "/mock-pay/{token}", Guard::open(), submit_mock_pay);
  app.on_start(seed_billing_demo);
}

}  // namespace orvane
