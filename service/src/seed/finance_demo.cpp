/*
 * Creates fifteen paying customers with signup and campaign gifts, recharge and subscription
 * orders, 90 days of usage, and refund applications in each state. It then writes channel
 * settlements that match the paid orders day by day except for one WeChat Pay day, and runs the
 * reconciliation over them. seed_finance_demo returns at once if the 'finance_seeded' marker
 * exists; otherwise it does all its writes in one transaction on a pooled connection and commits
 * after writing the marker. Figures come from wobble rather than a random source, while ids,
 * channel transaction numbers and idempotency keys are random. Amounts are in micros, and kYuan
 * micros make one yuan.
 */
#include "seed/finance_demo.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "billing/money.h"
#include "billing/refunds.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "finance/finance.h"

namespace orvane {

namespace {

// kNicknames is indexed by c - 1 for customers c = 1..kCustomers.
constexpr int kCustomers = 15;
const char* kNicknames[kCustomers] = {"周一鸣", "陈可欣", "王思远", "李沐晴", "赵启航", "孙雨桐", "钱多多", "吴昊天",
                                      "郑晓婷", "冯子墨", "朱莉莉", "胡一帆", "高远山", "林小满", "何嘉树"};
// Recharge amounts in yuan, chosen by (c + j) % 6.
const std::int64_t kRechargeYuan[] = {50, 100, 200, 500, 80, 300};
constexpr std::int64_t kYuan = kMicrosPerYuan;

// The parts of an inserted payment order that the caller needs in order to total it and refund it;
// paid_at stays 0 for a closed order.
struct SeededOrder {
  std::string id;
  std::string out_trade_no;
  std::string channel;
  std::int64_t micros = 0;
  std::int64_t paid_at = 0;
};

// A counter shared by every trade_no call, so the six-digit tail grows by one with each call and
// numbers built for the same timestamp still differ.
int order_seq = 0;

// Builds the prefix, then the UTC stamp with the character at index 8 removed, then 900000 plus
// the counter as six digits; the first call's tail is "900001".
std::string trade_no(const char* prefix, std::int64_t at_ms) {
  char tail[12];
  std::snprintf(tail, sizeof tail, "%06d", 900000 + (++order_seq));
  std::string stamp = file_stamp_utc(at_ms);
  stamp.erase(8, 1);
  return prefix + stamp + tail;
}

// "closed" is the only status treated as unpaid: it gets no channel transaction id and no paid_at,
// and is closed when its 15-minute expiry is reached. Any other status counts as paid 40 seconds
// after creation. grant_micros always equals amount_micros, and the prefix is SB for subscriptions
// and RC for everything else.
SeededOrder insert_order(Connection& conn, const std::string& user_id, const char* type, const char* channel,
                         std::int64_t micros, const char* status, std::int64_t created_at,
                         std::optional<const char*> plan = std::nullopt) {
  SeededOrder o;
  o.id = new_id();
  o.out_trade_no = trade_no(std::string(type) == "subscription" ? "SB" : "RC", created_at);
  o.channel = channel;
  o.micros = micros;
  const bool paid = std::string(status) != "closed";
  o.paid_at = paid ? created_at + 40 * kSecondMs : 0;
  conn.run("INSERT INTO payment_orders(id, user_id, out_trade_no, order_type, plan_code, channel, amount_micros, "
           "grant_micros, status, channel_txn_id, idempotency_key, created_at, expires_at, paid_at, closed_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           o.id, user_id, o.out_trade_no, std::string(type),
           plan ? std::optional<std::string>(*plan) : std::nullopt, std::string(channel), micros, micros,
           std::string(status), paid ? std::optional<std::string>("TX" + random_digits(18)) : std::nullopt,
           new_uuid(), created_at, created_at + 15 * kMinuteMs,
           paid ? std::optional<std::int64_t>(o.paid_at) : std::nullopt,
           paid ? std::nullopt : std::optional<std::int64_t>(created_at + 15 * kMinuteMs));
  return o;
}

// A small deterministic spread so the demo days differ without a random seed.
std::int64_t wobble(int a, int b, int range) { return ((a * 37 + b * 17 + a * b * 7) % range + range) % range; }

// For each of the last 90 UTC days, unless wobble(c, d, 5) is 0, writes up to four usage_daily
// rows. An item whose record count comes out 0 is skipped, so image and video rows appear only on
// some days. INSERT OR IGNORE leaves any conflicting row in place.
void seed_usage(Connection& conn, const std::string& user_id, int c, std::int64_t now_ms) {
  for (int d = 0; d < 90; ++d) {
    if (wobble(c, d, 5) == 0) continue;  // a quiet day
    const std::string date = utc_day(now_ms - d * kDayMs);
    struct Item {
      const char* code;
      std::int64_t quantity;
      std::int64_t charged;
      std::int64_t cost;
      std::int64_t records;
    };
    // Tokens range from 8000 to 8000 + 39 × 900 = 43100; for example, c = 1 and d = 1 give wobble
    // 61 % 40 = 21, so 26900 tokens.
    const std::int64_t tokens = 8000 + wobble(c, d, 40) * 900;
    // Per-unit micros: dialogue charges 40 and costs 14 per token, and text charges 25 and costs 9
    // per token on half the tokens. Images charge 200,000 per picture, and video charges 300,000
    // per second at 5 seconds a record. For the 26900-token day above, dialogue charges 1,076,000.
    const Item items[] = {
        {"dialogue", tokens, tokens * 40, tokens * 14, 6 + wobble(c, d, 9)},
        {"text", tokens / 2, tokens * 25, tokens * 9, 2 + wobble(c, d, 5)},
        {"image", wobble(c, d, 6), wobble(c, d, 6) * 200'000, wobble(c, d, 6) * 80'000, wobble(c, d, 6)},
        {"video", wobble(c, d, 4) * 5, wobble(c, d, 4) * 5 * 300'000, wobble(c, d, 4) * 5 * 120'000,
         wobble(c, d, 4)},
    };
    for (const auto& it : items) {
      if (it.records == 0) continue;
      conn.run("INSERT OR IGNORE INTO usage_daily(user_id, stat_date, billing_item, quantity, charged_micros, "
               "cost_micros, record_count) VALUES (?, ?, ?, ?, ?, ?, ?)",
               user_id, date, std::string(it.code), it.quantity, it.charged, it.cost, it.records);
    }
  }
}

// The state, reason and yuan for one refund application; the amount actually requested is capped
// at the refunded order's amount.
struct RefundSeed {
  const char* status;
  const char* reason;
  std::int64_t yuan;
};

// Customers 1-4 wait for review (their forms go to the finance user); the rest show
// every later state once.
const RefundSeed kRefunds[] = {
    {"pending", "项目暂停，申请退回未使用的充值余额", 50},
    {"pending", "误操作多充值了一笔", 80},
    {"pending", "团队改用年度合同采购，退回余额", 100},
    {"pending", "账号不再使用", 40},
    {"approved", "公司预算调整", 60},
    {"processing", "重复充值，申请退回", 50},
    {"succeeded", "充值金额超出预算", 100},
    {"rejected", "余额不想要了", 30},
    {"failed", "原支付账户已注销", 50},
};

}  // namespace

void seed_finance_demo(App& app) {
  auto conn = app.db().acquire();
  // Once the marker exists the whole seed is skipped, so calling it again adds nothing.
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'finance_seeded'") > 0) return;
  const std::int64_t now = app.now_ms();
  // Order times are offsets from this UTC midnight, not from now.
  const std::int64_t today = utc_midnight(now);
  Transaction tx(*conn);

  for (int c = 1; c <= kCustomers; ++c) {
    char phone[16];
    // Phones run from 13900000001 to 13900000015: "139" followed by c padded to eight digits.
    std::snprintf(phone, sizeof phone, "139%08d", c);
    const std::string user_id = new_id();
    conn->run("INSERT INTO users(id, phone, nickname, status, is_protected, created_at) "
              "VALUES (?, ?, ?, 'active', 0, ?)",
              user_id, std::string(phone), std::string(kNicknames[c - 1]), now - 100 * kDayMs);
    // The signup gift of 5 yuan is fully used and expired ten days ago; the campaign gift of 10
    // yuan has c % 4 yuan used and expires in 26 days.
    conn->run("INSERT INTO gift_entries(id, user_id, source, remark, amount_micros, granted_micros, used_micros, "
              "expires_at, created_at) VALUES (?, ?, 'signup', '注册赠送', ?, ?, ?, ?, ?)",
              new_id(), user_id, 5 * kYuan, 5 * kYuan, 5 * kYuan, now - 10 * kDayMs, now - 100 * kDayMs);
    // A recent campaign credit, so the window's gifts are not all long expired.
    conn->run("INSERT INTO gift_entries(id, user_id, source, remark, amount_micros, granted_micros, used_micros, "
              "expires_at, created_at) VALUES (?, ?, 'campaign', '双十二活动赠送', ?, ?, ?, ?, ?)",
              new_id(), user_id, 10 * kYuan, 10 * kYuan, (c % 4) * kYuan, now + 26 * kDayMs, now - 4 * kDayMs);

    // Paid recharges over the last 90 days on both channels, newest last.
    std::vector<SeededOrder> recharges;
    // Between 3 and 6 recharges, since c % 4 ranges over 0..3.
    const int count = 3 + c % 4;
    // j counts down, so the j = 0 order is inserted last and becomes recharges.back(), the order
    // the refund uses. That order is 1..6 days old, while the others are 8..87 days old.
    for (int j = count - 1; j >= 0; --j) {
      // The newest order of the first customers is recent, so their open refunds stay in the default window.
      const std::int64_t days_ago = j == 0 ? 1 + c % 6 : 8 + wobble(c, j, 80);
      // Orders fall 2 to 13 hours after midnight; for c = 1 and j = 0 that is 2 days back at
      // 03:00, since wobble(1, 0, 12) = 37 % 12 = 1.
      const std::int64_t at = today - days_ago * kDayMs + (2 + wobble(c, j, 12)) * kHourMs;
      const char* channel = (c + j) % 2 == 0 ? "alipay" : "wechat_pay";
      recharges.push_back(insert_order(*conn, user_id, "credit_pack", channel,
                                       kRechargeYuan[(c + j) % 6] * kYuan, "paid", at));
    }
    // Customers 5, 10 and 15 also bought the month plan 20 + c days ago: 5 and 15 paid through
    // Alipay, 10 through WeChat Pay. These orders are not in recharges, so they do not count
    // toward paid_total.
    if (c % 5 == 0) {
      insert_order(*conn, user_id, "subscription", c % 2 ? "alipay" : "wechat_pay", 169 * kYuan, "paid",
                   today - (20 + c) * kDayMs + 9 * kHourMs, "month_standard");
    }
    if (c % 3 == 0) {
      // Customers 3, 6, 9, 12 and 15 each have a closed, unpaid order from three days ago, outside
      // recharges.
      insert_order(*conn, user_id, "credit_pack", "alipay", 100 * kYuan, "closed", today - 3 * kDayMs + 11 * kHourMs);
    }
    std::int64_t paid_total = 0;
    for (const auto& o : recharges) paid_total += o.micros;
    // Most of what they paid is still unspent; what was spent is their charged usage.
    std::int64_t balance = paid_total / 2 / kYuan * kYuan;
    seed_usage(*conn, user_id, c, now);
    // Read back from usage_daily, so consumed matches the rows actually stored.
    const std::int64_t consumed =
        conn->scalar("SELECT COALESCE(SUM(charged_micros), 0) FROM usage_daily WHERE user_id = ?", user_id);

    // Only customers 1..9 get a refund application, one per entry of kRefunds.
    if (c <= static_cast<int>(std::size(kRefunds))) {
      const RefundSeed& r = kRefunds[c - 1];
      const SeededOrder& order = recharges.back();
      // For example, customer 3 asks for 100 yuan; if the newest order was 50 yuan, the request is
      // for 50 yuan.
      const std::int64_t amount = std::min(r.yuan * kYuan, order.micros);
      const std::string status = r.status;
      // Requested (c + 1) × 7 hours before now: 14 hours for customer 1 and 70 hours for customer
      // 9.
      const std::int64_t requested = now - (c + 1) * 7 * kHourMs;
      NewRefundRequest req;
      req.user_id = user_id;
      req.kind = "recharge";
      req.order_no = order.out_trade_no;
      req.amount_micros = amount;
      req.reason = r.reason;
      req.idempotency_key = new_uuid();
      req.orders = {{order.id, amount}};
      req.status = status;
      // Every state except pending is decided 3 hours after the request. Only approved, processing
      // and succeeded get a channel refund number, and only succeeded and failed get a completion
      // 4 hours after the request.
      if (status != "pending") req.decided_at = requested + 3 * kHourMs;
      if (status == "approved" || status == "processing" || status == "succeeded") {
        req.channel_refund_no = trade_no("RF", requested + 3 * kHourMs);
      }
      if (status == "succeeded" || status == "failed") req.completed_at = requested + 4 * kHourMs;
      // Keeps the recharge balance at least 20 yuan above the requested amount.
      balance = std::max(balance, amount + 20 * kYuan);
      insert_refund_request(*conn, req, requested);
      // Approved and processing mark the order as refunding. Succeeded records the refunded
      // amount, which is full or partial depending on whether it reaches the order amount.
      // Pending, rejected and failed leave the order paid.
      if (status == "approved" || status == "processing") {
        conn->run("UPDATE payment_orders SET status = 'refunding' WHERE id = ?", order.id);
      } else if (status == "succeeded") {
        conn->run("UPDATE payment_orders SET refunded_micros = ?, status = CASE WHEN ? >= amount_micros "
                  "THEN 'refunded' ELSE 'partially_refunded' END WHERE id = ?",
                  amount, amount, order.id);
      }
    }
    // The subscription refund of the demo: a customer who cancelled within the first day.
    if (c == 10) {
      // Customer 10 bought the week plan six days ago, applied for a refund one hour later, was
      // decided at two hours and refunded in full at three hours.
      const std::int64_t at = today - 6 * kDayMs + 10 * kHourMs;
      SeededOrder sub =
          insert_order(*conn, user_id, "subscription", "wechat_pay", 49 * kYuan, "paid", at, "week_standard");
      NewRefundRequest req;
      req.user_id = user_id;
      req.kind = "subscription";
      req.order_no = sub.out_trade_no;
      req.amount_micros = sub.micros;
      req.reason = "订阅后发现功能与需求不符";
      req.idempotency_key = new_uuid();
      req.orders = {{sub.id, sub.micros}};
      req.status = "succeeded";
      req.decided_at = at + 2 * kHourMs;
      req.completed_at = at + 3 * kHourMs;
      req.channel_refund_no = trade_no("RF", at + 2 * kHourMs);
      insert_refund_request(*conn, req, at + kHourMs);
      conn->run("UPDATE payment_orders SET refunded_micros = amount_micros, status = 'refunded' WHERE id = ?", sub.id);
    }
    // The whole balance is booked as recharge money, subscription money is zero, and consumed
    // equals the customer's stored usage charges.
    conn->run("INSERT INTO billing_accounts(user_id, recharge_micros, subscription_micros, consumed_micros, "
              "updated_at) VALUES (?, ?, 0, ?, ?)",
              user_id, balance, consumed, now);
  }

  // The channels settled every past day exactly, except one recent WeChat Pay day that
  // came in short by ¥12.30.
  std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::int64_t>> paid;
  {
    // Sums paid orders per channel and UTC day of paid_at, including refunding and refunded ones,
    // for days before today only; closed orders have no paid_at and drop out.
    auto st = conn->query(
        "SELECT channel, strftime('%Y-%m-%d', paid_at / 1000, 'unixepoch'), SUM(amount_micros), COUNT(*) "
        "FROM payment_orders WHERE paid_at IS NOT NULL AND status IN ('paid', 'refunding', 'partially_refunded', "
        "'refunded') AND paid_at < ? GROUP BY 1, 2",
        today);
    while (st.step()) paid[{st.text(0), st.text(1)}] = {st.int64(2), st.int64(3)};
  }
  std::optional<std::pair<std::string, std::string>> short_day;
  // The map is ordered by channel and then date, so the loop below keeps the latest WeChat Pay day
  // before this date whose total exceeds 13 yuan, which leaves a positive settlement after the
  // shortfall.
  const std::string before = utc_day(last_daily_slot(now) - kDayMs);
  for (const auto& [key, figures] : paid) {
    if (key.first == "wechat_pay" && key.second < before && figures.first > 13 * kYuan) short_day = key;
  }
  for (const auto& [key, figures] : paid) {
    // Only the chosen day is reduced; every other day settles its exact sum and count, and if no
    // day qualified, all of them match.
    const std::int64_t shortfall = short_day && key == *short_day ? 12'300'000 : 0;
    conn->run("INSERT INTO channel_settlements(channel, stat_date, amount_micros, order_count) VALUES (?, ?, ?, ?)",
              key.first, key.second, figures.first - shortfall, figures.second);
  }
  // The last daily run, which found that day and paused billing.
  run_reconciliation(*conn, last_daily_slot(now), std::nullopt);

  // The marker is written inside the transaction, so a failed run leaves no marker behind.
  conn->run("INSERT INTO service_meta(key, value) VALUES ('finance_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
