/*
 * Tests ordering and paying: recharge amount parsing, order creation and idempotency, payment
 * through the mock payment page, order expiry and cancellation, subscription cards, usage
 * summaries and access rights. Orders are created either through the HTTP routes or by calling
 * create_recharge_order and create_subscription_order directly, which returns the pay token.
 * Paying means posting a form to /mock-pay/ with that token. Order status and balances are then
 * read back through the API. Several tests move the TestService clock to cross an order's lifetime
 * or a subscription's refund window.
 */
#include <gtest/gtest.h>

#include "billing/payments.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"
#include "support.h"

namespace orvane::testing {
namespace {

// The content type of the mock payment page's form post.
const char* kForm = "application/x-www-form-urlencoded";

std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// An empty key becomes a fresh UUID, so each call is a distinct order unless a key is passed.
json recharge_body(const json& amount, const std::string& channel = "alipay", const std::string& key = "") {
  return json{{"amount", amount}, {"channel", channel}, {"idempotency_key", key.empty() ? new_uuid() : key}};
}

json account(TestService& svc, const std::string& token) {
  Resp r = svc.get("/api/v1/billing/account", token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data();
}

// An order made the way the route makes it, keeping the 模拟支付 token the QR code carries.
CreatedOrder order_with_token(TestService& svc, const std::string& phone, std::int64_t yuan) {
  auto conn = svc.app().db().acquire();
  // Whole yuan become micros, and the time comes from the app's clock, so it follows the test
  // clock.
  return create_recharge_order(*conn, user_id_of(svc, phone), "alipay", yuan * 1'000'000, new_uuid(),
                               svc.app().now_ms());
}

Resp pay_page_post(TestService& svc, const std::string& token, const std::string& decision) {
  // Sends the decision as a form field without a session token. The page is reached through its
  // pay token alone.
  return svc.request("POST", "/mock-pay/" + token, "decision=" + decision, kForm);
}

std::string status_of(TestService& svc, const std::string& token, const std::string& order_id) {
  // value() yields an empty string when status is missing, so the comparison fails instead of
  // throwing.
  Resp r = svc.post("/api/v1/billing/recharge-orders/" + order_id + "/query", json::object(), token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.data().value("status", "");
}

TEST(BillingAmounts, RechargeAmountsAreWholeYuanFromFiveToFiftyThousand) {
  struct Case {
    json amount;
    std::optional<std::int64_t> micros;
    std::string error;
  };
  // Accepted values are whole yuan from 5 to 50000, including leading zeros and a JSON integer, so
  // "0050" gives 50,000,000 micros. A 20-digit string is refused as over the limit. Fractions,
  // signs, spaces and exponents in a string get the integer-only message, while the JSON number
  // 12.5 gets the minimum message instead.
  const Case cases[] = {
      {"5", 5'000'000, ""},
      {"50000", 50'000'000'000, ""},
      {"0050", 50'000'000, ""},
      {50, 50'000'000, ""},
      {"4", std::nullopt, "充值金额最低为5元"},
      {"0", std::nullopt, "充值金额最低为5元"},
      {"", std::nullopt, "充值金额最低为5元"},
      {nullptr, std::nullopt, "充值金额最低为5元"},
      {"50001", std::nullopt, "单笔充值上限为50000元"},
      {"99999999999999999999", std::nullopt, "单笔充值上限为50000元"},
      {"12.5", std::nullopt, "充值金额仅支持整数元"},
      {"-10", std::nullopt, "充值金额仅支持整数元"},
      {" 10", std::nullopt, "充值金额仅支持整数元"},
      {"1e3", std::nullopt, "充值金额仅支持整数元"},
      {12.5, std::nullopt, "充值金额最低为5元"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount.dump());
    try {
      const std::int64_t micros = parse_recharge_amount(c.amount);
      // An input accepted when it should have been refused fails here, with the parsed value
      // shown.
      ASSERT_TRUE(c.micros) << "accepted as " << micros;
      EXPECT_EQ(micros, *c.micros);
    } catch (const ApiError& e) {
      ASSERT_FALSE(c.micros) << e.message;
      EXPECT_EQ(e.status, 400);
      EXPECT_EQ(e.message, c.error);
    }
  }
}

TEST(BillingOrders, NewOrdersArePendingWithAQrCodeAndRefusedForBadInput) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);

  Resp ok = svc.post("/api/v1/billing/recharge-orders", recharge_body("50", "wechat_pay"), admin);
  ASSERT_EQ(ok.status, 200) << ok.text;
  const json& o = ok.data();
  EXPECT_EQ(o["status"], "pending");
  EXPECT_EQ(o["amount"], "50.00");
  EXPECT_EQ(o["order_type"], "credit_pack");
  EXPECT_EQ(o["channel"], "wechat_pay");
  EXPECT_TRUE(o["paid_at"].is_null());
  const std::string no = o["out_trade_no"];
  // The trade number is 22 characters long and starts with "RC".
  EXPECT_EQ(no.size(), 22u) << no;
  EXPECT_EQ(no.rfind("RC", 0), 0u) << no;
  // The QR code is base64 text that decodes to an SVG document.
  auto svg = base64_decode(o["qr_svg_base64"].get<std::string>());
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("<svg"), std::string::npos);

  struct Bad {
    json body;
    std::string message;
  };
  // Each body breaks one rule: too small, too large, an unknown channel, an empty channel, or no
  // idempotency key.
  const Bad bad[] = {
      {recharge_body("4"), "充值金额最低为5元"},
      {recharge_body("50001"), "单笔充值上限为50000元"},
      {recharge_body("50", "paypal"), "请选择支付方式"},
      {recharge_body("50", ""), "请选择支付方式"},
      {json{{"amount", "50"}, {"channel", "alipay"}}, "缺少有效的幂等键"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.body.dump());
    Resp r = svc.post("/api/v1/billing/recharge-orders", b.body, admin);
    EXPECT_EQ(r.status, 400) << r.text;
    EXPECT_EQ(message_of(r), b.message);
  }

  // A closed channel refuses with its own reason, and the channel list says so.
  {
    auto conn = svc.app().db().acquire();
    // The channel is disabled straight in the table. Its stored reason is then returned verbatim
    // for both recharge and subscription orders.
    conn->run("UPDATE payment_channels SET available = 0, reason = '微信支付维护中' WHERE channel = 'wechat_pay'");
  }
  Resp closed = svc.post("/api/v1/billing/recharge-orders", recharge_body("50", "wechat_pay"), admin);
  EXPECT_EQ(closed.status, 400);
  EXPECT_EQ(message_of(closed), "微信支付维护中");
  Resp sub = svc.post("/api/v1/billing/subscription-orders",
                      json{{"plan_code", "week_standard"}, {"channel", "wechat_pay"}, {"idempotency_key", new_uuid()}},
                      admin);
  EXPECT_EQ(sub.status, 400);
  EXPECT_EQ(message_of(sub), "微信支付维护中");
  Resp channels = svc.get("/api/v1/billing/payment-channels", admin);
  ASSERT_EQ(channels.status, 200);
  // The channel list holds exactly two entries, alipay first, and the second shows the closure and
  // its reason.
  ASSERT_EQ(channels.data().size(), 2u);
  EXPECT_EQ(channels.data()[0], (json{{"channel", "alipay"}, {"available", true}, {"reason", nullptr}}));
  EXPECT_EQ(channels.data()[1],
            (json{{"channel", "wechat_pay"}, {"available", false}, {"reason", "微信支付维护中"}}));

  Resp unknown_plan = svc.post("/api/v1/billing/subscription-orders",
                               json{{"plan_code", "gold"}, {"channel", "alipay"}, {"idempotency_key", new_uuid()}},
                               admin);
  EXPECT_EQ(unknown_plan.status, 400);
  EXPECT_EQ(message_of(unknown_plan), "该订阅套餐不存在或已下架");
}

TEST(BillingOrders, TheSameIdempotencyKeyReturnsTheSameOrderWithoutAQrCode) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string finance = svc.sign_in(kFinance);
  const std::string key = new_uuid();
  Resp first = svc.post("/api/v1/billing/recharge-orders", recharge_body("20", "alipay", key), admin);
  Resp again = svc.post("/api/v1/billing/recharge-orders", recharge_body("20", "alipay", key), admin);
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.data()["id"], first.data()["id"]);
  EXPECT_TRUE(first.data()["qr_svg_base64"].is_string());
  // A retry returns the same order without a QR code.
  EXPECT_TRUE(again.data()["qr_svg_base64"].is_null());
  // Keys belong to their user: someone else's same key is a new order.
  Resp other = svc.post("/api/v1/billing/recharge-orders", recharge_body("20", "alipay", key), finance);
  ASSERT_EQ(other.status, 200);
  EXPECT_NE(other.data()["id"], first.data()["id"]);
  EXPECT_TRUE(other.data()["qr_svg_base64"].is_string());
  auto conn = svc.app().db().acquire();
  // One key, two rows: one order for each user.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM payment_orders WHERE idempotency_key = ?", key), 2);
}

TEST(BillingPayment, PayingThroughTheMockPageCreditsOnceAndGrantsTheFirstRechargeGiftOnce) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  const json before = account(svc, finance);
  EXPECT_EQ(before["recharge_amount"], "0.00");
  EXPECT_EQ(before["available_amount"], "0.00");

  CreatedOrder first = order_with_token(svc, kFinance, 50);
  ASSERT_TRUE(first.pay_token);
  // The page shows the amount and the masked phone but never the full number, and it sends a
  // Content-Security-Policy header that denies everything by default.
  Resp page = svc.get("/mock-pay/" + *first.pay_token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("¥50.00"), std::string::npos);
  EXPECT_NE(page.text.find("138****0003"), std::string::npos);
  EXPECT_EQ(page.text.find("13800000003"), std::string::npos);
  EXPECT_NE(page.text.find("确认支付"), std::string::npos);
  EXPECT_NE(page.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);

  Resp paid = pay_page_post(svc, *first.pay_token, "confirm");
  EXPECT_EQ(paid.status, 200) << paid.text;
  EXPECT_NE(paid.text.find("支付成功"), std::string::npos);
  EXPECT_EQ(status_of(svc, finance, first.order_id), "paid");
  json after = account(svc, finance);
  EXPECT_EQ(after["recharge_amount"], "50.00");
  EXPECT_EQ(after["available_amount"], "51.00");  // with the first-recharge gift

  // The page refuses a second payment and nothing more is credited.
  Resp twice = pay_page_post(svc, *first.pay_token, "confirm");
  EXPECT_EQ(twice.status, 410);
  EXPECT_NE(twice.text.find("已经支付过"), std::string::npos);
  EXPECT_EQ(svc.get("/mock-pay/" + *first.pay_token).status, 410);

  CreatedOrder second = order_with_token(svc, kFinance, 20);
  ASSERT_EQ(pay_page_post(svc, *second.pay_token, "confirm").status, 200);
  after = account(svc, finance);
  // The second recharge of 20 adds to the balance, and available stays exactly one above recharge,
  // so the gift was granted only once.
  EXPECT_EQ(after["recharge_amount"], "70.00");
  EXPECT_EQ(after["available_amount"], "71.00");
  auto conn = svc.app().db().acquire();
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM gift_entries WHERE user_id = ? AND source = 'first_recharge'",
                         user_id_of(svc, kFinance)),
            1);
  auto order = conn->query("SELECT channel_txn_id, paid_at FROM payment_orders WHERE id = ?", first.order_id);
  ASSERT_TRUE(order.step());
  EXPECT_FALSE(order.is_null(0));
  // The clock has not moved, so paid_at equals the app's current time.
  EXPECT_EQ(order.int64(1), svc.app().now_ms());
}

TEST(BillingPayment, UnknownExpiredAndDeclinedOrdersAreRefused) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  // Random tokens are unknown both when viewing and when posting.
  EXPECT_EQ(svc.get("/mock-pay/" + random_hex(32)).status, 404);
  EXPECT_EQ(pay_page_post(svc, random_hex(32), "confirm").status, 404);

  CreatedOrder late = order_with_token(svc, kFinance, 30);
  // One second before the lifetime ends the order is still pending, and at exactly kOrderTtlMs it
  // reads closed.
  svc.clock().advance_ms(kOrderTtlMs - 1000);
  EXPECT_EQ(status_of(svc, finance, late.order_id), "pending");
  svc.clock().advance_ms(1000);
  EXPECT_EQ(status_of(svc, finance, late.order_id), "closed");
  Resp page = svc.get("/mock-pay/" + *late.pay_token);
  EXPECT_EQ(page.status, 410);
  EXPECT_NE(page.text.find("已取消或已过期"), std::string::npos);
  EXPECT_EQ(pay_page_post(svc, *late.pay_token, "confirm").status, 410);

  CreatedOrder declined = order_with_token(svc, kFinance, 30);
  // An unknown decision is refused and leaves the order pending. Cancel closes it without any
  // credit.
  EXPECT_EQ(pay_page_post(svc, *declined.pay_token, "bogus").status, 400);
  EXPECT_EQ(status_of(svc, finance, declined.order_id), "pending");
  EXPECT_EQ(pay_page_post(svc, *declined.pay_token, "cancel").status, 200);
  EXPECT_EQ(status_of(svc, finance, declined.order_id), "closed");
  EXPECT_EQ(account(svc, finance)["recharge_amount"], "0.00");
}

TEST(BillingPayment, ASubscriptionStartsTheCardAndItsBalanceAndIsRefundableAtFirst) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  CreatedOrder order;
  {
    auto conn = svc.app().db().acquire();
    // A subscription order gets an "SB" trade number and the plan's 49 yuan, or 49,000,000 micros.
    order = create_subscription_order(*conn, user_id_of(svc, kFinance), "week_standard", "alipay", new_uuid(),
                                      svc.app().now_ms());
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM payment_orders WHERE id = ? AND out_trade_no LIKE 'SB%' "
                           "AND amount_micros = 49000000",
                           order.order_id),
              1);
  }
  Resp none = svc.get("/api/v1/billing/credits", finance);
  // There is no subscription until the order is paid.
  EXPECT_TRUE(none.data()["subscription"].is_null());
  ASSERT_EQ(pay_page_post(svc, *order.pay_token, "confirm").status, 200);
  Resp credits = svc.get("/api/v1/billing/credits", finance);
  ASSERT_EQ(credits.status, 200);
  const json& sub = credits.data()["subscription"];
  ASSERT_TRUE(sub.is_object()) << credits.text;
  EXPECT_EQ(sub["plan_code"], "week_standard");
  EXPECT_EQ(sub["cycle"], "week");
  EXPECT_EQ(sub["refundable_amount"], "49.00");
  // A weekly cycle ends seven days after payment.
  EXPECT_EQ(sub["current_period_end"], iso_utc(svc.app().now_ms() + 7 * 24 * 3600 * 1000LL));
  json acc = account(svc, finance);
  // The card's 49 yuan is available, but the recharge balance stays at zero.
  EXPECT_EQ(acc["available_amount"], "49.00");
  EXPECT_EQ(acc["recharge_amount"], "0.00");  // a card is no recharge: no first-recharge gift either
  // After a day it can no longer be refunded.
  svc.clock().advance_ms(24 * 3600 * 1000LL);
  EXPECT_EQ(svc.get("/api/v1/billing/credits", finance).data()["subscription"]["refundable_amount"], "0.00");
}

TEST(BillingOrders, CancelClosesOnlyAPendingOrderOfOnesOwn) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string finance = svc.sign_in(kFinance);
  CreatedOrder pending = order_with_token(svc, kFinance, 10);
  CreatedOrder paid = order_with_token(svc, kFinance, 10);
  ASSERT_EQ(pay_page_post(svc, *paid.pay_token, "confirm").status, 200);

  // Someone else's order is not theirs to see or close.
  EXPECT_EQ(svc.post("/api/v1/billing/recharge-orders/" + pending.order_id + "/cancel", json::object(), admin).status,
            404);
  EXPECT_EQ(svc.post("/api/v1/billing/recharge-orders/" + pending.order_id + "/query", json::object(), admin).status,
            404);
  EXPECT_EQ(status_of(svc, finance, pending.order_id), "pending");

  Resp c = svc.post("/api/v1/billing/recharge-orders/" + pending.order_id + "/cancel", json::object(), finance);
  EXPECT_EQ(c.status, 200);
  EXPECT_EQ(c.data()["status"], "closed");
  // Cancelling a paid order succeeds but leaves it paid.
  Resp keep = svc.post("/api/v1/billing/recharge-orders/" + paid.order_id + "/cancel", json::object(), finance);
  EXPECT_EQ(keep.status, 200);
  EXPECT_EQ(keep.data()["status"], "paid");
  EXPECT_EQ(svc.post("/api/v1/billing/recharge-orders/nope/cancel", json::object(), finance).status, 404);
  // A closed order can no longer be paid.
  EXPECT_EQ(pay_page_post(svc, *pending.pay_token, "confirm").status, 410);
  // Only the paid order's 10 yuan was credited.
  EXPECT_EQ(account(svc, finance)["recharge_amount"], "10.00");
}

TEST(BillingUsage, WindowsSumTheirUtcDaysAndTextIncludesDialogue) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  const std::string fid = user_id_of(svc, kFinance);
  {
    auto conn = svc.app().db().acquire();
    struct Row {
      const char* day;
      const char* item;
      std::int64_t quantity, charged;
    };
    // Three rows fall in the queried window, one on the clock's day two days later, and one in the
    // month before.
    const Row rows[] = {
        {"2026-12-10", "dialogue", 1000, 1'500'000}, {"2026-12-10", "text", 500, 250'000},
        {"2026-12-10", "image", 3, 810'000},         {"2026-12-12", "video", 12, 16'440'000},
        {"2026-12-15", "text", 200, 10'000},         {"2026-11-30", "image", 9, 9'000'000},
    };
    for (const auto& r : rows) {
      conn->run("INSERT INTO usage_daily(user_id, stat_date, billing_item, quantity, charged_micros) "
                "VALUES (?, ?, ?, ?, ?)",
                fid, std::string(r.day), std::string(r.item), r.quantity, r.charged);
    }
  }
  // The window covers the first three days, start and end inclusive: 1.50 + 0.25 + 0.81 + 16.44 =
  // 19.00.
  Resp r = svc.get(
      "/api/v1/billing/usage?start_at=2026-12-10T00%3A00%3A00.000Z&end_at=2026-12-12T23%3A59%3A59.999Z", finance);
  ASSERT_EQ(r.status, 200) << r.text;
  const json& u = r.data();
  EXPECT_EQ(u["total_charged_amount"], "19.00");
  // Dialogue and text quantities merge under "text" (1000 + 500 = 1500), listed as text, image,
  // video.
  EXPECT_EQ(u["items"], (json::array({json{{"user_item", "text"}, {"quantity", 1500}},
                                      json{{"user_item", "image"}, {"quantity", 3}},
                                      json{{"user_item", "video"}, {"quantity", 12}}})));
  // The day with no rows still appears, as zeros.
  ASSERT_EQ(u["daily"].size(), 3u);  // every day of the window, quiet ones as zero
  // On the first day text_amount is 1.50 + 0.25, and video is zero.
  EXPECT_EQ(u["daily"][0], (json{{"stat_date", "2026-12-10"},
                                 {"text_amount", "1.75"},
                                 {"image_amount", "0.81"},
                                 {"video_amount", "0.00"},
                                 {"text_tokens", 1500},
                                 {"image_count", 3},
                                 {"video_seconds", 0}}));
  EXPECT_EQ(u["daily"][1]["text_tokens"], 0);
  EXPECT_EQ(u["daily"][2]["video_amount"], "16.44");

  // The clock starts on 2026-12-15 UTC: the last 7 days hold the 10th to the 15th.
  Resp week = svc.get("/api/v1/billing/usage?range_days=7", finance);
  ASSERT_EQ(week.status, 200);
  EXPECT_EQ(week.data()["daily"].size(), 7u);
  EXPECT_EQ(week.data()["daily"][6]["stat_date"], "2026-12-15");
  EXPECT_EQ(week.data()["total_charged_amount"], "19.01");
  // With no range given, the total also includes the previous month's 9.00 image row, giving
  // 28.01.
  EXPECT_EQ(svc.get("/api/v1/billing/usage", finance).data()["total_charged_amount"], "28.01");

  // Refused inputs are a reversed window, a non-date, a missing end, a start too far back, and
  // range_days of zero, non-numeric or 9999.
  const char* bad[] = {
      "?start_at=2026-12-12T00%3A00%3A00Z&end_at=2026-12-10T00%3A00%3A00Z",
      "?start_at=yesterday&end_at=2026-12-10T00%3A00%3A00Z",
      "?start_at=2026-12-10T00%3A00%3A00Z",
      "?start_at=2024-01-01T00%3A00%3A00Z&end_at=2026-12-10T00%3A00%3A00Z",
      "?range_days=0",
      "?range_days=abc",
      "?range_days=9999",
  };
  for (const char* q : bad) {
    SCOPED_TRACE(q);
    EXPECT_EQ(svc.get(std::string("/api/v1/billing/usage") + q, finance).status, 400);
  }
}

TEST(BillingAccess, AccountReadsNeedTheUsageRightAndTheDemoBalancesAreSeeded) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string reader = svc.sign_in(kReader);
  json a = account(svc, admin);
  // The administrator's seeded demo balances.
  EXPECT_EQ(a["recharge_amount"], "1286.50");
  EXPECT_EQ(a["total_consumed_amount"], "3412.80");
  Resp usage = svc.get("/api/v1/billing/usage?range_days=90", admin);
  ASSERT_EQ(usage.status, 200);
  // A 90-day range yields one daily row per day.
  EXPECT_EQ(usage.data()["daily"].size(), 90u);
  EXPECT_NE(usage.data()["total_charged_amount"], "0.00");
  const char* paths[] = {"/api/v1/billing/account", "/api/v1/billing/usage", "/api/v1/billing/payment-channels"};
  for (const char* p : paths) {
    SCOPED_TRACE(p);
    // The reader lacks the usage right and gets 403, while a request without a token gets 401.
    EXPECT_EQ(svc.get(p, reader).status, 403);
    EXPECT_EQ(svc.get(p).status, 401);
  }
  // The reader is also refused recharge orders.
  EXPECT_EQ(svc.post("/api/v1/billing/recharge-orders", recharge_body("50"), reader).status, 403);
  // The user menu's read stays open to every signed-in user.
  EXPECT_EQ(svc.get("/api/v1/billing/credits", reader).status, 200);
}

}  // namespace
}  // namespace orvane::testing
