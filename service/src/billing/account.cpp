/*
 * Computes a user's balances and what may be refunded, from billing_accounts, payment_orders,
 * gift_entries and refund_requests. A refund counts as open while its status is pending, approved
 * or processing. Open refunds are subtracted so money they already hold is not offered again: per
 * order through their order lines, and from the recharge balance through their amounts.
 * account_figures sums the balances and reuses refundable_recharge_orders for its refundable
 * figure.
 */
#include "billing/account.h"

#include <algorithm>

#include "billing/money.h"
#include "core/db.h"

namespace orvane {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// Recharge orders paid more than 365 days ago are no longer offered. A subscription can be
// refunded for one day after its period starts.
constexpr std::int64_t kRefundWindowMs = 365 * kDayMs;
constexpr std::int64_t kSubscriptionRefundWindowMs = kDayMs;
constexpr const char* kOpenRefund = "('pending', 'approved', 'processing')";

bool has_open_refund(Connection& conn, const std::string& user_id) {
  return conn.scalar(std::string("SELECT COUNT(*) FROM refund_requests WHERE user_id = ? AND status IN ") +
                         kOpenRefund,
                     user_id) > 0;
}

}  // namespace

void ensure_billing_account(Connection& conn, const std::string& user_id, std::int64_t now_ms) {
  // OR IGNORE makes repeat calls harmless: an existing row keeps its balances.
  conn.run("INSERT OR IGNORE INTO billing_accounts(user_id, updated_at) VALUES (?, ?)", user_id, now_ms);
}

std::vector<RefundableOrder> refundable_recharge_orders(Connection& conn, const std::string& user_id,
                                                        std::int64_t now_ms) {
  std::int64_t recharge = conn.scalar("SELECT recharge_micros FROM billing_accounts WHERE user_id = ?", user_id);
  // What open refunds already hold of each order is not offered again.
  auto st = conn.query(
      std::string("SELECT o.id, o.out_trade_no, o.amount_micros - o.refunded_micros - COALESCE(("
                  "  SELECT SUM(ro.amount_micros) FROM refund_request_orders ro "
                  "  JOIN refund_requests r ON r.id = ro.refund_id "
                  "  WHERE ro.order_id = o.id AND r.status IN ") +
          kOpenRefund +
          "), 0) FROM payment_orders o WHERE o.user_id = ? AND o.order_type = 'credit_pack' "
          "AND o.status IN ('paid', 'partially_refunded', 'refunding') AND o.paid_at >= ? "
          "ORDER BY o.paid_at DESC, o.id DESC",
      user_id, now_ms - kRefundWindowMs);
  // Open refunds also hold their part of the unspent balance.
  std::int64_t held = conn.scalar(
      std::string("SELECT COALESCE(SUM(amount_micros), 0) FROM refund_requests WHERE user_id = ? AND "
                  "kind = 'recharge' AND status IN ") + kOpenRefund,
      user_id);
  // The amount to hand out is the recharge balance less what open recharge refunds hold, never
  // below 0.
  std::int64_t left = std::max<std::int64_t>(0, recharge - held);
  std::vector<RefundableOrder> out;
  // Fills from the newest order first. With a recharge of 100 and 30 held, 70 is left; orders with
  // 50 and 40 remaining give 50 and then 20, and older orders get nothing.
  while (left > 0 && st.step()) {
    std::int64_t take = std::min(left, st.int64(2));
    // An order that is fully refunded or fully held gives nothing, and the loop moves on to older
    // orders.
    if (take <= 0) continue;
    out.push_back({st.text(0), st.text(1), take});
    left -= take;
  }
  return out;
}

std::int64_t refundable_subscription_micros(Connection& conn, const std::string& user_id, std::int64_t now_ms,
                                            RefundableOrder* order) {
  // Any open refund, of whatever kind, blocks a subscription refund.
  if (has_open_refund(conn, user_id)) return 0;
  // The order must be a paid subscription order for the same plan, paid no later than 60 seconds
  // after the period began. The latest such order wins.
  auto st = conn.query(
      "SELECT s.current_period_start, p.grant_amount, o.id, o.out_trade_no, o.amount_micros, o.refunded_micros "
      "FROM subscriptions s JOIN subscription_plans p ON p.code = s.plan_code "
      "JOIN payment_orders o ON o.user_id = s.user_id AND o.order_type = 'subscription' "
      "  AND o.plan_code = s.plan_code AND o.status = 'paid' AND o.paid_at <= s.current_period_start + 60000 "
      "WHERE s.user_id = ? AND s.status = 'active' AND s.current_period_end > ? "
      "ORDER BY s.current_period_end DESC, o.paid_at DESC LIMIT 1",
      user_id, now_ms);
  if (!st.step()) return 0;
  if (now_ms - st.int64(0) >= kSubscriptionRefundWindowMs) return 0;
  const auto grant = parse_amount_micros(st.text(1)).value_or(0);
  const std::int64_t balance =
      conn.scalar("SELECT subscription_micros FROM billing_accounts WHERE user_id = ?", user_id);
  // An unparsable grant counts as 0.
  if (balance < grant) return 0;  // some of it was spent
  if (order) *order = {st.text(2), st.text(3), st.int64(4) - st.int64(5)};
  // The refund is what remains of the order's amount after earlier refunds.
  return st.int64(4) - st.int64(5);
}

AccountFigures account_figures(Connection& conn, const std::string& user_id, std::int64_t now_ms) {
  AccountFigures f;
  std::int64_t subscription = 0;
  auto st = conn.query(
      "SELECT recharge_micros, subscription_micros, consumed_micros FROM billing_accounts WHERE user_id = ?",
      user_id);
  // With no account row, all balances stay 0.
  if (st.step()) {
    f.recharge_micros = st.int64(0);
    subscription = st.int64(1);
    f.consumed_micros = st.int64(2);
  }
  // Each unexpired gift adds its remainder, clamped at 0 so an overused entry never subtracts.
  const std::int64_t gifts = conn.scalar(
      "SELECT COALESCE(SUM(MAX(granted_micros - used_micros, 0)), 0) FROM gift_entries "
      "WHERE user_id = ? AND (expires_at IS NULL OR expires_at > ?)",
      user_id, now_ms);
  f.available_micros = f.recharge_micros + subscription + gifts;
  for (const auto& o : refundable_recharge_orders(conn, user_id, now_ms)) f.refundable_micros += o.micros;
  return f;
}

}  // namespace orvane
