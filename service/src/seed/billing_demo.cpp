/*
 * Gives the demo users billing accounts and daily model usage once, after the base demo data
 * exists. Users are found by fixed phone numbers, and any that are missing are skipped. For the
 * administrator it also writes a paid order matching the active subscription and keeps part of its
 * grant as the subscription balance. Then set_account upserts balances, and seed_usage writes 90
 * days of usage for the administrator and operator from a generator seeded per user, so the same
 * salt yields the same figures on every run. All writes and the billing_seeded marker share one
 * transaction.
 */
#include "seed/billing_demo.h"

#include <cstdint>
#include <string>

#include "billing/money.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"

namespace orvane {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr int kUsageDays = 90;

// Returns the id of the first user with this phone, or nullopt when none has it; each caller then
// skips that user.
std::optional<std::string> user_with_phone(Connection& conn, const char* phone) {
  auto st = conn.query("SELECT id FROM users WHERE phone = ?", std::string(phone));
  if (st.step()) return st.text(0);
  return std::nullopt;
}

// Upsert keyed on user_id: an existing row has all three balances and updated_at replaced, not
// added to.
void set_account(Connection& conn, const std::string& user_id, std::int64_t recharge, std::int64_t subscription,
                 std::int64_t consumed, std::int64_t now) {
  conn.run("INSERT INTO billing_accounts(user_id, recharge_micros, subscription_micros, consumed_micros, updated_at) "
           "VALUES (?, ?, ?, ?, ?) ON CONFLICT(user_id) DO UPDATE SET recharge_micros = excluded.recharge_micros, "
           "subscription_micros = excluded.subscription_micros, consumed_micros = excluded.consumed_micros, "
           "updated_at = excluded.updated_at",
           user_id, recharge, subscription, consumed, now);
}

// A small repeatable generator, so every start draws the same demo usage.
struct Draw {
  std::uint64_t state;
  // Takes one linear congruential step, which wraps modulo 2^64 as unsigned arithmetic does, then
  // takes the high bits modulo below, giving 0 to below − 1. below must be at least 1.
  std::int64_t next(std::int64_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((state >> 33) % static_cast<std::uint64_t>(below));
  }
};

void put_usage(Connection& conn, const std::string& user_id, const std::string& day, const char* item,
               std::int64_t quantity, std::int64_t charged, std::int64_t cost, std::int64_t records) {
  // Zero quantities write no row, so days without images or video have no entry for that item.
  if (quantity <= 0) return;
  conn.run("INSERT INTO usage_daily(user_id, stat_date, billing_item, quantity, charged_micros, cost_micros, "
           "record_count) VALUES (?, ?, ?, ?, ?, ?, ?)",
           user_id, day, std::string(item), quantity, charged, cost, records);
}

// Ninety UTC days up to today: busier on weekdays, images most days, video now and then.
void seed_usage(Connection& conn, const std::string& user_id, std::uint64_t salt, int scale, std::int64_t now) {
  Draw d{salt};
  const std::int64_t today = now / kDayMs * kDayMs;
  // Runs oldest day first. Each day takes its draws in a fixed order, but how many it takes
  // varies, since a skipped text or image day takes one draw instead of two. Reordering any draw
  // therefore shifts every later day's figures.
  for (int back = kUsageDays - 1; back >= 0; --back) {
    const std::int64_t day_ms = today - back * kDayMs;
    const std::string day = iso_utc(day_ms).substr(0, 10);
    const bool weekend = ((day_ms / kDayMs) + 4) % 7 >= 5;  // 1970-01-01 was a Thursday
    const std::int64_t busy = weekend ? 1 : 3;
    // Tokens: about 6 micros charged and 3 micros cost each (input and output mixed).
    const std::int64_t dialogue = (8000 + d.next(40000)) * busy * scale;
    const std::int64_t text = (d.next(4) == 0 ? 0 : (5000 + d.next(30000)) * busy * scale);
    // Records per row are tokens / 1500 + 1, so 24,000 dialogue tokens charge 144,000 micros, cost
    // 72,000 and count 17 records.
    put_usage(conn, user_id, day, "dialogue", dialogue, dialogue * 6, dialogue * 3, dialogue / 1500 + 1);
    put_usage(conn, user_id, day, "text", text, text * 6, text * 3, text / 2500 + 1);
    const std::int64_t images = d.next(3) == 0 ? 0 : (1 + d.next(6)) * busy * scale;
    // Images charge 270,000 each plus 200,000 per full three. For example, 7 images charge
    // 1,890,000 + 400,000 = 2,290,000 and cost 1,050,000.
    put_usage(conn, user_id, day, "image", images, images * 270'000 + (images / 3) * 200'000, images * 150'000,
              images);
    // Video appears only on one draw in five, at 5 to 24 seconds times scale. For example, 10
    // seconds charge 13,700,000, cost 8,000,000 and count 3 records.
    const std::int64_t seconds = d.next(5) == 0 ? (5 + d.next(20)) * scale : 0;
    put_usage(conn, user_id, day, "video", seconds, seconds * 1'370'000, seconds * 800'000, seconds / 5 + 1);
  }
}

}  // namespace

void seed_billing_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'billing_seeded'") > 0) return;
  // Without demo_seeded nothing is written, not even billing_seeded.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  auto admin = user_with_phone(*conn, "13800000001");
  auto op = user_with_phone(*conn, "13800000002");
  auto finance = user_with_phone(*conn, "13800000003");
  auto reader = user_with_phone(*conn, "13800000004");
  auto newcomer = user_with_phone(*conn, "13800000005");
  if (admin) {
    // The monthly card seeded with the users was bought through an ordinary paid order;
    // some of its balance has been spent since.
    auto sub = conn->query(
        "SELECT s.plan_code, s.current_period_start, p.price_amount, p.grant_amount FROM subscriptions s "
        "JOIN subscription_plans p ON p.code = s.plan_code WHERE s.user_id = ? AND s.status = 'active' "
        "ORDER BY s.current_period_end DESC LIMIT 1",
        *admin);
    // Stays 0 when the admin has no active subscription.
    std::int64_t subscription_left = 0;
    if (sub.step()) {
      const std::string plan = sub.text(0);
      const std::int64_t start = sub.int64(1);
      const std::int64_t price = parse_amount_micros(sub.text(2)).value_or(0);
      const std::int64_t grant = parse_amount_micros(sub.text(3)).value_or(0);
      // A grant above 72,600,000 micros keeps what is left after that much spending, so
      // 100,000,000 leaves 27,400,000. A smaller grant is kept whole.
      subscription_left = grant > 72'600'000 ? grant - 72'600'000 : grant;
      const ShanghaiTime t = shanghai_time_of(start);
      char no[40];
      std::snprintf(no, sizeof no, "SB%04d%02d%02d%02d%02d%02d%06d", t.year, t.month, t.day, t.hour, t.minute, 0,
                    104729);
      // The order is created a minute before the period start, paid at the start and expires 14
      // minutes after. Its transaction id uses random digits, so unlike the usage it differs
      // between runs.
      conn->run("INSERT INTO payment_orders(id, user_id, out_trade_no, order_type, plan_code, channel, "
                "amount_micros, grant_micros, status, channel_txn_id, idempotency_key, created_at, expires_at, "
                "paid_at) VALUES (?, ?, ?, 'subscription', ?, 'alipay', ?, ?, 'paid', ?, ?, ?, ?, ?)",
                new_id(), *admin, std::string(no), plan, price, grant, "2026" + random_digits(24), new_uuid(),
                start - 60'000, start + 14 * 60'000, start);
    }
    set_account(*conn, *admin, 1'286'500'000, subscription_left, 3'412'800'000, now);
    seed_usage(*conn, *admin, 0x5eed01, 2, now);
  }
  if (op) {
    set_account(*conn, *op, 286'500'000, 0, 512'300'000, now);
    seed_usage(*conn, *op, 0x5eed02, 1, now);
  }
  if (finance) set_account(*conn, *finance, 0, 0, 0, now);
  if (reader) set_account(*conn, *reader, 12'000'000, 0, 3'000'000, now);
  if (newcomer) set_account(*conn, *newcomer, 0, 0, 0, now);
  conn->run("INSERT INTO service_meta(key, value) VALUES ('billing_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
