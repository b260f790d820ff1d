/*
 * Fills the demo users' payment history once, after the base demo data exists: recharge and
 * subscription orders in several statuses, refund requests in several states, and gift credits. A
 * Seeder carries the connection and a fixed now. Its order, refund and gift helpers write rows,
 * building order, transaction and refund numbers from Shanghai time and a running serial, and
 * refund hands its request to insert_refund_request. Per-user functions run for the administrator,
 * operator, reader and newcomer inside one transaction that ends with the billing_records_seeded
 * marker. Balances are set only on accounts that are still all zero.
 */
#include "seed/billing_records_demo.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "billing/account.h"
#include "billing/money.h"
#include "billing/refunds.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"

namespace orvane {

namespace {

constexpr std::int64_t kMinuteMs = 60LL * 1000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kYuan = kMicrosPerYuan;

std::optional<std::string> user_by_phone(Connection& conn, const char* phone) {
  auto st = conn.query("SELECT id FROM users WHERE phone = ?", std::string(phone));
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// Holds one fixed now for every row and a serial shared by trade_no and refund_no, each of which
// increments it. txn_id reads the serial without incrementing, so a paid order's transaction id
// uses the serial its own trade number just took.
struct Seeder {
  Connection& conn;
  std::int64_t now;
  int serial = 0;

  // Order numbers carry the Beijing time of the order, as the payment pages print it.
  std::string trade_no(const char* prefix, std::int64_t at) {
    // If the serial is 0 before the call, the suffix is 318001. Seconds come from the millisecond
    // time modulo 60.
    ShanghaiTime t = shanghai_time_of(at);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%04d%02d%02d%02d%02d%02d%06d", prefix, t.year, t.month, t.day, t.hour,
                  t.minute, static_cast<int>((at / 1000) % 60), 318000 + ++serial);
    return buf;
  }

  // Alipay ids embed the Shanghai date and 428100000 + 37 × serial, so serial 2 gives …428100074;
  // other channels use the second layout.
  std::string txn_id(const std::string& channel, std::int64_t at) {
    ShanghaiTime t = shanghai_time_of(at);
    char buf[64];
    if (channel == "alipay") {
      std::snprintf(buf, sizeof buf, "%04d%02d%02d22001%09d", t.year, t.month, t.day, 428100000 + serial * 37);
    } else {
      std::snprintf(buf, sizeof buf, "42000%05d%04d%02d%02d%06d", 2318 + serial, t.year, t.month, t.day,
                    509000 + serial * 53);
    }
    return buf;
  }

  struct Order {
    std::string id;
    std::string out_trade_no;
  };

  // The grant always equals the amount. Any status other than closed or pending counts as paid, so
  // refunding, refunded and partially_refunded orders get paid_at 47 s after creation and a
  // transaction id. Closed and pending orders get closed_at at the 15-minute expiry instead.
  Order order(const std::string& user_id, const char* type, const char* channel, std::int64_t micros,
              const char* status, std::int64_t created_at, std::int64_t refunded_micros = 0,
              const char* plan_code = nullptr) {
    const bool subscription = std::string(type) == "subscription";
    Order o{new_id(), trade_no(subscription ? "SB" : "RC", created_at)};
    const bool was_paid = std::string(status) != "closed" && std::string(status) != "pending";
    std::optional<std::int64_t> paid_at;
    std::optional<std::string> txn;
    std::optional<std::int64_t> closed_at;
    if (was_paid) {
      paid_at = created_at + 47 * 1000;
      txn = txn_id(channel, *paid_at);
    } else {
      closed_at = created_at + 15 * kMinuteMs;
    }
    conn.run(
        "INSERT INTO payment_orders(id, user_id, out_trade_no, order_type, plan_code, channel, amount_micros, "
        "grant_micros, status, refunded_micros, channel_txn_id, idempotency_key, created_at, expires_at, paid_at, "
        "closed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        o.id, user_id, o.out_trade_no, std::string(type),
        plan_code ? std::optional<std::string>(plan_code) : std::nullopt, std::string(channel), micros, micros,
        std::string(status), refunded_micros, txn, "seed-" + new_id(), created_at, created_at + 15 * kMinuteMs,
        paid_at, closed_at);
    return o;
  }

  // The granted amount equals the amount. A null remark is stored as NULL, and no expiry leaves
  // expires_at empty.
  void gift(const std::string& user_id, const char* source, const char* remark, std::int64_t micros,
            std::int64_t used, std::int64_t created_at, std::optional<std::int64_t> expires_at = std::nullopt) {
    conn.run(
        "INSERT INTO gift_entries(id, user_id, source, remark, amount_micros, granted_micros, used_micros, "
        "expires_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        new_id(), user_id, std::string(source), remark ? std::optional<std::string>(remark) : std::nullopt, micros,
        micros, used, expires_at, created_at);
  }

  std::string refund_no(std::int64_t at) {
    ShanghaiTime t = shanghai_time_of(at);
    char buf[48];
    std::snprintf(buf, sizeof buf, "RF%04d%02d%02d%02d%02d%06d", t.year, t.month, t.day, t.hour, t.minute,
                  731000 + ++serial);
    return buf;
  }

  // The request covers its whole amount against the one order. Any status but pending is decided 5
  // h after the request. Succeeded, failed and processing get a channel refund number, and only
  // succeeded is completed 26 h after, so a rejected request has a decision time but neither of
  // the others.
  void refund(const std::string& user_id, const char* kind, const Order& o, std::int64_t micros, const char* status,
              const char* reason, std::int64_t requested_at) {
    NewRefundRequest r;
    r.user_id = user_id;
    r.kind = kind;
    r.order_no = o.out_trade_no;
    r.amount_micros = micros;
    r.reason = reason;
    r.idempotency_key = "seed-" + new_id();
    r.orders = {{o.id, micros}};
    r.status = status;
    const std::string s = status;
    if (s != "pending") r.decided_at = requested_at + 5 * kHourMs;
    if (s == "succeeded" || s == "failed" || s == "processing") r.channel_refund_no = refund_no(requested_at);
    if (s == "succeeded") r.completed_at = requested_at + 26 * kHourMs;
    insert_refund_request(conn, r, requested_at);
  }

  // The balances come from the account seed; a service without it still needs figures
  // that match the paid orders seeded here.
  void balance_if_untouched(const std::string& user_id, std::int64_t recharge, std::int64_t consumed) {
    // Ensures the row exists, then writes only if all three balances are still zero, so values the
    // account seed already wrote are kept. The account seed's upsert replaces these if it runs
    // later. subscription_micros is never changed here.
    ensure_billing_account(conn, user_id, now);
    conn.run(
        "UPDATE billing_accounts SET recharge_micros = ?, consumed_micros = ?, updated_at = ? WHERE user_id = ? "
        "AND recharge_micros = 0 AND subscription_micros = 0 AND consumed_micros = 0",
        recharge, consumed, now, user_id);
  }

  // Negative days give a future time: ago(-60) is 60 days ahead, which is used below as an expiry.
  std::int64_t ago(int days, int hours = 0) const { return now - days * kDayMs - hours * kHourMs; }
};

void seed_admin(Seeder& s, const std::string& u) {
  s.balance_if_untouched(u, 1286'500'000, 3412'800'000);
  struct Def {
    const char* type;
    const char* channel;
    int yuan;
    const char* status;
    int days;
    int hours;
  };
  // With the refunded and refund-bearing orders below: 22 inside the last 30 days
  // (more than a page of 20), the rest before.
  const std::vector<Def> plain = {
      {"credit_pack", "alipay", 300, "paid", 0, 2},     {"credit_pack", "wechat_pay", 50, "closed", 1, 4},
      {"credit_pack", "wechat_pay", 100, "paid", 1, 9}, {"credit_pack", "alipay", 20, "paid", 3, 1},
      {"credit_pack", "alipay", 10, "closed", 4, 6},    {"credit_pack", "wechat_pay", 300, "paid", 5, 3},
      {"credit_pack", "alipay", 100, "paid", 7, 11},    {"subscription", "alipay", 49, "closed", 8, 2},
      {"credit_pack", "wechat_pay", 50, "paid", 9, 5},  {"credit_pack", "alipay", 200, "paid", 11, 7},
      {"credit_pack", "wechat_pay", 20, "paid", 13, 2}, {"credit_pack", "alipay", 88, "paid", 15, 8},
      {"credit_pack", "alipay", 10, "closed", 17, 1},   {"credit_pack", "wechat_pay", 100, "paid", 19, 4},
      {"credit_pack", "alipay", 50, "paid", 21, 6},     {"credit_pack", "wechat_pay", 300, "paid", 23, 9},
      {"credit_pack", "alipay", 20, "paid", 25, 3},     {"credit_pack", "wechat_pay", 10, "paid", 27, 10},
      {"credit_pack", "alipay", 100, "paid", 35, 2},    {"credit_pack", "wechat_pay", 50, "closed", 41, 5},
      {"credit_pack", "alipay", 300, "paid", 52, 7},    {"credit_pack", "wechat_pay", 100, "paid", 66, 1},
  };
  // Only subscription rows get a plan code, week_standard, and none of these rows carries a
  // refunded amount.
  for (const auto& d : plain) {
    s.order(u, d.type, d.channel, d.yuan * kYuan, d.status, s.ago(d.days, d.hours), 0,
            std::string(d.type) == "subscription" ? "week_standard" : nullptr);
  }
  // Orders behind the refund applications, one application in each state.
  auto held = s.order(u, "credit_pack", "wechat_pay", 100 * kYuan, "refunding", s.ago(6, 3));
  // The refunding order's pending request is the only undecided one.
  s.refund(u, "recharge", held, 100 * kYuan, "pending", "项目预算调整，申请退回部分充值", s.ago(2, 5));
  auto full = s.order(u, "credit_pack", "alipay", 50 * kYuan, "refunded", s.ago(16, 2), 50 * kYuan);
  s.refund(u, "recharge", full, 50 * kYuan, "succeeded", "误充值", s.ago(14, 1));
  // Refunding 80 of 200 yuan leaves the order partially_refunded with 80 yuan in refunded_micros.
  auto part = s.order(u, "credit_pack", "wechat_pay", 200 * kYuan, "partially_refunded", s.ago(29, 6), 80 * kYuan);
  s.refund(u, "recharge", part, 80 * kYuan, "succeeded", "申请充值退款", s.ago(24, 3));
  // A failed refund leaves its order paid with nothing refunded.
  auto failed = s.order(u, "credit_pack", "alipay", 30 * kYuan, "paid", s.ago(12, 2));
  s.refund(u, "recharge", failed, 30 * kYuan, "failed", "申请充值退款", s.ago(10, 4));
  // A rejected subscription refund leaves the week order paid.
  auto week = s.order(u, "subscription", "wechat_pay", 49 * kYuan, "paid", s.ago(45, 3), 0, "week_standard");
  s.refund(u, "subscription", week, 49 * kYuan, "rejected", "周卡买错了", s.ago(44, 2));
  auto month = s.order(u, "subscription", "alipay", 169 * kYuan, "refunded", s.ago(75, 8), 169 * kYuan,
                       "month_standard");
  s.refund(u, "subscription", month, 169 * kYuan, "succeeded", "申请订阅退款", s.ago(75, 2));

  s.gift(u, "signup", "新用户注册", 5 * kYuan, 5 * kYuan, s.ago(88));
  // Partly used: 400,000 of the 1,000,000 granted.
  s.gift(u, "first_recharge", "首次充值", 1 * kYuan, 400'000, s.ago(27, 2));
  s.gift(u, "monthly", "每月赠送", 5 * kYuan, 0, s.ago(15, 1));
  // Expired 3 days ago, with 2 yuan used.
  s.gift(u, "campaign", "双十二活动赠送", 10 * kYuan, 2 * kYuan, s.ago(20), s.ago(3));
  s.gift(u, "compensation", "服务异常补偿", 3 * kYuan, 1'200'000, s.ago(9, 5));
  // No remark, and an expiry 60 days ahead.
  s.gift(u, "admin", nullptr, 8 * kYuan, 0, s.ago(3, 6), s.ago(-60));
  s.gift(u, "monthly", "每月赠送", 5 * kYuan, 5 * kYuan, s.ago(45, 1));
}

void seed_operator(Seeder& s, const std::string& u) {
  // The operator gets three plain orders, one order whose refund was rejected, and two gifts.
  s.balance_if_untouched(u, 286'500'000, 52'300'000);
  s.order(u, "credit_pack", "alipay", 100 * kYuan, "paid", s.ago(5, 2));
  s.order(u, "credit_pack", "wechat_pay", 20 * kYuan, "closed", s.ago(8, 6));
  s.order(u, "credit_pack", "wechat_pay", 200 * kYuan, "paid", s.ago(12, 1));
  auto first = s.order(u, "credit_pack", "alipay", 50 * kYuan, "paid", s.ago(38, 4));
  s.refund(u, "recharge", first, 50 * kYuan, "rejected", "想先退回试试", s.ago(36, 2));
  s.gift(u, "signup", "新用户注册", 5 * kYuan, 5 * kYuan, s.ago(60));
  s.gift(u, "first_recharge", "首次充值", 1 * kYuan, 0, s.ago(38, 4));
}

void seed_reader(Seeder& s, const std::string& u) {
  s.balance_if_untouched(u, 12'300'000, 7'700'000);
  s.order(u, "credit_pack", "alipay", 20 * kYuan, "paid", s.ago(6, 3));
  s.gift(u, "signup", "新用户注册", 5 * kYuan, 5 * kYuan, s.ago(40));
}

}  // namespace

void seed_billing_records_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'billing_records_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  // now is read once, before the transaction, so every row of the run shares one reference time.
  Seeder s{*conn, app.now_ms()};
  Transaction tx(*conn);
  // Each user that is not found is skipped.
  if (auto u = user_by_phone(*conn, "13800000001")) seed_admin(s, *u);
  if (auto u = user_by_phone(*conn, "13800000002")) seed_operator(s, *u);
  if (auto u = user_by_phone(*conn, "13800000004")) seed_reader(s, *u);
  // The newcomer has only what signing up gave; the finance user has nothing at all.
  if (auto u = user_by_phone(*conn, "13800000005")) {
    // The account is ensured here because this user gets no orders and so no balance_if_untouched
    // call.
    ensure_billing_account(*conn, *u, s.now);
    s.gift(*u, "signup", "新用户注册", 5 * kYuan, 0, s.ago(1, 2));
  }
  // The marker is written in the same transaction as every row above, just before commit.
  conn->run("INSERT INTO service_meta(key, value) VALUES ('billing_records_seeded', ?)", std::to_string(s.now));
  tx.commit();
}

}  // namespace orvane
