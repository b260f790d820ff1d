/*
 * Tests the pricing admin endpoints: model prices keyed by model code and billing item, and
 * subscription plans keyed by plan code. Each test starts a fresh TestService, signs in a seeded
 * user, posts JSON bodies and compares the returned data with later list reads. price_body fills
 * every price field so a test only names the fields it cares about, and find_price and find_plan
 * search the list responses. The tests cover overwriting and versioning, refusals that store
 * nothing, plans taken off sale leaving the buyer's account page, and which roles may read or
 * write.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace orvane::testing {
namespace {

// Builds a complete price request in which every sale and cost field starts as the string "0".
// Overrides then replace or add keys one at a time and keep the JSON type they were given, so
// {"input_price", 2} sends a number rather than a string, which one refusal case relies on.
json price_body(const std::string& model, const std::string& item, json overrides = json::object()) {
  json body = {{"model_code", model},         {"billing_item", item},          {"input_price", "0"},
               {"output_price", "0"},         {"cached_input_price", "0"},     {"unit_price", "0"},
               {"cost_input_price", "0"},     {"cost_output_price", "0"},      {"cost_cached_input_price", "0"},
               {"cost_unit_price", "0"}};
  // An override key that is not among the defaults is simply added to the body.
  for (auto it = overrides.begin(); it != overrides.end(); ++it) body[it.key()] = it.value();
  return body;
}

// Returns the first row whose model_code and billing_item both match, or JSON null when none does,
// so a missing record makes the caller's field comparisons fail.
json find_price(const json& rows, const std::string& model, const std::string& item) {
  for (const auto& r : rows) {
    if (r["model_code"] == model && r["billing_item"] == item) return r;
  }
  return nullptr;
}

// Returns the plan whose code matches, or null when it is absent; tests call is_null() on the
// result to assert a plan is not listed.
json find_plan(const json& rows, const std::string& code) {
  for (const auto& r : rows) {
    if (r["code"] == code) return r;
  }
  return nullptr;
}

// The seed lists model code "default" first, with one active record for each of the four billing
// items and exactly one archived record overall. Amounts come back as strings with at least two
// decimals, so an unused input price reads "0.00".
TEST(Pricing, SeededPricesCoverEveryItemWithOneArchivedRecord) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  Resp prices = svc.get("/api/v1/pricing/prices", finance);
  ASSERT_EQ(prices.status, 200) << prices.text;
  ASSERT_FALSE(prices.data().empty());
  EXPECT_EQ(prices.data()[0]["model_code"], "default");
  for (const char* item : {"dialogue", "text", "image", "video"}) {
    EXPECT_EQ(find_price(prices.data(), "default", item)["status"], "active") << item;
  }
  int archived = 0;
  // Adding the comparison result counts 1 for each archived row.
  for (const auto& r : prices.data()) archived += r["status"] == "archived";
  EXPECT_EQ(archived, 1);
  json video = find_price(prices.data(), "default", "video");
  EXPECT_EQ(video["unit_price"], "3.08");
  EXPECT_EQ(video["cost_unit_price"], "2.40");
  EXPECT_EQ(video["input_price"], "0.00");
}

// Saving a model and item pair that already exists overwrites that record in place: the id stays
// the same, version rises by one and effective_from moves to the time of the save.
TEST(Pricing, EachSaveOverwritesTheRecordAndRaisesItsVersion) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  // The first save of a new pair creates version 1 as active, and its six decimal places are kept
  // exactly as sent.
  Resp first = svc.post("/api/v1/pricing/prices",
                        price_body("kimi-k2", "text", {{"input_price", "0.123456"}, {"output_price", "8"}}), admin);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.data()["version"], 1);
  EXPECT_EQ(first.data()["input_price"], "0.123456");
  EXPECT_EQ(first.data()["status"], "active");

  // Advancing the test clock by a minute makes the second save's effective_from differ from the
  // first one's.
  svc.clock().advance_ms(60'000);
  // An empty cache-hit price counts as 0.
  Resp second = svc.post("/api/v1/pricing/prices",
                         price_body("kimi-k2", "text", {{"input_price", "0"}, {"output_price", "2"},
                                                        {"cached_input_price", ""}}),
                         admin);
  ASSERT_EQ(second.status, 200) << second.text;
  EXPECT_EQ(second.data()["version"], 2);
  EXPECT_EQ(second.data()["id"], first.data()["id"]);
  // Amounts are normalised to at least two decimals, so "2" comes back as "2.00".
  EXPECT_EQ(second.data()["output_price"], "2.00");
  EXPECT_EQ(second.data()["cached_input_price"], "0.00");
  EXPECT_NE(second.data()["effective_from"], first.data()["effective_from"]);

  // After the overwrite the list holds exactly one row for this model, and it equals the second
  // save's response.
  Resp list = svc.get("/api/v1/pricing/prices", admin);
  int rows = 0;
  for (const auto& r : list.data()) rows += r["model_code"] == "kimi-k2";
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(find_price(list.data(), "kimi-k2", "text"), second.data());

  // The same model priced for another item is a record of its own.
  Resp image = svc.post("/api/v1/pricing/prices", price_body("kimi-k2", "image", {{"unit_price", "0.3"}}), admin);
  // The image record starts at version 1, because versions count separately for each model and
  // item pair.
  EXPECT_EQ(image.data()["version"], 1);

  // Pricing an archived record again brings it back into effect with the next version.
  json archived = find_price(list.data(), "glm-4-plus", "dialogue");
  ASSERT_EQ(archived["status"], "archived");
  Resp revived = svc.post("/api/v1/pricing/prices",
                          price_body("glm-4-plus", "dialogue", {{"input_price", "4"}, {"output_price", "4"}}), admin);
  EXPECT_EQ(revived.data()["status"], "active");
  EXPECT_EQ(revived.data()["version"], archived["version"].get<int>() + 1);
}

// Each case must return 400 with exactly the expected message. These show the rules: blank model
// codes, or codes with whitespace, are refused. Amounts must be non-negative decimal strings with
// at most six places, so exponent notation and JSON numbers are refused. Dialogue and text prices
// need a nonzero input or output price. Image and video prices need a nonzero unit_price, and a
// nonzero cost_unit_price or input_price does not count. Billing items are limited to four values.
TEST(Pricing, PriceRefusalsLeaveNothingBehind) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  struct Case {
    json body;
    const char* message;
  };
  const std::vector<Case> cases = {
      {price_body("  ", "text", {{"input_price", "1"}}), "请填写模型编码（通用定价键用 default）"},
      {price_body("bad-amount", "text", {{"input_price", "0.1234567"}}), "单价必须是非负金额（单位：元，最多 6 位小数）"},
      {price_body("bad-amount", "text", {{"input_price", "-1"}}), "单价必须是非负金额（单位：元，最多 6 位小数）"},
      {price_body("bad-amount", "text", {{"cost_output_price", "1e3"}}), "单价必须是非负金额（单位：元，最多 6 位小数）"},
      {price_body("bad-amount", "text", {{"input_price", 2}}), "单价必须是非负金额（单位：元，最多 6 位小数）"},
      {price_body("zero-tokens", "dialogue"), "对话 / 文本定价的输入与输出单价不能同时为 0"},
      {price_body("zero-unit", "image", {{"cost_unit_price", "0.2"}}), "图片 / 视频定价的单价不能为 0"},
      {price_body("zero-unit", "video", {{"input_price", "3"}}), "图片 / 视频定价的单价不能为 0"},
      {price_body("odd-item", "audio", {{"unit_price", "1"}}), "计费项只能是对话与编排、文本、图片或视频"},
      {price_body("with space", "text", {{"input_price", "1"}}), "模型编码不能含空白字符，且不超过 64 个字符"},
  };
  for (const auto& c : cases) {
    Resp r = svc.post("/api/v1/pricing/prices", c.body, admin);
    EXPECT_EQ(r.status, 400) << c.body.dump() << r.text;
    EXPECT_EQ(r.body["message"], c.message) << c.body.dump();
  }
  Resp list = svc.get("/api/v1/pricing/prices", admin);
  // None of the refused model codes may have left a row behind in the list.
  for (const char* code : {"bad-amount", "zero-tokens", "zero-unit", "odd-item", "with space"}) {
    for (const auto& r : list.data()) EXPECT_NE(r["model_code"], code);
  }
  // Input 0 with output 2 is a valid dialogue price.
  Resp ok = svc.post("/api/v1/pricing/prices", price_body("zero-input", "dialogue", {{"output_price", "2"}}), admin);
  EXPECT_EQ(ok.status, 200) << ok.text;
}

// Plans are upserted by code. The response's id equals the code, and grant_amount follows
// price_amount when it is not sent. The account page's plan list shows only plans that are on
// sale.
TEST(Pricing, PlansOverwriteByCodeAndOffSalePlansLeaveTheAccountPage) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string buyer = svc.sign_in(kOperator);
  Resp plans = svc.get("/api/v1/pricing/plans", admin);
  ASSERT_EQ(plans.status, 200) << plans.text;
  // The seed has week_standard on sale and week_lite off sale.
  EXPECT_EQ(find_plan(plans.data(), "week_standard")["active"], true);
  EXPECT_EQ(find_plan(plans.data(), "week_lite")["active"], false);

  Resp created = svc.post("/api/v1/pricing/plans",
                          json{{"code", "month_plus"}, {"name", "进阶月卡"}, {"cycle", "month"},
                               {"price_amount", "299"}, {"active", true}},
                          admin);
  ASSERT_EQ(created.status, 200) << created.text;
  EXPECT_EQ(created.data(), (json{{"id", "month_plus"}, {"code", "month_plus"}, {"name", "进阶月卡"},
                                  {"cycle", "month"}, {"price_amount", "299.00"}, {"grant_amount", "299.00"},
                                  {"active", true}}));
  // A plan saved as active shows up in the buyer's credits page at once.
  EXPECT_FALSE(find_plan(svc.get("/api/v1/billing/credits", buyer).data()["plans"], "month_plus").is_null());

  // Posting the same code again replaces name, cycle, price and on-sale state. grant_amount
  // follows the new price, so "88.8" gives "88.80".
  Resp changed = svc.post("/api/v1/pricing/plans",
                          json{{"code", "month_plus"}, {"name", "进阶周卡"}, {"cycle", "week"},
                               {"price_amount", "88.8"}, {"active", false}},
                          admin);
  ASSERT_EQ(changed.status, 200) << changed.text;
  EXPECT_EQ(changed.data()["grant_amount"], "88.80");
  Resp after = svc.get("/api/v1/pricing/plans", admin);
  // The overwrite adds no row: the count is one more than the seed, from the first create only.
  EXPECT_EQ(after.data().size(), plans.data().size() + 1);
  EXPECT_EQ(find_plan(after.data(), "month_plus")["cycle"], "week");
  // Off sale: gone from the account page and not for sale any more.
  EXPECT_TRUE(find_plan(svc.get("/api/v1/billing/credits", buyer).data()["plans"], "month_plus").is_null());
  // Ordering a plan that is off sale is refused with 400.
  Resp order = svc.post("/api/v1/billing/subscription-orders",
                        json{{"plan_code", "month_plus"}, {"channel", "alipay"},
                             {"idempotency_key", "5b0c3f9e-4d7a-4b8e-9a61-2f4e8c1d7a30"}},
                        buyer);
  EXPECT_EQ(order.status, 400) << order.text;

  struct Case {
    json body;
    const char* message;
  };
  // A whitespace-only name counts as missing. The price must be a number greater than 0, the cycle
  // must be week or month, and active must be a JSON boolean rather than a string.
  const std::vector<Case> refusals = {
      {json{{"code", ""}, {"name", "月卡"}, {"cycle", "month"}, {"price_amount", "59"}}, "请填写套餐编码与名称"},
      {json{{"code", "m1"}, {"name", "  "}, {"cycle", "month"}, {"price_amount", "59"}}, "请填写套餐编码与名称"},
      {json{{"code", "m1"}, {"name", "月卡"}, {"cycle", "month"}, {"price_amount", "0"}}, "套餐价格必须是大于 0 的金额（元）"},
      {json{{"code", "m1"}, {"name", "月卡"}, {"cycle", "month"}, {"price_amount", "abc"}}, "套餐价格必须是大于 0 的金额（元）"},
      {json{{"code", "m1"}, {"name", "月卡"}, {"cycle", "year"}, {"price_amount", "59"}}, "周期只能是周卡或月卡"},
      {json{{"code", "m1"}, {"name", "月卡"}, {"cycle", "month"}, {"price_amount", "59"}, {"active", "yes"}},
       "在售状态必须是 true 或 false"},
  };
  for (const auto& c : refusals) {
    Resp r = svc.post("/api/v1/pricing/plans", c.body, admin);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.body["message"], c.message) << c.body.dump();
  }
  // None of the refused requests created plan m1.
  EXPECT_TRUE(find_plan(svc.get("/api/v1/pricing/plans", admin).data(), "m1").is_null());
}

// Finance can read the plans, but its writes get 403 in the standard envelope even though the
// bodies are incomplete, so the permission check comes before validation. An operator cannot even
// read prices.
TEST(Pricing, FinanceReadsOnlyAndOthersAreRefused) {
  TestService svc;
  const std::string finance = svc.sign_in(kFinance);
  const std::string op = svc.sign_in(kOperator);
  EXPECT_EQ(svc.get("/api/v1/pricing/plans", finance).status, 200);
  for (const char* path : {"/api/v1/pricing/prices", "/api/v1/pricing/plans"}) {
    Resp r = svc.post(path, json{{"code", "x"}}, finance);
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_TRUE(r.is_envelope());
  }
  EXPECT_EQ(svc.get("/api/v1/pricing/prices", op).status, 403);
}

}  // namespace
}  // namespace orvane::testing
