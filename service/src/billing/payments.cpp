/*
 * Creates recharge and subscription orders under a per-user idempotency key, then settles them
 * through a random pay token of which only the SHA-256 hex is stored. Every writing entry point
 * opens a Transaction and commits explicitly. Order creation checks the key, returns an existing
 * order without a token, then checks the channel, ensures the billing account and inserts.
 * Settling goes through find_order_by_token, which first closes expired pending orders so the
 * status read already reflects expiry. pay_order then marks the order paid before crediting the
 * subscription or recharge balance, and decline_order and cancel_order only close pending orders.
 */
#include "billing/payments.h"

#include <cstdio>
#include <ctime>

#include "billing/account.h"
#include "billing/money.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"

namespace orvane {

using json = nlohmann::json;

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
const char* kAmountTooSmall = "充值金额最低为5元";

std::string trade_no(const char* prefix, std::int64_t now_ms) {
  const ShanghaiTime t = shanghai_time_of(now_ms);
  // Seconds are taken from now_ms directly; adding 60 before the second modulo keeps them in 0–59
  // for negative times, e.g. -1500 ms gives -1, then 59.
  const int seconds = static_cast<int>(((now_ms / 1000) % 60 + 60) % 60);
  char stamp[32];
  // Fourteen stamp digits follow the prefix, then six random digits, so a two-letter prefix gives
  // a 22-character trade number.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                seconds);
  return std::string(prefix) + stamp + random_digits(6);
}

void require_channel(Connection& conn, const std::string& channel) {
  auto st = conn.query("SELECT available, reason FROM payment_channels WHERE channel = ?", channel);
  // A channel with no row is reported like an unchosen one.
  if (!st.step()) throw ApiError(400, "请选择支付方式");
  if (st.int64(0) == 0) {
    auto reason = st.opt_text(1);
    // The row's own reason is shown when it is non-empty; a null or empty reason falls back to the
    // generic text.
    throw ApiError(400, reason && !reason->empty() ? *reason : "渠道不可用");
  }
}

std::optional<std::string> existing_order(Connection& conn, const std::string& user_id, const std::string& key) {
  // Keys are scoped to the user, so two users may reuse the same key without finding each other's
  // orders.
  auto st = conn.query("SELECT id FROM payment_orders WHERE user_id = ? AND idempotency_key = ?", user_id, key);
  if (st.step()) return st.text(0);
  return std::nullopt;
}

void require_key(const std::string& key) {
  // Accepts keys of 1 to 128 characters.
  if (key.empty() || key.size() > 128) throw ApiError(400, "缺少有效的幂等键");
}

CreatedOrder insert_order(Connection& conn, const std::string& user_id, const char* prefix, const char* type,
                          const std::optional<std::string>& plan_code, const std::string& channel,
                          std::int64_t amount_micros, std::int64_t grant_micros, const std::string& key,
                          std::int64_t now_ms) {
  CreatedOrder out;
  out.order_id = new_id();
  // Only this raw token leaves the function; the row stores its SHA-256 hex, which
  // find_order_by_token matches against.
  out.pay_token = random_hex(32);
  std::string no = trade_no(prefix, now_ms);
  // Six random digits per second rarely collide; when they do, draw again.
  while (conn.scalar("SELECT COUNT(*) FROM payment_orders WHERE out_trade_no = ?", no) > 0) {
    // now_ms is fixed, so each retry keeps the same stamp and only the six random digits change.
    no = trade_no(prefix, now_ms);
  }
  // grant_micros is stored separately from amount_micros because pay_order credits the grant,
  // which for a subscription is the plan's grant rather than its price.
  conn.run("INSERT INTO payment_orders(id, user_id, out_trade_no, order_type, plan_code, channel, amount_micros, "
           "grant_micros, status, idempotency_key, pay_token_hash, created_at, expires_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?)",
           out.order_id, user_id, no, std::string(type), plan_code, channel, amount_micros, grant_micros, key,
           sha256_hex(*out.pay_token), now_ms, now_ms + kOrderTtlMs);
  return out;
}

// The end of a period that starts at `start_ms`: seven days, or the same day of the next
// calendar month (the month's last day when it has no such day).
std::int64_t period_end(const std::string& cycle, std::int64_t start_ms) {
  // Any cycle other than "week", including an empty one, takes the monthly path below.
  if (cycle == "week") return start_ms + 7 * kDayMs;
  std::time_t secs = static_cast<std::time_t>(start_ms / 1000);
  std::tm t{};
  // The calendar is computed in UTC, not in the Shanghai time used for trade numbers.
  gmtime_r(&secs, &t);
  int year = t.tm_year + 1900;
  // tm_mon is 0-based, so + 2 yields the 1-based next month; December (11) gives 13, which wraps
  // to January of the next year.
  int month = t.tm_mon + 2;  // 1-based next month
  if (month > 12) {
    month = 1;
    ++year;
  }
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[month - 1];
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) days = 29;
  // Clamps to the next month's length: a start on the 31st followed by a 30-day month lands on the
  // 30th.
  int day = t.tm_mday < days ? t.tm_mday : days;
  std::int64_t day_diff = 0;
  {
    std::tm next = t;
    next.tm_year = year - 1900;
    next.tm_mon = month - 1;
    next.tm_mday = day;
    // Both tm values keep the same clock time, so the timegm difference is a whole number of days
    // (30 in the example above). Adding those days to start_ms preserves the time of day and the
    // milliseconds.
    day_diff = (static_cast<std::int64_t>(timegm(&next)) - static_cast<std::int64_t>(timegm(&t))) / 86400;
  }
  return start_ms + day_diff * kDayMs;
}

void credit_subscription(Connection& conn, const std::string& user_id, const std::string& plan_code,
                         std::int64_t grant_micros, std::int64_t now_ms) {
  std::string cycle;
  {
    auto st = conn.query("SELECT cycle FROM subscription_plans WHERE code = ?", plan_code);
    // An unknown plan leaves cycle empty, which period_end treats as monthly.
    if (st.step()) cycle = st.text(0);
  }
  // Picks the still-running active subscription with the latest end, if any.
  auto cur = conn.query(
      "SELECT id, plan_code, current_period_end FROM subscriptions WHERE user_id = ? AND status = 'active' "
      "AND current_period_end > ? ORDER BY current_period_end DESC LIMIT 1",
      user_id, now_ms);
  // Extension counts from the subscription's current end rather than from now, so no paid time is
  // lost.
  if (cur.step() && cur.text(1) == plan_code) {
    // Buying the same card again extends it by one period from its current end.
    const std::string id = cur.text(0);
    const std::int64_t end = cur.int64(2);
    conn.run("UPDATE subscriptions SET current_period_end = ? WHERE id = ?", period_end(cycle, end), id);
  } else {
    // A different card replaces the current one from now on.
    conn.run("UPDATE subscriptions SET status = 'ended' WHERE user_id = ? AND status = 'active'", user_id);
    conn.run("INSERT INTO subscriptions(id, user_id, plan_code, cycle, refundable_amount, current_period_start, "
             "current_period_end, status) VALUES (?, ?, ?, ?, '0.00', ?, ?, 'active')",
             new_id(), user_id, plan_code, cycle, now_ms, period_end(cycle, now_ms));
  }
  // The grant is added to the subscription balance in both branches.
  conn.run("UPDATE billing_accounts SET subscription_micros = subscription_micros + ?, updated_at = ? "
           "WHERE user_id = ?",
           grant_micros, now_ms, user_id);
}

void credit_recharge(Connection& conn, const std::string& user_id, const std::string& order_id,
                     std::int64_t grant_micros, std::int64_t now_ms) {
  // First paid recharge: no other recharge of this user was ever paid and no such gift exists.
  const bool first =
      conn.scalar("SELECT COUNT(*) FROM payment_orders WHERE user_id = ? AND order_type = 'credit_pack' "
                  "AND paid_at IS NOT NULL AND id <> ?",
                  user_id, order_id) == 0 &&
      conn.scalar("SELECT COUNT(*) FROM gift_entries WHERE user_id = ? AND source = 'first_recharge'", user_id) == 0;
  conn.run("UPDATE billing_accounts SET recharge_micros = recharge_micros + ?, updated_at = ? WHERE user_id = ?",
           grant_micros, now_ms, user_id);
  if (first) {
    // The gift of kFirstRechargeGiftMicros (one yuan) has no expiry and starts fully unused.
    conn.run("INSERT INTO gift_entries(id, user_id, source, remark, amount_micros, granted_micros, used_micros, "
             "expires_at, created_at) VALUES (?, ?, 'first_recharge', '首次充值', ?, ?, 0, NULL, ?)",
             new_id(), user_id, kFirstRechargeGiftMicros, kFirstRechargeGiftMicros, now_ms);
  }
}

}  // namespace

std::int64_t parse_recharge_amount(const json& amount) {
  std::string text;
  if (amount.is_string()) {
    text = amount.get<std::string>();
  } else if (amount.is_number_unsigned() || amount.is_number_integer()) {
    text = amount.dump();
  } else {
    throw ApiError(400, kAmountTooSmall);
  }
  if (text.empty()) throw ApiError(400, kAmountTooSmall);
  for (char c : text) {
    if (c < '0' || c > '9') throw ApiError(400, "充值金额仅支持整数元");
  }
  // Leading zeros are harmless; more than eight significant digits is past any limit.
  std::size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) throw ApiError(400, kAmountTooSmall);
  // Capping at eight significant digits keeps stoll from overflowing; any value that long is
  // already above kMaxRechargeYuan.
  if (text.size() - first > 8) throw ApiError(400, "单笔充值上限为50000元");
  const std::int64_t yuan = std::stoll(text.substr(first));
  if (yuan < kMinRechargeYuan) throw ApiError(400, kAmountTooSmall);
  if (yuan > kMaxRechargeYuan) throw ApiError(400, "单笔充值上限为50000元");
  // e.g. 50 yuan becomes 50,000,000 micros.
  return yuan * kMicrosPerYuan;
}

void close_expired_orders(Connection& conn, std::int64_t now_ms) {
  // closed_at is the expiry time rather than the sweep time, so it does not depend on when this
  // runs. An order whose expires_at equals now_ms already counts as expired.
  conn.run("UPDATE payment_orders SET status = 'closed', closed_at = expires_at "
           "WHERE status = 'pending' AND expires_at <= ?",
           now_ms);
}

json order_row_json(Statement& st) {
  // Column indices follow kOrderColumns; nullable transaction id and paid time become JSON null.
  return json{{"id", st.text(0)},
              {"out_trade_no", st.text(1)},
              {"order_type", st.text(2)},
              {"channel", st.text(3)},
              {"amount", format_amount(st.int64(4))},
              {"status", st.text(5)},
              {"channel_txn_id", st.is_null(6) ? json(nullptr) : json(st.text(6))},
              {"created_at", iso_utc(st.int64(7))},
              {"paid_at", st.is_null(8) ? json(nullptr) : json(iso_utc(st.int64(8)))}};
}

json order_json(Connection& conn, const std::string& order_id) {
  auto st = conn.query(std::string("SELECT ") + kOrderColumns + " FROM payment_orders WHERE id = ?", order_id);
  if (!st.step()) throw ApiError(404, "订单不存在");
  return order_row_json(st);
}

CreatedOrder create_recharge_order(Connection& conn, const std::string& user_id, const std::string& channel,
                                   std::int64_t amount_micros, const std::string& key, std::int64_t now_ms) {
  // The key is checked before the transaction opens, so a bad key touches nothing.
  require_key(key);
  Transaction tx(conn);
  // Replaying a key returns the stored order id without a token and without rechecking the
  // channel; the return leaves without committing.
  if (auto id = existing_order(conn, user_id, key)) return {*id, std::nullopt};
  require_channel(conn, channel);
  ensure_billing_account(conn, user_id, now_ms);
  // A recharge grants exactly what is paid.
  auto out = insert_order(conn, user_id, "RC", "credit_pack", std::nullopt, channel, amount_micros, amount_micros,
                          key, now_ms);
  tx.commit();
  return out;
}

CreatedOrder create_subscription_order(Connection& conn, const std::string& user_id, const std::string& plan_code,
                                       const std::string& channel, const std::string& key, std::int64_t now_ms) {
  require_key(key);
  Transaction tx(conn);
  if (auto id = existing_order(conn, user_id, key)) return {*id, std::nullopt};
  auto plan = conn.query("SELECT price_amount, grant_amount FROM subscription_plans WHERE code = ? AND is_active = 1",
                         plan_code);
  if (!plan.step()) throw ApiError(400, "该订阅套餐不存在或已下架");
  // Plan amounts are stored as decimal text and parsed here into micros.
  const auto price = parse_amount_micros(plan.text(0));
  const auto grant = parse_amount_micros(plan.text(1));
  // The price must parse and be positive, while a grant of zero is accepted.
  if (!price || *price <= 0 || !grant) throw ApiError(400, "该订阅套餐暂不可购买");
  require_channel(conn, channel);
  ensure_billing_account(conn, user_id, now_ms);
  auto out = insert_order(conn, user_id, "SB", "subscription", plan_code, channel, *price, *grant, key, now_ms);
  tx.commit();
  return out;
}

void cancel_order(Connection& conn, const std::string& user_id, const std::string& order_id, std::int64_t now_ms) {
  Transaction tx(conn);
  // The ownership check comes first, so another user's order gives 404 rather than being closed.
  if (conn.scalar("SELECT COUNT(*) FROM payment_orders WHERE id = ? AND user_id = ?", order_id, user_id) == 0) {
    throw ApiError(404, "订单不存在");
  }
  // Sweeping first means an already expired order keeps closed_at at its expiry instead of being
  // stamped with now_ms.
  close_expired_orders(conn, now_ms);
  conn.run("UPDATE payment_orders SET status = 'closed', closed_at = ? WHERE id = ? AND status = 'pending'", now_ms,
           order_id);
  tx.commit();
}

std::optional<PayableOrder> find_order_by_token(Connection& conn, const std::string& token, std::int64_t now_ms) {
  // Tokens outside 1–128 characters are treated as not found before any write or hash.
  if (token.empty() || token.size() > 128) return std::nullopt;
  // This write runs in the caller's transaction when pay_order or decline_order calls it.
  close_expired_orders(conn, now_ms);
  auto st = conn.query(
      "SELECT id, user_id, order_type, channel, status, amount_micros FROM payment_orders WHERE pay_token_hash = ?",
      sha256_hex(token));
  if (!st.step()) return std::nullopt;
  return PayableOrder{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.int64(5)};
}

PayOutcome pay_order(Connection& conn, const std::string& token, std::int64_t now_ms) {
  Transaction tx(conn);
  auto order = find_order_by_token(conn, token, now_ms);
  if (!order) return PayOutcome::NotFound;
  if (order->status != "pending") {
    tx.commit();  // keeps the expiry just applied
    return order->status == "closed" ? PayOutcome::Closed : PayOutcome::AlreadyPaid;
  }
  std::string plan_code;
  std::int64_t grant = 0;
  {
    // Recharge orders have no plan_code, so it reads as an empty string.
    auto st = conn.query("SELECT COALESCE(plan_code, ''), grant_micros FROM payment_orders WHERE id = ?",
                         order->order_id);
    // The row exists because find_order_by_token just read it by id within the same transaction.
    st.step();
    plan_code = st.text(0);
    grant = st.int64(1);
  }
  // The channel transaction id is a channel-dependent four-character prefix plus 24 random digits.
  const std::string txn = (order->channel == "alipay" ? "2026" : "4200") + random_digits(24);
  // Marking the order paid before crediting is what lets credit_recharge exclude this order from
  // its first-recharge count.
  conn.run("UPDATE payment_orders SET status = 'paid', paid_at = ?, channel_txn_id = ? WHERE id = ?", now_ms, txn,
           order->order_id);
  // Ensures the billing_accounts row exists, so the balance UPDATE in either credit path has a row
  // to change.
  ensure_billing_account(conn, order->user_id, now_ms);
  // Any order type other than "subscription" is credited as a recharge.
  if (order->order_type == "subscription") {
    credit_subscription(conn, order->user_id, plan_code, grant, now_ms);
  } else {
    credit_recharge(conn, order->user_id, order->order_id, grant, now_ms);
  }
  tx.commit();
  return PayOutcome::Paid;
}

PayOutcome decline_order(Connection& conn, const std::string& token, std::int64_t now_ms) {
  Transaction tx(conn);
  auto order = find_order_by_token(conn, token, now_ms);
  if (!order) return PayOutcome::NotFound;
  if (order->status != "pending") {
    // Commits even on this path so the expiry applied by the lookup is kept.
    tx.commit();
    return order->status == "closed" ? PayOutcome::Closed : PayOutcome::AlreadyPaid;
  }
  // The status was read as pending inside this transaction, so the update needs no status guard.
  conn.run("UPDATE payment_orders SET status = 'closed', closed_at = ? WHERE id = ?", now_ms, order->order_id);
  tx.commit();
  return PayOutcome::Declined;
}

}  // namespace orvane
