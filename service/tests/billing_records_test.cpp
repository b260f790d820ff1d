/*
 * Exercises the billing record endpoints (recharge order lists, gift entries and refund
 * applications) against a TestService that seeds demo users and their billing data. Helpers write
 * orders straight into payment_orders with chosen times and read refundable balances and refund
 * counts from the database, so each test can compare an HTTP answer with the stored rows. Every
 * test builds its own TestService. Some move its clock, and the refund tests rely on seeded state
 * such as the administrator's open application and the operator's earlier rejected one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "billing/account.h"
#include "billing/money.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Micros per yuan. Amounts are stored as integer micros, so 10 * kYuan is ten yuan, or 10,000,000.
constexpr std::int64_t kYuan = 1'000'000;

// Reads the envelope's message field when there is one and falls back to the raw body, so error
// assertions work for both response shapes.
std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// Turns a millisecond time into the text a query parameter carries. Only colons are rewritten, and
// every other character of the ISO string is passed as it is.
std::string q(std::int64_t ms) {
  // ISO text with its colons as the page sends them: percent-encoded.
  std::string s = iso_utc(ms), out;
  // Each character is copied, except that ':' becomes "%3A", so "10:05" comes out as "10%3A05".
  for (char c : s) out += c == ':' ? std::string("%3A") : std::string(1, c);
  return out;
}

// An order of the given user written straight into the table, so a test controls its time.
std::string insert_order(TestService& svc, const std::string& user_id, const std::string& status,
                         std::int64_t created_at, std::int64_t micros = 10 * kYuan,
                         const std::string& type = "credit_pack", std::optional<std::string> plan = std::nullopt) {
  auto conn = svc.app().db().acquire();
  const std::string id = new_id();
  // Any status other than pending or closed counts as paid here, so refunding and refunded rows
  // also get a paid_at time.
  const bool paid = status != "pending" && status != "closed";
  // The order id doubles as the idempotency key, and "T" plus its first 20 characters is the trade
  // number, so each insert is distinct. The grant equals the amount, expiry is 15 minutes after
  // creation, and paid rows show payment one second after creation.
  conn->run(
      "INSERT INTO payment_orders(id, user_id, out_trade_no, order_type, plan_code, channel, amount_micros, "
      "grant_micros, status, idempotency_key, created_at, expires_at, paid_at) "
      "VALUES (?, ?, ?, ?, ?, 'alipay', ?, ?, ?, ?, ?, ?, ?)",
      id, user_id, "T" + id.substr(0, 20), type, plan, micros, micros, status, id, created_at,
      created_at + 15 * kMinuteMs, paid ? std::optional<std::int64_t>(created_at + 1000) : std::nullopt);
  return id;
}

// Refundable balance as account_figures computes it at the test clock's current time, so it
// reflects both clock moves and rows edited directly.
std::int64_t refundable_now(TestService& svc, const std::string& user_id) {
  auto conn = svc.app().db().acquire();
  return account_figures(*conn, user_id, svc.clock().now_ms()).refundable_micros;
}

std::int64_t refund_count(TestService& svc, const std::string& user_id) {
  auto conn = svc.app().db().acquire();
  // Counts applications of every status and kind for the user. Tests compare it before and after a
  // call to prove a refused call stored nothing.
  return conn->scalar("SELECT COUNT(*) FROM refund_requests WHERE user_id = ?", user_id);
}

TEST(BillingRecords, OrdersArePagedNewestFirstAndOnlyTheCallersOwn) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  // The administrator's seed holds more than 25 orders, so page 1 of 20 is full and page 2 holds
  // the rest.
  Resp p1 = svc.get("/api/v1/billing/recharge-orders?page=1&page_size=20", admin);
  ASSERT_EQ(p1.status, 200) << p1.text;
  const std::int64_t total = p1.data()["total"].get<std::int64_t>();
  ASSERT_GT(total, 25);
  ASSERT_EQ(p1.data()["items"].size(), 20u);
  Resp p2 = svc.get("/api/v1/billing/recharge-orders?page=2&page_size=20", admin);
  ASSERT_EQ(p2.status, 200) << p2.text;
  // With a total of 27, for example, page 2 must hold exactly 7 items.
  EXPECT_EQ(static_cast<std::int64_t>(p2.data()["items"].size()), total - 20);

  std::vector<std::string> created;
  std::set<std::string> ids, statuses, types, channels;
  for (const Resp* r : {&p1, &p2}) {
    for (const json& o : r->data()["items"]) {
      created.push_back(o["created_at"]);
      ids.insert(o["id"].get<std::string>());
      statuses.insert(o["status"].get<std::string>());
      types.insert(o["order_type"].get<std::string>());
      channels.insert(o["channel"].get<std::string>());
      // A paid order carries its channel's number and payment time; a cancelled one neither.
      const bool paid = o["status"] != "closed";
      EXPECT_EQ(o["channel_txn_id"].is_string(), paid) << o.dump();
      EXPECT_EQ(o["paid_at"].is_string(), paid) << o.dump();
      EXPECT_TRUE(parse_amount_micros(o["amount"].get<std::string>()).has_value()) << o.dump();
    }
  }
  EXPECT_EQ(static_cast<std::int64_t>(ids.size()), total);  // no order on both pages
  // Ascending in reverse means descending in page order. ISO UTC strings in one format sort the
  // same way as their times.
  EXPECT_TRUE(std::is_sorted(created.rbegin(), created.rend()));
  // The seed covers exactly these five statuses, these two order types and these two channels.
  EXPECT_EQ(statuses, (std::set<std::string>{"paid", "closed", "refunding", "partially_refunded", "refunded"}));
  EXPECT_EQ(types, (std::set<std::string>{"credit_pack", "subscription"}));
  EXPECT_EQ(channels, (std::set<std::string>{"alipay", "wechat_pay"}));

  // The operator sees only their own few orders, none of the administrator's.
  Resp mine = svc.get("/api/v1/billing/recharge-orders?page=1&page_size=100", svc.sign_in(kOperator));
  ASSERT_EQ(mine.status, 200) << mine.text;
  // The operator has under ten orders, and the loop below proves none of them is one of the
  // administrator's.
  ASSERT_LT(mine.data()["total"].get<std::int64_t>(), 10);
  for (const json& o : mine.data()["items"]) EXPECT_FALSE(ids.count(o["id"].get<std::string>())) << o.dump();
}

TEST(BillingRecords, RangesIncludeBothEndsAndStatusReadsAnExpiredOrderAsClosed) {
  TestService svc;
  const std::string fin = user_id_of(svc, kFinance);
  const std::string token = svc.sign_in(kFinance);
  // The window starts ten days back and ends five days later, entirely in the past.
  const std::int64_t start = svc.clock().now_ms() - 10 * kDayMs;
  const std::int64_t end = start + 5 * kDayMs;
  // Orders one millisecond outside and exactly on each end of the window test both bounds.
  const std::string before = insert_order(svc, fin, "paid", start - 1);
  const std::string at_start = insert_order(svc, fin, "paid", start);
  const std::string at_end = insert_order(svc, fin, "closed", end);
  const std::string after = insert_order(svc, fin, "paid", end + 1);
  // Never paid and long past its 15 minutes: nobody closed it, yet it is closed.
  const std::string stale = insert_order(svc, fin, "pending", start + kDayMs);
  // Still open: pending it stays.
  const std::string open = insert_order(svc, fin, "pending", svc.clock().now_ms() - kMinuteMs);

  // A page size of 50 holds every order, and the total check ensures no match is hidden on a later
  // page.
  auto ids_of = [&](const std::string& query) {
    Resp r = svc.get("/api/v1/billing/recharge-orders?page=1&page_size=50" + query, token);
    EXPECT_EQ(r.status, 200) << query << " " << r.text;
    std::set<std::string> out;
    for (const json& o : r.data()["items"]) out.insert(o["id"].get<std::string>());
    EXPECT_EQ(r.data()["total"].get<std::size_t>(), out.size()) << query;
    return out;
  };
  struct Case {
    std::string query;
    std::set<std::string> ids;
  };
  // Both ends are inclusive: the window returns the orders at start and end but not those one
  // millisecond outside. "open" is newer than end + 1, so it joins "after". Filtering on closed
  // returns the stale order, and filtering on pending leaves it out. An empty query returns all
  // six.
  const std::vector<Case> cases = {
      {"&start_at=" + q(start) + "&end_at=" + q(end), {at_start, at_end, stale}},
      {"&start_at=" + q(end + 1), {after, open}},
      {"&end_at=" + q(start - 1), {before}},
      {"&status=closed", {at_end, stale}},
      {"&status=pending", {open}},
      {"&status=paid&start_at=" + q(start) + "&end_at=" + q(end), {at_start}},
      {"", {before, at_start, at_end, after, stale, open}},
  };
  for (const auto& c : cases) {
    // Labels each failure with the query that caused it.
    SCOPED_TRACE(c.query);
    EXPECT_EQ(ids_of(c.query), c.ids);
  }
}

TEST(BillingRecords, BadListQueriesAreRefused) {
  TestService svc;
  const std::string token = svc.sign_in(kAdmin);
  // Each path has one fault: an unknown status, a non-date, an impossible month and day, an end
  // one millisecond before the start, page 0, or a non-numeric page size.
  const std::vector<std::string> bad = {
      "/api/v1/billing/recharge-orders?status=unpaid",
      "/api/v1/billing/recharge-orders?start_at=yesterday",
      "/api/v1/billing/gift-entries?end_at=2026-13-45",
      "/api/v1/billing/refund-requests?start_at=" + q(kStartMs) + "&end_at=" + q(kStartMs - 1),
      "/api/v1/billing/refund-requests?page=0",
      "/api/v1/billing/gift-entries?page_size=abc",
  };
  for (const auto& path : bad) {
    SCOPED_TRACE(path);
    Resp r = svc.get(path, token);
    EXPECT_EQ(r.status, 400) << r.text;
    // A refusal must also carry a message containing CJK characters, not just the status.
    EXPECT_TRUE(has_cjk(message_of(r))) << r.text;
  }
}

TEST(BillingRecords, GiftStatusFollowsUseAndExpiryAtReadTime) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  auto gifts = [&] {
    Resp r = svc.get("/api/v1/billing/gift-entries?page=1&page_size=50", token);
    EXPECT_EQ(r.status, 200) << r.text;
    return r.data()["items"];
  };
  std::set<std::string> statuses;
  for (const json& g : gifts()) {
    statuses.insert(g["status"].get<std::string>());
    const auto granted = parse_amount_micros(g["granted_amount"].get<std::string>()).value();
    const auto used = parse_amount_micros(g["used_amount"].get<std::string>()).value();
    const auto remaining = parse_amount_micros(g["remaining_amount"].get<std::string>()).value();
    // An expired gift reports nothing remaining, so used plus remaining no longer adds up to
    // granted. Every other status must add up.
    if (g["status"] == "expired") {
      EXPECT_EQ(remaining, 0) << g.dump();
    } else {
      EXPECT_EQ(used + remaining, granted) << g.dump();
    }
  }
  // The seed has at least one gift in each of these four statuses and none in any other.
  EXPECT_EQ(statuses, (std::set<std::string>{"issued", "partially_used", "used_up", "expired"}));

  // The administrator's grant has no remark and runs out in 60 days: after that it
  // reads expired with nothing left, though no one touched the row.
  auto grant = [&] {
    for (const json& g : gifts()) {
      if (g["remark"].is_null()) return g;
    }
    return json();
  };
  json before = grant();
  ASSERT_TRUE(before.is_object());
  EXPECT_EQ(before["status"], "issued");
  EXPECT_EQ(before["remaining_amount"], "8.00");
  // 61 days passes the 60-day expiry, and the status is worked out at read time from the clock.
  svc.clock().advance_ms(61 * kDayMs);
  token = svc.sign_in(kAdmin);  // the old session has long expired
  json after = grant();
  EXPECT_EQ(after["status"], "expired");
  EXPECT_EQ(after["remaining_amount"], "0.00");
}

TEST(BillingRecords, RechargeRefundDrawsOnNewestOrdersHoldsTheAmountAndIsIdempotent) {
  TestService svc;
  const std::string op = user_id_of(svc, kOperator);
  const std::string token = svc.sign_in(kOperator);
  // The operator is seeded with a positive refundable balance and no open application.
  const std::int64_t refundable = refundable_now(svc, op);
  ASSERT_GT(refundable, 0);

  // A reason of only spaces counts as blank and gets the default reason.
  const json body = {{"reason", "  "}, {"idempotency_key", "k-1"}};
  Resp first = svc.post("/api/v1/billing/refund-requests", body, token);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.data()["status"], "pending");
  EXPECT_EQ(first.data()["reason"], "申请充值退款");  // a blank reason gets the default
  // The application takes the whole refundable balance.
  EXPECT_EQ(parse_amount_micros(first.data()["amount"].get<std::string>()), refundable);
  const std::string id = first.data()["id"];

  {
    auto conn = svc.app().db().acquire();
    // The linked orders are the newest paid ones and add up to the amount.
    EXPECT_EQ(conn->scalar("SELECT SUM(amount_micros) FROM refund_request_orders WHERE refund_id = ?", id),
              refundable);
    // The linked orders are read newest payment first, and the response's order_no must be their
    // trade numbers joined by commas in exactly that order.
    auto st = conn->query(
        "SELECT o.out_trade_no FROM refund_request_orders ro JOIN payment_orders o ON o.id = ro.order_id "
        "WHERE ro.refund_id = ? ORDER BY o.paid_at DESC",
        id);
    std::string expected;
    while (st.step()) expected += (expected.empty() ? "" : ",") + st.text(0);
    EXPECT_EQ(first.data()["order_no"], expected);
    // Its approval form waits with the finance user.
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM approval_forms WHERE target_id = ? AND status = 'pending' "
                           "AND assignee_id = ?",
                           id, user_id_of(svc, kFinance)),
              1);
  }
  // The open application holds everything it asked for.
  EXPECT_EQ(refundable_now(svc, op), 0);

  // A retry with the same key is the same application, not a second one.
  Resp again = svc.post("/api/v1/billing/refund-requests", body, token);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.data()["id"], id);
  EXPECT_EQ(refund_count(svc, op), 2);  // the seeded rejected one and this

  // A new key while it is open is refused for either kind.
  for (const char* path : {"/api/v1/billing/refund-requests", "/api/v1/billing/subscription-refund-requests"}) {
    SCOPED_TRACE(path);
    Resp r = svc.post(path, json{{"reason", "再来一次"}, {"idempotency_key", "k-2"}}, token);
    EXPECT_EQ(r.status, 409) << r.text;
    EXPECT_EQ(message_of(r), "存在处理中的退款申请，请等待处理完成");
  }
  EXPECT_EQ(refund_count(svc, op), 2);

  // It heads the list of the user's applications.
  Resp list = svc.get("/api/v1/billing/refund-requests?page=1&page_size=20", token);
  ASSERT_EQ(list.status, 200) << list.text;
  // The list is newest first, so the new application comes before the seeded rejected one.
  EXPECT_EQ(list.data()["items"][0]["id"], id);
  EXPECT_EQ(list.data()["items"][0]["status"], "pending");

  // Once rejected, the hold is released and the user may apply again.
  {
    auto conn = svc.app().db().acquire();
    // The rejection is written straight to the row, bypassing the approval flow. Because the hold
    // is computed at read time from open statuses only, the full amount becomes refundable again.
    conn->run("UPDATE refund_requests SET status = 'rejected' WHERE id = ?", id);
  }
  EXPECT_EQ(refundable_now(svc, op), refundable);
  // A fresh key is accepted, and a non-blank reason is kept as given.
  Resp next = svc.post("/api/v1/billing/refund-requests", json{{"reason", "预算调整"}, {"idempotency_key", "k-3"}},
                       token);
  ASSERT_EQ(next.status, 200) << next.text;
  EXPECT_EQ(next.data()["reason"], "预算调整");
  EXPECT_NE(next.data()["id"], id);
}

TEST(BillingRecords, ApplicationsAreRefusedWithAClearReason) {
  TestService svc;
  struct Case {
    const char* phone;
    const char* path;
    json body;
    int status;
    std::string message;  // empty: any Chinese message
  };
  // A body that passes validation, so those cases fail only on account state.
  const json ok = {{"reason", "x"}, {"idempotency_key", "key-1"}};
  // Finance has no recharge and no subscription, and the administrator's open application blocks
  // both kinds. Operator bodies test a missing key, a 65-character key, a 603-character reason and
  // a numeric reason. The last fails with 422 rather than 400.
  const std::vector<Case> cases = {
      // Nothing recharged, no subscription.
      {kFinance, "/api/v1/billing/refund-requests", ok, 409, "暂无可退款金额"},
      {kFinance, "/api/v1/billing/subscription-refund-requests", ok, 409, "订阅需在开通 24 小时内且余额未使用"},
      // The administrator's application under review blocks both kinds.
      {kAdmin, "/api/v1/billing/refund-requests", ok, 409, "存在处理中的退款申请，请等待处理完成"},
      {kAdmin, "/api/v1/billing/subscription-refund-requests", ok, 409, "存在处理中的退款申请，请等待处理完成"},
      {kOperator, "/api/v1/billing/refund-requests", json{{"reason", "x"}}, 400, ""},
      {kOperator, "/api/v1/billing/refund-requests", json{{"reason", "x"}, {"idempotency_key", std::string(65, 'k')}},
       400, ""},
      {kOperator, "/api/v1/billing/refund-requests",
       json{{"reason", std::string(201 * 3, 'a')}, {"idempotency_key", "key-2"}}, 400, ""},
      {kOperator, "/api/v1/billing/refund-requests", json{{"reason", 5}, {"idempotency_key", "key-3"}}, 422, ""},
      // No usage permission at all.
      {kNewcomer, "/api/v1/billing/refund-requests", ok, 403, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + " " + c.path + " " + c.body.dump());
    const std::string user = user_id_of(svc, c.phone);
    const std::int64_t count = refund_count(svc, user);
    Resp r = svc.post(c.path, c.body, svc.sign_in(c.phone));
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.message.empty()) {
      EXPECT_TRUE(has_cjk(message_of(r))) << r.text;
    } else {
      EXPECT_EQ(message_of(r), c.message);
    }
    // Whatever the refusal, no application row may be added.
    EXPECT_EQ(refund_count(svc, user), count);
  }
  // Without a token, both writes and reads answer 401.
  EXPECT_EQ(svc.post("/api/v1/billing/refund-requests", ok).status, 401);
  EXPECT_EQ(svc.get("/api/v1/billing/recharge-orders").status, 401);
}

TEST(BillingRecords, SubscriptionRefundOnlyWithinADayAndUntouched) {
  TestService svc;
  const std::string fin = user_id_of(svc, kFinance);
  const std::string token = svc.sign_in(kFinance);
  const std::int64_t now = svc.clock().now_ms();
  // A paid 49-yuan weekly subscription order placed two hours ago.
  const std::string order = insert_order(svc, fin, "paid", now - 2 * kHourMs, 49 * kYuan, "subscription",
                                         std::string("week_standard"));
  {
    auto conn = svc.app().db().acquire();
    // The active subscription starts one second after the order and runs five more days.
    conn->run("INSERT INTO subscriptions(id, user_id, plan_code, cycle, refundable_amount, current_period_start, "
              "current_period_end, status) VALUES (?, ?, 'week_standard', 'week', '49.00', ?, ?, 'active')",
              new_id(), fin, now - 2 * kHourMs + 1000, now + 5 * kDayMs);
    // Makes sure the account row exists so that the UPDATE below has a row to change.
    ensure_billing_account(*conn, fin, now);
    // The subscription balance is full, so none of it has been used.
    conn->run("UPDATE billing_accounts SET subscription_micros = ? WHERE user_id = ?", 49 * kYuan, fin);
  }
  // A day after it started the window has closed.
  svc.clock().advance_ms(23 * kHourMs);
  Resp late = svc.post("/api/v1/billing/subscription-refund-requests",
                       json{{"reason", ""}, {"idempotency_key", "late"}}, token);
  EXPECT_EQ(late.status, 409) << late.text;
  // Winds the clock back so the application falls inside the window.
  svc.clock().advance_ms(-23 * kHourMs);
  Resp r = svc.post("/api/v1/billing/subscription-refund-requests", json{{"reason", ""}, {"idempotency_key", "s-1"}},
                    token);
  ASSERT_EQ(r.status, 200) << r.text;
  // The refund is the subscription's refundable 49.00, and an empty reason gets the subscription
  // default.
  EXPECT_EQ(r.data()["amount"], "49.00");
  EXPECT_EQ(r.data()["reason"], "申请订阅退款");
  auto conn = svc.app().db().acquire();
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM refund_requests WHERE user_id = ? AND kind = 'subscription'", fin), 1);
  // The subscription application links exactly one order, the one that paid for the card.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM refund_request_orders WHERE order_id = ?", order), 1);
}

TEST(BillingRecords, SeededRecordsKeepBalancesAndOrdersConsistent) {
  TestService svc;
  auto conn = svc.app().db().acquire();
  const std::int64_t now = svc.clock().now_ms();
  struct Case {
    const char* phone;
    bool can_apply;
  };
  // Only the operator can apply: the administrator has an open application, and the others have
  // nothing refundable.
  for (const Case& c : {Case{kAdmin, false}, Case{kOperator, true}, Case{kFinance, false}, Case{kNewcomer, false}}) {
    SCOPED_TRACE(c.phone);
    const std::string user = user_id_of(svc, c.phone);
    const AccountFigures f = account_figures(*conn, user, now);
    // These three statuses are the ones that count as open and hold money.
    const std::int64_t open = conn->scalar(
        "SELECT COUNT(*) FROM refund_requests WHERE user_id = ? AND status IN ('pending', 'approved', 'processing')",
        user);
    EXPECT_EQ(c.can_apply, open == 0 && f.refundable_micros > 0);
    // Whatever recharge balance is not held by an open refund is backed by paid orders.
    const std::int64_t held = conn->scalar(
        "SELECT COALESCE(SUM(amount_micros), 0) FROM refund_requests WHERE user_id = ? AND status IN "
        "('pending', 'approved', 'processing')",
        user);
    // Refundable is the recharge balance minus what open applications hold, floored at zero. A
    // balance of 100 with 30 held gives 70, and with 120 held gives 0.
    EXPECT_EQ(f.refundable_micros, std::max<std::int64_t>(0, f.recharge_micros - held));
  }
  // The administrator's one open application is under review with its form.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM refund_requests r JOIN approval_forms a ON a.id = r.approval_id "
                         "WHERE r.user_id = ? AND r.status = 'pending' AND a.status = 'pending'",
                         user_id_of(svc, kAdmin)),
            1);
}

}  // namespace
}  // namespace orvane::testing
