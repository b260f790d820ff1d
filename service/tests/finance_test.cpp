/*
 * Exercises the finance area against a TestService with seeded data and a test clock. It covers
 * pure window and scheduling rules, the ledger reads (overview, usage, order list) and how their
 * figures add up, refund decisions made through approval forms and finished by the channel after a
 * delay, and reconciliation runs that halt billing when they find a difference. Helpers read JSON
 * through the HTTP API and also read or change rows directly over a pooled database connection.
 * That lets each test stage a state the API would not create, then check both the API view and the
 * stored rows. Amounts travel as decimal text and are compared as integer micros.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "billing/money.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "finance/finance.h"
#include "support.h"

namespace orvane::testing {
namespace {

// For envelope refusals this returns the "message" field; otherwise it returns the raw body, so
// assertions still have text to report.
std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// A non-200 answer fails the current test, but the helper returns an empty object instead of
// calling data(), so later checks fail one by one rather than all at once.
json read(TestService& svc, const std::string& token, const std::string& path) {
  Resp r = svc.get("/api/v1" + path, token);
  EXPECT_EQ(r.status, 200) << path << ": " << r.text;
  return r.status == 200 ? r.data() : json::object();
}

// Ledger figures may be negative (a gross loss); the parser takes unsigned text.
std::int64_t micros(const json& amount) {
  std::string text = amount.get<std::string>();
  const bool negative = !text.empty() && text[0] == '-';
  // Worked example: "-12.30" loses its sign, "12.30" parses to 12,300,000, and the result is
  // -12,300,000.
  const std::int64_t value = parse_amount_micros(negative ? text.substr(1) : text).value();
  return negative ? -value : value;
}

// A page of 100 over 90 days is meant to hold all seeded applications; passing an empty status
// lists every status.
json refunds(TestService& svc, const std::string& token, const std::string& status) {
  return read(svc, token, "/finance/refund-requests?page=1&page_size=100&range_days=90&status=" + status)["items"];
}

// When no application matches, this records a non-fatal failure and returns an empty object, so
// callers fail on missing fields instead of indexing past the end.
json first_refund(TestService& svc, const std::string& token, const std::string& status) {
  json items = refunds(svc, token, status);
  if (items.empty()) {
    ADD_FAILURE() << "no " << status << " refund application";
    return json::object();
  }
  return items[0];
}

// Returns an empty string when the refund id has no row.
std::string applicant_of(TestService& svc, const std::string& refund_id) {
  auto conn = svc.app().db().acquire();
  auto st = conn->query("SELECT user_id FROM refund_requests WHERE id = ?", refund_id);
  return st.step() ? st.text(0) : std::string();
}

std::int64_t recharge_balance(TestService& svc, const std::string& user_id) {
  auto conn = svc.app().db().acquire();
  return conn->scalar("SELECT recharge_micros FROM billing_accounts WHERE user_id = ?", user_id);
}

std::string refund_status(TestService& svc, const std::string& refund_id) {
  auto conn = svc.app().db().acquire();
  auto st = conn->query("SELECT status FROM refund_requests WHERE id = ?", refund_id);
  return st.step() ? st.text(0) : std::string();
}

// Rows are ordered by order id so the result compares stably against expected vectors.
std::vector<std::string> order_statuses(TestService& svc, const std::string& refund_id) {
  auto conn = svc.app().db().acquire();
  auto st = conn->query(
      "SELECT o.status FROM refund_request_orders ro JOIN payment_orders o ON o.id = ro.order_id "
      "WHERE ro.refund_id = ? ORDER BY o.id",
      refund_id);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// Only billing_refund notifications are counted, so each decision or completion can be checked to
// add exactly one.
std::int64_t refund_notifications(TestService& svc, const std::string& user_id) {
  auto conn = svc.app().db().acquire();
  return conn->scalar("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND category = 'billing_refund'",
                      user_id);
}

// The body carries "decision" ("approve" or "reject") and, optionally, a "comment".
Resp decide(TestService& svc, const std::string& token, const std::string& approval_id, const json& body) {
  return svc.post("/api/v1/approvals/" + approval_id + "/decide", body, token);
}

// A paid order put straight into the books, for checking what the ledgers add up.
void insert_paid_order(TestService& svc, const std::string& phone, const std::string& type,
                       const std::string& channel, std::int64_t amount, std::int64_t paid_at) {
  auto conn = svc.app().db().acquire();
  const std::string user_id = user_id_of(svc, phone);
  // The order is created a minute before payment and expires 14 minutes after it. The grant equals
  // the amount, and a random trade number and idempotency key keep repeated inserts distinct.
  conn->run("INSERT INTO payment_orders(id, user_id, out_trade_no, order_type, channel, amount_micros, grant_micros, "
            "status, idempotency_key, created_at, expires_at, paid_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'paid', ?, ?, ?, ?)",
            new_id(), user_id, "RCTEST" + random_digits(12), type, channel, amount, amount, new_uuid(),
            paid_at - kMinuteMs, paid_at + 14 * kMinuteMs, paid_at);
}

// --- Pure rules ---

TEST(FinanceRules, WindowsAreWholeUtcDaysEndingToday) {
  // 2026-12-15T04:00Z
  FinanceWindow today = finance_window(1, kStartMs);
  // A one-day window is the whole UTC day that contains now, so it spans exactly kDayMs and
  // brackets kStartMs.
  EXPECT_EQ(today.first_date, "2026-12-15");
  EXPECT_EQ(today.last_date, "2026-12-15");
  EXPECT_EQ(today.end_ms - today.start_ms, kDayMs);
  EXPECT_LE(today.start_ms, kStartMs);
  EXPECT_GT(today.end_ms, kStartMs);
  FinanceWindow month = finance_window(30, kStartMs);
  // Today counts as the first of the 30 days, so the window starts 29 days back, and every window
  // ends at the end of today.
  EXPECT_EQ(month.first_date, "2026-11-16");
  EXPECT_EQ(month.end_ms, today.end_ms);
}

TEST(FinanceRules, DailyReconciliationSlotIsThreeInTheMorningInBeijing) {
  // 03:00 Beijing is 19:00 UTC the day before.
  const std::int64_t slot_dec15 = utc_midnight(kStartMs) - 5 * kHourMs;  // 2026-12-14T19:00Z
  EXPECT_EQ(last_daily_slot(kStartMs), slot_dec15);
  // Slots are inclusive: the slot maps to itself, one millisecond earlier falls back a whole day,
  // and the last millisecond before the next slot still maps to this one.
  EXPECT_EQ(last_daily_slot(slot_dec15), slot_dec15);
  EXPECT_EQ(last_daily_slot(slot_dec15 - 1), slot_dec15 - kDayMs);
  EXPECT_EQ(last_daily_slot(slot_dec15 + kDayMs - 1), slot_dec15);
}

// --- Ledgers ---

TEST(FinanceLedgers, OverviewCountsPaidOrdersOfTheWindowOnly) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  // Readings are taken before the inserts so the test compares differences, and seeded orders
  // cancel out.
  const json before_today = read(svc, token, "/finance/overview?range_days=1");
  const json before_week = read(svc, token, "/finance/overview?range_days=7");
  const std::int64_t now = svc.clock().now_ms();
  // The order paid a minute ago falls in both windows; the one paid three days ago falls only in
  // the 7-day window. So today gains 12.34 of recharge and nothing of subscription, while the week
  // gains both.
  insert_paid_order(svc, "13900000002", "credit_pack", "wechat_pay", 12'340'000, now - kMinuteMs);
  insert_paid_order(svc, "13900000002", "subscription", "alipay", 49'000'000, now - 3 * kDayMs);
  const json today = read(svc, token, "/finance/overview?range_days=1");
  const json week = read(svc, token, "/finance/overview?range_days=7");

  auto delta = [](const json& after, const json& before, const char* field) {
    return micros(after[field]) - micros(before[field]);
  };
  EXPECT_EQ(delta(today, before_today, "recharge_income_amount"), 12'340'000);
  EXPECT_EQ(delta(today, before_today, "subscription_income_amount"), 0);
  EXPECT_EQ(delta(week, before_week, "recharge_income_amount"), 12'340'000);
  EXPECT_EQ(delta(week, before_week, "subscription_income_amount"), 49'000'000);
  // For both windows: total equals recharge plus subscription, gross profit equals net income
  // minus cost, and the per-channel totals add up to the total income.
  for (const json* o : {&today, &week}) {
    const json& v = *o;
    EXPECT_EQ(micros(v["total_income_amount"]),
              micros(v["recharge_income_amount"]) + micros(v["subscription_income_amount"]));
    EXPECT_EQ(micros(v["gross_profit_amount"]), micros(v["net_income_amount"]) - micros(v["cost_amount"]));
    std::int64_t channel_sum = 0;
    for (const json& c : v["channels"]) {
      EXPECT_EQ(micros(c["total_amount"]), micros(c["recharge_amount"]) + micros(c["subscription_amount"]));
      channel_sum += micros(c["total_amount"]);
    }
    EXPECT_EQ(channel_sum, micros(v["total_income_amount"]));
  }
  // Exactly two channels are expected, listed in the same order in both readings, so index i pairs
  // the same channel before and after.
  EXPECT_EQ(week["channels"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json& c = week["channels"][i];
    const json& b = before_week["channels"][i];
    // The alipay insert was the 49.00 subscription; the other channel got the 12.34 credit pack.
    const std::int64_t added = c["channel"] == "alipay" ? 49'000'000 : 12'340'000;
    EXPECT_EQ(micros(c["total_amount"]) - micros(b["total_amount"]), added) << c.dump();
    EXPECT_EQ(c["order_count"].get<int>() - b["order_count"].get<int>(), 1);
  }
}

TEST(FinanceLedgers, UsageSumsEachItemAndCoversEveryDayOfTheWindow) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json before = read(svc, token, "/finance/usage?range_days=7");
  const std::string today = utc_day(svc.clock().now_ms());
  {
    auto conn = svc.app().db().acquire();
    // A user with no usage yet, so the row is new rather than a replaced seed row.
    conn->run("INSERT INTO usage_daily(user_id, stat_date, billing_item, quantity, charged_micros, cost_micros, "
              "record_count) VALUES (?, ?, 'image', 3, 600000, 240000, 3)",
              user_id_of(svc, kNewcomer), today);
  }
  const json after = read(svc, token, "/finance/usage?range_days=7");
  // The daily series holds one entry per window day, with today last, even for days without usage.
  ASSERT_EQ(after["daily"].size(), 7u);
  EXPECT_EQ(after["daily"].back()["stat_date"], today);
  auto item = [](const json& usage, const std::string& code) {
    for (const json& i : usage["items"]) {
      if (i["billing_item"] == code) return i;
    }
    return json::object();
  };
  // item() returns an empty object when no image row existed before, and the value()/empty()
  // fallbacks then treat the earlier figures as zero.
  const json img_before = item(before, "image"), img_after = item(after, "image");
  ASSERT_FALSE(img_after.empty());
  EXPECT_EQ(img_after["unit"], "image");
  EXPECT_EQ(img_after["quantity"].get<std::int64_t>() - img_before.value("quantity", std::int64_t{0}), 3);
  EXPECT_EQ(micros(img_after["cost_amount"]) - (img_before.empty() ? 0 : micros(img_before["cost_amount"])), 240'000);
  EXPECT_EQ(micros(after["daily"].back()["image_amount"]) - micros(before["daily"].back()["image_amount"]), 240'000);
  // The daily costs add up to the items' costs, and the overview's cost is the same figure.
  std::int64_t daily_total = 0, items_total = 0;
  for (const json& d : after["daily"]) {
    // Each day's cost is split over four item fields, and all four are summed.
    for (const char* f : {"dialogue_amount", "text_amount", "image_amount", "video_amount"}) daily_total += micros(d[f]);
  }
  for (const json& i : after["items"]) items_total += micros(i["cost_amount"]);
  EXPECT_EQ(daily_total, items_total);
  // The overview's cost for the same window must equal the sum over the usage items.
  EXPECT_EQ(micros(read(svc, token, "/finance/overview?range_days=7")["cost_amount"]), items_total);
  EXPECT_EQ(micros(after["refund_expense_amount"]),
            micros(after["recharge_refund_amount"]) + micros(after["subscription_refund_amount"]));
}

TEST(FinanceLedgers, OrderListFiltersByExactPhoneChannelAndStatus) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const std::string base = "/finance/recharges?page=1&page_size=100&range_days=90";
  std::int64_t customer_orders = 0;
  {
    auto conn = svc.app().db().acquire();
    // Counts the customer's orders straight from the table from the start of the 90-day window, as
    // the truth that the API total is compared against.
    customer_orders = conn->scalar("SELECT COUNT(*) FROM payment_orders o JOIN users u ON u.id = o.user_id "
                                   "WHERE u.phone = '13900000003' AND o.created_at >= ?",
                                   finance_window(90, svc.clock().now_ms()).start_ms);
  }
  ASSERT_GT(customer_orders, 0);
  const json mine = read(svc, token, base + "&phone=13900000003");
  EXPECT_EQ(mine["total"].get<std::int64_t>(), customer_orders);
  // The masked phone keeps the first three and last four digits.
  for (const json& o : mine["items"]) EXPECT_EQ(o["user_phone_masked"], "139****0003");
  // A phone that is only part of one, spaces, or SQL finds nothing or removes the filter.
  EXPECT_EQ(read(svc, token, base + "&phone=1390000")["total"], 0);
  // URL-decoded, this is an SQL fragment; it must be matched as a literal phone and so find
  // nothing.
  EXPECT_EQ(read(svc, token, base + "&phone=%27%20OR%201%3D1%20--")["total"], 0);
  // A phone made only of spaces counts as no filter, so the total matches the unfiltered list.
  EXPECT_EQ(read(svc, token, base + "&phone=%20%20")["total"], read(svc, token, base)["total"]);
  // Spaces around a real number are trimmed before matching.
  EXPECT_EQ(read(svc, token, base + "&phone=%2013900000003%20")["total"].get<std::int64_t>(), customer_orders);

  const json all = read(svc, token, base);
  std::set<std::string> statuses;
  for (const json& o : all["items"]) statuses.insert(o["status"]);
  // The first page of 100 is expected to include paid, closed and refunding seeded orders.
  EXPECT_TRUE(statuses.count("paid") && statuses.count("closed") && statuses.count("refunding")) << all.dump();
  for (const char* status : {"paid", "closed", "refunding", "refunded"}) {
    const json page = read(svc, token, base + "&status=" + status);
    EXPECT_GT(page["total"].get<int>(), 0) << status;
    for (const json& o : page["items"]) EXPECT_EQ(o["status"], status);
  }
  for (const char* channel : {"alipay", "wechat_pay"}) {
    const json page = read(svc, token, base + "&channel=" + channel);
    EXPECT_GT(page["total"].get<int>(), 0);
    for (const json& o : page["items"]) EXPECT_EQ(o["channel"], channel);
  }
  // Orders under review show the application's status.
  bool refund_shown = false;
  const json refunding = read(svc, token, base + "&status=refunding");
  for (const json& o : refunding["items"]) {
    // An order under refund shows its linked application's status, which must be processing or
    // approved for at least one of them.
    refund_shown = refund_shown || o["refund_status"] == "processing" || o["refund_status"] == "approved";
  }
  EXPECT_TRUE(refund_shown) << refunding.dump();
}

TEST(FinanceLedgers, BadQueriesAreRefused) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  // range_days must be a positive number from 1 to 365. Unknown statuses and channels and page 0
  // are refused too. Each refusal is a 400 whose message contains CJK text.
  for (const char* path : {"/finance/overview?range_days=0", "/finance/overview?range_days=366",
                           "/finance/usage?range_days=abc", "/finance/usage?range_days=-1",
                           "/finance/recharges?status=unknown", "/finance/recharges?channel=paypal",
                           "/finance/refund-requests?status=done", "/finance/recharges?page=0"}) {
    Resp r = svc.get(std::string("/api/v1") + path, token);
    EXPECT_EQ(r.status, 400) << path << ": " << r.text;
    EXPECT_TRUE(has_cjk(message_of(r))) << path;
  }
}

TEST(FinanceLedgers, ReadsNeedFinanceReadAndControlNeedsFinanceApprove) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  for (const char* path : {"/finance/overview", "/finance/usage", "/finance/reconciliation", "/finance/recharges",
                           "/finance/refund-requests"}) {
    EXPECT_EQ(svc.get(std::string("/api/v1") + path, op).status, 403) << path;
  }
  // The processing application is found with a finance token, since the operator cannot list
  // refunds.
  const std::string processing = first_refund(svc, svc.sign_in(kFinance), "processing")["id"];
  for (const std::string path : {std::string("/finance/reconciliation/run"), std::string("/finance/reconciliation/resume"),
                                 "/finance/refund-requests/" + processing + "/sync"}) {
    EXPECT_EQ(svc.post("/api/v1" + path, json::object(), op).status, 403) << path;
    // With the operator's token each control call is 403; with no token at all it is 401.
    EXPECT_EQ(svc.post("/api/v1" + path, json::object()).status, 401) << path;
  }
  // After the refused sync calls, the application is still processing.
  EXPECT_EQ(refund_status(svc, processing), "processing");
}

// --- Refund decisions ---

TEST(FinanceRefunds, PendingApplicationsCarryFormsTheFinanceUserHolds) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json pending = refunds(svc, token, "pending");
  // At least four pending applications are seeded. Each must link to a pending finance:refund form
  // the finance user can read, and each masked phone must have "****" starting at offset 3.
  ASSERT_GE(pending.size(), 4u);
  for (const json& r : pending) {
    ASSERT_TRUE(r["approval_id"].is_string()) << r.dump();
    const json form = read(svc, token, "/approvals/" + r["approval_id"].get<std::string>());
    EXPECT_EQ(form["action"], "finance:refund");
    EXPECT_EQ(form["status"], "pending");
    EXPECT_EQ(r["user_phone_masked"].get<std::string>().find("****"), 3u);
  }
  std::set<std::string> seen;
  for (const json& r : refunds(svc, token, "")) seen.insert(r["status"]);
  // The seed data must cover all six application statuses.
  for (const char* s : {"pending", "approved", "processing", "succeeded", "rejected", "failed"}) {
    EXPECT_TRUE(seen.count(s)) << s;
  }
}

TEST(FinanceRefunds, ApprovalSendsToTheChannelWhichCompletesAfterTenMinutes) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json app = first_refund(svc, token, "pending");
  const std::string id = app["id"];
  const std::string user = applicant_of(svc, id);
  const std::int64_t balance = recharge_balance(svc, user);
  const std::int64_t amount = micros(app["amount"]);
  const std::int64_t notes = refund_notifications(svc, user);

  // Approval moves the application to processing with an "RF" channel refund number and a decision
  // time. The order goes to refunding, the balance is untouched, and one notification is added.
  Resp r = decide(svc, token, app["approval_id"], {{"decision", "approve"}});
  ASSERT_EQ(r.status, 200) << r.text;
  json now = refunds(svc, token, "processing");
  auto it = std::find_if(now.begin(), now.end(), [&](const json& x) { return x["id"] == id; });
  ASSERT_NE(it, now.end());
  EXPECT_EQ((*it)["channel_refund_no"].get<std::string>().rfind("RF", 0), 0u);
  EXPECT_TRUE((*it)["decided_at"].is_string());
  EXPECT_EQ(order_statuses(svc, id), std::vector<std::string>{"refunding"});
  EXPECT_EQ(recharge_balance(svc, user), balance);  // nothing leaves until the channel is done
  EXPECT_EQ(refund_notifications(svc, user), notes + 1);

  // One second before kChannelRefundMs the refund is still processing; the list read after each
  // clock step gives the service a request in which to act on the time.
  svc.clock().advance_ms(kChannelRefundMs - kSecondMs);
  read(svc, token, "/finance/refund-requests?range_days=90");
  EXPECT_EQ(refund_status(svc, id), "processing");
  // At exactly kChannelRefundMs the refund succeeds: the balance drops by the amount, the order
  // becomes refunded or partially refunded, and a second notification is added.
  svc.clock().advance_ms(kSecondMs);
  read(svc, token, "/finance/refund-requests?range_days=90");
  EXPECT_EQ(refund_status(svc, id), "succeeded");
  EXPECT_EQ(recharge_balance(svc, user), balance - amount);
  const auto orders = order_statuses(svc, id);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_TRUE(orders[0] == "refunded" || orders[0] == "partially_refunded") << orders[0];
  EXPECT_EQ(refund_notifications(svc, user), notes + 2);
  // The order carries what went back.
  auto conn = svc.app().db().acquire();
  EXPECT_GE(conn->scalar("SELECT refunded_micros FROM payment_orders o JOIN refund_request_orders ro "
                         "ON ro.order_id = o.id WHERE ro.refund_id = ?",
                         id),
            amount);
}

TEST(FinanceRefunds, ApprovalRechecksWhatIsStillRefundable) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json app = first_refund(svc, token, "pending");
  const std::string id = app["id"];
  const std::string user = applicant_of(svc, id);
  {
    // The applicant spent most of the balance while the application waited.
    auto conn = svc.app().db().acquire();
    // The balance is set one micro below the amount, so the approval-time recheck finds it short
    // by exactly one.
    conn->run("UPDATE billing_accounts SET recharge_micros = ? WHERE user_id = ?", micros(app["amount"]) - 1, user);
  }
  Resp r = decide(svc, token, app["approval_id"], {{"decision", "approve"}});
  // The 409 moves nothing: the application and its form stay pending and the order stays paid.
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_TRUE(has_cjk(message_of(r)));
  EXPECT_EQ(refund_status(svc, id), "pending");
  EXPECT_EQ(read(svc, token, "/approvals/" + app["approval_id"].get<std::string>())["status"], "pending");
  EXPECT_EQ(order_statuses(svc, id), std::vector<std::string>{"paid"});
  // It can still be rejected.
  EXPECT_EQ(decide(svc, token, app["approval_id"], {{"decision", "reject"}, {"comment", "余额已消费"}}).status, 200);
  EXPECT_EQ(refund_status(svc, id), "rejected");
}

TEST(FinanceRefunds, RejectionReleasesTheHoldAndIsFinal) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json app = first_refund(svc, token, "pending");
  const std::string id = app["id"];
  const std::string user = applicant_of(svc, id);
  const std::int64_t balance = recharge_balance(svc, user);
  const std::int64_t notes = refund_notifications(svc, user);
  // A rejection keeps the balance and the order's paid status and sends one notification.
  ASSERT_EQ(decide(svc, token, app["approval_id"], {{"decision", "reject"}, {"comment", "订单已部分消费"}}).status, 200);
  EXPECT_EQ(refund_status(svc, id), "rejected");
  EXPECT_EQ(recharge_balance(svc, user), balance);
  EXPECT_EQ(order_statuses(svc, id), std::vector<std::string>{"paid"});
  EXPECT_EQ(refund_notifications(svc, user), notes + 1);
  {
    // What it held is offered again.
    auto conn = svc.app().db().acquire();
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM refund_requests WHERE user_id = ? AND status IN "
                           "('pending', 'approved', 'processing')",
                           user),
              0);
  }
  // A decided form refuses a second decision, and a rejected refund cannot be synced; both answer
  // 409.
  EXPECT_EQ(decide(svc, token, app["approval_id"], {{"decision", "approve"}}).status, 409);
  Resp sync = svc.post("/api/v1/finance/refund-requests/" + id + "/sync", json::object(), token);
  EXPECT_EQ(sync.status, 409);
}

TEST(FinanceRefunds, SyncCompletesWhatTheChannelHoldsAndOnlyThat) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  // Runs for both a processing and an approved seeded application. Passing time alone does not
  // complete them, an explicit sync does and debits the balance, and a second sync is refused with
  // 409.
  for (const char* status : {"processing", "approved"}) {
    const json app = first_refund(svc, token, status);
    const std::string id = app["id"];
    const std::string user = applicant_of(svc, id);
    const std::int64_t balance = recharge_balance(svc, user);
    // A seeded refund whose channel report was lost stays with the channel however long.
    svc.clock().advance_ms(2 * kChannelRefundMs);
    read(svc, token, "/finance/refund-requests");
    EXPECT_EQ(refund_status(svc, id), status);
    Resp r = svc.post("/api/v1/finance/refund-requests/" + id + "/sync", json::object(), token);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(refund_status(svc, id), "succeeded") << status;
    EXPECT_EQ(recharge_balance(svc, user), balance - micros(app["amount"]));
    EXPECT_EQ(svc.post("/api/v1/finance/refund-requests/" + id + "/sync", json::object(), token).status, 409);
  }
  // An unknown refund id is a 404, not a 409.
  EXPECT_EQ(svc.post("/api/v1/finance/refund-requests/nope/sync", json::object(), token).status, 404);
}

TEST(FinanceRefunds, ChannelFailsARefundWhoseMoneyWasSpentMeanwhile) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json app = first_refund(svc, token, "processing");
  const std::string id = app["id"];
  const std::string user = applicant_of(svc, id);
  {
    auto conn = svc.app().db().acquire();
    // With the balance at zero, the sync still answers 200 but marks the refund failed, leaves the
    // balance at 0 and puts the order back to paid.
    conn->run("UPDATE billing_accounts SET recharge_micros = 0 WHERE user_id = ?", user);
  }
  ASSERT_EQ(svc.post("/api/v1/finance/refund-requests/" + id + "/sync", json::object(), token).status, 200);
  EXPECT_EQ(refund_status(svc, id), "failed");
  EXPECT_EQ(recharge_balance(svc, user), 0);
  EXPECT_EQ(order_statuses(svc, id), std::vector<std::string>{"paid"});
}

TEST(FinanceRefunds, AFormHandedToSomeoneWithoutFinanceApproveMovesNoMoney) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json app = first_refund(svc, token, "pending");
  const std::string approval = app["approval_id"];
  {
    // The operator may read approvals but not decide money.
    auto conn = svc.app().db().acquire();
    // The form is handed to the operator directly in the database; deciding money still needs
    // finance-approve permission, so the approval is a 403 and the application stays pending.
    conn->run("UPDATE approval_forms SET assignee_id = ? WHERE id = ?", user_id_of(svc, kOperator), approval);
  }
  Resp r = decide(svc, svc.sign_in(kOperator), approval, {{"decision", "approve"}});
  EXPECT_EQ(r.status, 403) << r.text;
  EXPECT_EQ(refund_status(svc, app["id"]), "pending");
}

// --- Reconciliation ---

TEST(FinanceReconciliation, SeededRunFoundTheShortWechatDayAndHaltedBilling) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const json rec = read(svc, token, "/finance/reconciliation");
  // The seeded state has billing halted with a CJK reason and at least 15 accounts checked. It has
  // exactly one difference: the wechat_pay day came up short by 12.30, with the difference taken
  // as actual minus expected.
  EXPECT_TRUE(rec["halted"].get<bool>());
  EXPECT_TRUE(has_cjk(rec["halted_reason"].get<std::string>()));
  EXPECT_TRUE(rec["checked_at"].is_string());
  EXPECT_GE(rec["checked_accounts"].get<int>(), 15);
  ASSERT_EQ(rec["differences"].size(), 1u) << rec.dump();
  const json& d = rec["differences"][0];
  EXPECT_EQ(d["diff_amount"], "-12.30");
  EXPECT_EQ(micros(d["actual_amount"]) - micros(d["expected_amount"]), -12'300'000);
  // The scope text starts with the channel's display name.
  EXPECT_EQ(d["scope"].get<std::string>().rfind("微信支付", 0), 0u);
}

TEST(FinanceReconciliation, RunOnRequestFindsTheDifferenceAgainAndResumeClearsTheHalt) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  const std::string before = read(svc, token, "/finance/reconciliation")["checked_at"];
  // Resume clears the halt; resuming again when nothing is halted is a 409.
  Resp resume = svc.post("/api/v1/finance/reconciliation/resume", json::object(), token);
  ASSERT_EQ(resume.status, 200) << resume.text;
  EXPECT_FALSE(read(svc, token, "/finance/reconciliation")["halted"].get<bool>());
  EXPECT_EQ(svc.post("/api/v1/finance/reconciliation/resume", json::object(), token).status, 409);

  // A run queues a billing task, and the clock is moved 3 seconds so the task has run before the
  // next read.
  Resp run = svc.post("/api/v1/finance/reconciliation/run", json::object(), token);
  ASSERT_EQ(run.status, 200) << run.text;
  EXPECT_EQ(run.data()["task_type"], "billing");
  svc.clock().advance_ms(3 * kSecondMs);
  const json after = read(svc, token, "/finance/reconciliation");
  EXPECT_NE(after["checked_at"], before);
  EXPECT_TRUE(after["halted"].get<bool>());
  ASSERT_EQ(after["differences"].size(), 1u);
  EXPECT_EQ(after["differences"][0]["diff_amount"], "-12.30");

  // Once the channel's figure is corrected, a run finds nothing and billing stays resumed.
  {
    auto conn = svc.app().db().acquire();
    // The scope reads "<channel name> · <date>", so cutting off the prefix leaves the stat_date;
    // raising that settlement by 12.30 closes the gap.
    conn->run("UPDATE channel_settlements SET amount_micros = amount_micros + 12300000 WHERE channel = 'wechat_pay' "
              "AND stat_date = ?",
              after["differences"][0]["scope"].get<std::string>().substr(std::string("微信支付 · ").size()));
  }
  ASSERT_EQ(svc.post("/api/v1/finance/reconciliation/resume", json::object(), token).status, 200);
  ASSERT_EQ(svc.post("/api/v1/finance/reconciliation/run", json::object(), token).status, 200);
  svc.clock().advance_ms(3 * kSecondMs);
  const json clean = read(svc, token, "/finance/reconciliation");
  EXPECT_TRUE(clean["differences"].empty()) << clean.dump();
  EXPECT_FALSE(clean["halted"].get<bool>());
}

TEST(FinanceReconciliation, PaidOrdersOfADayTheChannelSettledDifferentlyAreFound) {
  TestService svc;
  const std::string token = svc.sign_in(kFinance);
  // Billing is resumed first, so any later halt comes from this test's run.
  ASSERT_EQ(svc.post("/api/v1/finance/reconciliation/resume", json::object(), token).status, 200);
  // An order booked for a day whose settlement the channel already reported.
  std::string settled_day;
  {
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT stat_date FROM channel_settlements WHERE channel = 'alipay' "
                          "ORDER BY stat_date DESC LIMIT 1");
    ASSERT_TRUE(st.step());
    settled_day = st.text(0);
  }
  // The order is paid at 06:00 UTC on the latest day alipay already settled. The settlement lacks
  // these 66.00, so the run should report -66.00 for that day and halt billing.
  const std::int64_t two_days_ago = parse_iso_timestamp(settled_day + "T06:00:00Z").value();
  insert_paid_order(svc, "13900000004", "credit_pack", "alipay", 66'000'000, two_days_ago);
  ASSERT_EQ(svc.post("/api/v1/finance/reconciliation/run", json::object(), token).status, 200);
  svc.clock().advance_ms(3 * kSecondMs);
  const json rec = read(svc, token, "/finance/reconciliation");
  bool found = false;
  for (const json& d : rec["differences"]) {
    if (d["scope"] == "支付宝 · " + utc_day(two_days_ago)) {
      found = true;
      EXPECT_EQ(d["diff_amount"], "-66.00");
    }
  }
  EXPECT_TRUE(found) << rec.dump();
  EXPECT_TRUE(rec["halted"].get<bool>());
}

}  // namespace
}  // namespace orvane::testing
