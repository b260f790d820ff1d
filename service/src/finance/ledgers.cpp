/*
 * Builds the finance pages' platform-wide figures from the ledger tables. Income comes from paid
 * payment orders, refund expense from refund requests the channel completed, cost from
 * usage_daily, and gifts from gift_entries. All sums stay in integer micros and are formatted only
 * in the returned JSON. Each query is bounded by a FinanceWindow: timestamp columns use the
 * half-open [start_ms, end_ms), while the yyyy-MM-dd stat_date text is compared inclusively
 * against first_date and last_date. The order and refund lists each share one WHERE clause between
 * their count and their page query, so the total and the items filter alike.
 */
#include <array>

#include "billing/money.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/time_util.h"
#include "finance/finance.h"
#include "leads/leads.h"

namespace orvane {

namespace {

// An order counts as income once paid, whatever became of it afterwards: refunds are
// booked separately, so the gap between income and net income shows them.
constexpr const char* kPaidOrder =
    "paid_at IS NOT NULL AND status IN ('paid', 'refunding', 'partially_refunded', 'refunded')";

// The channels listed on the overview, in this order. A paid order of any other channel still
// counts in the totals but appears in no channel row.
const std::array<const char*, 2> kChannels = {"alipay", "wechat_pay"};
// The order of this array fixes the indexes of the daily cost array in finance_usage: 0 dialogue,
// 1 text, 2 image, 3 video.
const std::array<const char*, 4> kBillingItems = {"dialogue", "text", "image", "video"};

// image is counted in images, video in seconds, and every other item in tokens.
const char* unit_of(const std::string& item) {
  if (item == "image") return "image";
  if (item == "video") return "second";
  return "token";
}

// Callers pass credit_pack for the income reported as recharge.
std::int64_t paid_income(Connection& conn, const FinanceWindow& w, const char* order_type) {
  return conn.scalar(std::string("SELECT COALESCE(SUM(amount_micros), 0) FROM payment_orders WHERE ") + kPaidOrder +
                         " AND order_type = ? AND paid_at >= ? AND paid_at < ?",
                     std::string(order_type), w.start_ms, w.end_ms);
}

// Money that went back to payers in the window: refunds the channel completed.
std::int64_t refunded(Connection& conn, const FinanceWindow& w, const char* kind) {
  // Selected by completed_at, so a refund requested in one window and finished in the next counts
  // in the later one.
  return conn.scalar(
      "SELECT COALESCE(SUM(amount_micros), 0) FROM refund_requests WHERE status = 'succeeded' AND kind = ? "
      "AND completed_at >= ? AND completed_at < ?",
      std::string(kind), w.start_ms, w.end_ms);
}

// stat_date is yyyy-MM-dd text, which sorts like the dates it holds; last_date is included.
std::int64_t usage_cost(Connection& conn, const FinanceWindow& w) {
  return conn.scalar(
      "SELECT COALESCE(SUM(cost_micros), 0) FROM usage_daily WHERE stat_date >= ? AND stat_date <= ?",
      w.first_date, w.last_date);
}

}  // namespace

// Floors toward negative infinity: -1 ms gives -kDayMs, not 0.
std::int64_t utc_midnight(std::int64_t epoch_ms) {
  std::int64_t day = epoch_ms / kDayMs;
  if (epoch_ms < 0 && epoch_ms % kDayMs != 0) --day;
  return day * kDayMs;
}

std::string utc_day(std::int64_t epoch_ms) { return iso_utc(epoch_ms).substr(0, 10); }

// end_ms is the next UTC midnight, so today is the last whole day: 30 days cover today and the 29
// before. last_date comes from end_ms - 1 because end_ms already belongs to tomorrow.
FinanceWindow finance_window(int days, std::int64_t now_ms) {
  FinanceWindow w;
  w.days = days;
  w.end_ms = utc_midnight(now_ms) + kDayMs;
  w.start_ms = w.end_ms - static_cast<std::int64_t>(days) * kDayMs;
  w.first_date = utc_day(w.start_ms);
  w.last_date = utc_day(w.end_ms - 1);
  return w;
}

// Net income subtracts both kinds of completed refunds, and gross profit also subtracts usage
// cost. Gifts are reported but subtracted from neither, and both figures may be negative when
// refunds or costs exceed income.
json finance_overview(Connection& conn, const FinanceWindow& w) {
  const std::int64_t recharge = paid_income(conn, w, "credit_pack");
  const std::int64_t subscription = paid_income(conn, w, "subscription");
  const std::int64_t total = recharge + subscription;
  const std::int64_t refunds = refunded(conn, w, "recharge") + refunded(conn, w, "subscription");
  const std::int64_t cost = usage_cost(conn, w);
  const std::int64_t gifts = conn.scalar(
      "SELECT COALESCE(SUM(granted_micros), 0) FROM gift_entries WHERE created_at >= ? AND created_at < ?",
      w.start_ms, w.end_ms);
  json channels = json::array();
  for (const char* channel : kChannels) {
    // A CASE without ELSE gives NULL for the other order type, which SUM skips. COALESCE turns an
    // empty sum into 0, and COUNT(*) counts the orders of both types.
    auto st = conn.query(
        std::string("SELECT COALESCE(SUM(CASE WHEN order_type = 'credit_pack' THEN amount_micros END), 0), "
                    "COALESCE(SUM(CASE WHEN order_type = 'subscription' THEN amount_micros END), 0), COUNT(*) "
                    "FROM payment_orders WHERE ") +
            kPaidOrder + " AND channel = ? AND paid_at >= ? AND paid_at < ?",
        std::string(channel), w.start_ms, w.end_ms);
    // An aggregate without GROUP BY always yields one row, so a single step is enough even when
    // the channel has no orders.
    st.step();
    channels.push_back(json{{"channel", channel},
                            {"recharge_amount", format_amount(st.int64(0))},
                            {"subscription_amount", format_amount(st.int64(1))},
                            {"total_amount", format_amount(st.int64(0) + st.int64(1))},
                            {"order_count", st.int64(2)}});
  }
  return json{{"total_income_amount", format_amount(total)},
              {"recharge_income_amount", format_amount(recharge)},
              {"subscription_income_amount", format_amount(subscription)},
              {"net_income_amount", format_amount(total - refunds)},
              {"gross_profit_amount", format_amount(total - refunds - cost)},
              {"gift_amount", format_amount(gifts)},
              {"cost_amount", format_amount(cost)},
              {"channels", channels}};
}

json finance_usage(Connection& conn, const FinanceWindow& w) {
  json items = json::array();
  for (const char* item : kBillingItems) {
    // COUNT(*) counts usage_daily rows and is used only to drop items that have none in the
    // window.
    auto st = conn.query(
        "SELECT COUNT(*), COALESCE(SUM(quantity), 0), COALESCE(SUM(charged_micros), 0), "
        "COALESCE(SUM(cost_micros), 0), COALESCE(SUM(record_count), 0) FROM usage_daily "
        "WHERE billing_item = ? AND stat_date >= ? AND stat_date <= ?",
        std::string(item), w.first_date, w.last_date);
    st.step();
    if (st.int64(0) == 0) continue;  // nothing of this kind was used in the window
    items.push_back(json{{"billing_item", item},
                         {"quantity", st.int64(1)},
                         {"unit", unit_of(item)},
                         {"charged_amount", format_amount(st.int64(2))},
                         {"cost_amount", format_amount(st.int64(3))},
                         {"record_count", st.int64(4)}});
  }
  // Every day of the window, so the trend shows quiet days as zero rather than skipping them.
  json daily = json::array();
  // start_ms is a UTC midnight, so each step lands on the next date and a 30-day window gives 30
  // entries, one query each.
  for (std::int64_t day = w.start_ms; day < w.end_ms; day += kDayMs) {
    const std::string date = utc_day(day);
    std::array<std::int64_t, 4> cost{};
    auto st = conn.query(
        "SELECT billing_item, SUM(cost_micros) FROM usage_daily WHERE stat_date = ? GROUP BY billing_item", date);
    // Rows of billing items not in kBillingItems are ignored, and an item with no row keeps 0.
    while (st.step()) {
      for (std::size_t i = 0; i < kBillingItems.size(); ++i) {
        if (st.text(0) == kBillingItems[i]) cost[i] = st.int64(1);
      }
    }
    daily.push_back(json{{"stat_date", date},
                         {"dialogue_amount", format_amount(cost[0])},
                         {"text_amount", format_amount(cost[1])},
                         {"image_amount", format_amount(cost[2])},
                         {"video_amount", format_amount(cost[3])}});
  }
  const std::int64_t recharge_refunds = refunded(conn, w, "recharge");
  const std::int64_t subscription_refunds = refunded(conn, w, "subscription");
  return json{{"items", items},
              {"daily", daily},
              {"refund_expense_amount", format_amount(recharge_refunds + subscription_refunds)},
              {"recharge_refund_amount", format_amount(recharge_refunds)},
              {"subscription_refund_amount", format_amount(subscription_refunds)}};
}

json finance_orders(Connection& conn, const FinanceWindow& w, const OrderFilter& f, std::int64_t now_ms,
                    std::int64_t offset, std::int64_t limit) {
  // An unpaid order past its expiry reads as closed, as it does to its payer.
  const std::string status_expr =
      "CASE WHEN o.status = 'pending' AND o.expires_at <= ?1 THEN 'closed' ELSE o.status END";
  // A null filter matches everything. The status filter compares against the derived status, so
  // filtering for closed also finds expired pending orders.
  std::string where = " FROM payment_orders o JOIN users u ON u.id = o.user_id WHERE o.created_at >= ?2 AND "
                      "o.created_at < ?3 AND (?4 IS NULL OR " + status_expr +
                      " = ?4) AND (?5 IS NULL OR o.channel = ?5) AND (?6 IS NULL OR u.phone = ?6)";
  const std::int64_t total = conn.scalar("SELECT COUNT(*)" + where, now_ms, w.start_ms, w.end_ms, f.status,
                                         f.channel, f.phone);
  // The refund status shown is that of the newest application drawing on the order.
  auto st = conn.query(
      "SELECT o.id, u.phone, o.out_trade_no, o.order_type, o.channel, o.amount_micros, " + status_expr +
          ", (SELECT r.status FROM refund_request_orders ro JOIN refund_requests r ON r.id = ro.refund_id "
          "   WHERE ro.order_id = o.id ORDER BY r.requested_at DESC, r.id DESC LIMIT 1), o.paid_at, o.created_at" +
          where + " ORDER BY o.created_at DESC, o.id DESC LIMIT ?7 OFFSET ?8",
      now_ms, w.start_ms, w.end_ms, f.status, f.channel, f.phone, limit, offset);
  json items = json::array();
  while (st.step()) {
    // The phone is masked on output; the raw phone is only compared exactly by the filter.
    items.push_back(json{{"id", st.text(0)},
                         {"user_phone_masked", mask_phone(st.text(1))},
                         {"out_trade_no", st.text(2)},
                         {"order_type", st.text(3)},
                         {"channel", st.text(4)},
                         {"amount", format_amount(st.int64(5))},
                         {"status", st.text(6)},
                         {"refund_status", st.is_null(7) ? json(nullptr) : json(st.text(7))},
                         {"paid_at", st.is_null(8) ? json(nullptr) : json(iso_utc(st.int64(8)))},
                         {"created_at", iso_utc(st.int64(9))}});
  }
  return paged(items, total);
}

json finance_refunds(Connection& conn, const FinanceWindow& w, const std::optional<std::string>& status,
                     std::int64_t offset, std::int64_t limit) {
  // The list selects by requested_at, while the refund totals use completed_at, so one refund can
  // fall in different windows on the two pages.
  const std::string where =
      " FROM refund_requests r JOIN users u ON u.id = r.user_id WHERE r.requested_at >= ?1 AND r.requested_at < ?2 "
      "AND (?3 IS NULL OR r.status = ?3)";
  const std::int64_t total = conn.scalar("SELECT COUNT(*)" + where, w.start_ms, w.end_ms, status);
  auto st = conn.query(
      "SELECT r.id, u.phone, r.order_no, r.amount_micros, r.status, r.reason, r.channel_refund_no, r.requested_at, "
      "r.decided_at, r.completed_at, r.approval_id" +
          where + " ORDER BY r.requested_at DESC, r.id DESC LIMIT ?4 OFFSET ?5",
      w.start_ms, w.end_ms, status, limit, offset);
  json items = json::array();
  // Reads whatever row st currently holds, so it is only meaningful inside the loop after a
  // successful step.
  auto opt_time = [&](int col) { return st.is_null(col) ? json(nullptr) : json(iso_utc(st.int64(col))); };
  while (st.step()) {
    items.push_back(json{{"id", st.text(0)},
                         {"user_phone_masked", mask_phone(st.text(1))},
                         {"order_no", st.text(2)},
                         {"amount", format_amount(st.int64(3))},
                         {"status", st.text(4)},
                         {"reason", st.text(5)},
                         {"channel_refund_no", st.is_null(6) ? json(nullptr) : json(st.text(6))},
                         {"requested_at", iso_utc(st.int64(7))},
                         {"decided_at", opt_time(8)},
                         {"completed_at", opt_time(9)},
                         {"approval_id", st.is_null(10) ? json(nullptr) : json(st.text(10))}});
  }
  return paged(items, total);
}

}  // namespace orvane
