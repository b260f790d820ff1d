/*
 * Tests the industry-pack admin API. It covers pack listing with readiness worked out from
 * registered adapters, the enable switch, preset saves that bump versions, rollout percentages,
 * rollback, and the bucket functions that pick which version a user is served. Most tests build a
 * fresh TestService, sign in as admin and drive HTTP calls through small helpers: send serialises
 * a JSON body, pack_of finds one pack in the list, preset_body rebuilds a save body from a listed
 * pack, and pack_audit reads audit rows straight from the database. Expected numbers come from the
 * seeded demo packs, so changing that seed data shifts them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/db.h"
#include "industry/industry_store.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Base path; single-pack routes append "/<code>" and then "/preset", "/rollout" or "/rollback".
const std::string kPacks = "/api/v1/industry/packs";

// Dumps the JSON body to text and sends it as application/json with the caller's token.
Resp send(TestService& svc, const std::string& method, const std::string& path, const json& body,
          const std::string& token) {
  return svc.request(method, path, body.dump(), "application/json", token);
}

// Fetches the whole pack list and returns the entry with a matching code. On a non-200 list or an
// unknown code it records a non-fatal failure and returns JSON null, so the test goes on and the
// later checks fail.
json pack_of(TestService& svc, const std::string& token, const std::string& code) {
  Resp list = svc.get(kPacks, token);
  EXPECT_EQ(list.status, 200) << list.text;
  for (const auto& p : list.data()) {
    if (p["code"] == code) return p;
  }
  ADD_FAILURE() << "no pack " << code;
  return nullptr;
}

// The preset body the page sends for a pack: its own values, adapters passed through.
json preset_body(const json& pack) {
  // Adapters are cut down to category and key, dropping the computed fields the list adds, such as
  // registered and missing_capabilities.
  json adapters = json::array();
  for (const auto& a : pack["required_adapters"]) adapters.push_back({{"category", a["category"]}, {"key", a["key"]}});
  return {{"name", pack["name"]},
          {"description", pack["description"]},
          {"content_forms", pack["content_forms"]},
          {"catch_channels", pack["catch_channels"]},
          {"attribution_focus", pack["attribution_focus"]},
          {"compliance_focus", pack["compliance_focus"]},
          {"core_metrics", pack["core_metrics"]},
          {"attribution_window_days", pack["attribution_window_days"]},
          {"required_adapters", adapters}};
}

// One audit_log row; before and after hold parsed JSON, or null when the column is NULL.
struct AuditRow {
  std::string action, target_id, decision;
  json before, after;
};

// Orders by created_at and then rowid, so rows written in the same instant keep their insertion
// order; tests index entries by position.
std::vector<AuditRow> pack_audit(TestService& svc, const std::string& code) {
  auto conn = svc.app().db().acquire();
  auto st = conn->query(
      "SELECT action, target_id, decision, before_json, after_json FROM audit_log "
      "WHERE target_type = 'industry_pack' AND target_id = ? ORDER BY created_at, rowid",
      code);
  std::vector<AuditRow> out;
  while (st.step()) {
    // A NULL column becomes the text "null", so it parses to JSON null instead of failing.
    out.push_back({st.text(0), st.text(1), st.text(2), json::parse(st.opt_text(3).value_or("null")),
                   json::parse(st.opt_text(4).value_or("null"))});
  }
  return out;
}

// The seed gives one pack enabled and ready, one disabled and not ready, and one enabled yet not
// ready.
TEST(IndustryPacks, DemoCoversEveryStateWithReadinessFromTheRegistry) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json beauty = pack_of(svc, admin, "medical_beauty");
  EXPECT_EQ(beauty["status"], "enabled");
  EXPECT_EQ(beauty["is_ready"], true);
  EXPECT_EQ(beauty["version"], 3);
  EXPECT_EQ(beauty["previous_version"], 2);
  EXPECT_EQ(beauty["rollout_percent"], 30);

  json food = pack_of(svc, admin, "food_beverage");
  EXPECT_EQ(food["status"], "disabled");
  EXPECT_EQ(food["is_ready"], false);
  EXPECT_TRUE(food["previous_version"].is_null());
  // An unregistered content platform, and a channel that is neither registered nor able
  // to report receipts.
  ASSERT_EQ(food["missing_adapters"].size(), 2u) << food["missing_adapters"];
  // Order matters here: the dianping entry is expected first and sms second.
  EXPECT_NE(food["missing_adapters"][0].get<std::string>().find("dianping"), std::string::npos);
  EXPECT_NE(food["missing_adapters"][1].get<std::string>().find("sms"), std::string::npos);
  for (const auto& a : food["required_adapters"]) {
    if (a["key"] == "sms") EXPECT_EQ(a["missing_capabilities"], json::array({"receipt"}));
    if (a["key"] == "xiaohongshu") EXPECT_EQ(a["registered"], true);
  }

  // local_retail stays enabled even though it is not ready, because the switch is not re-checked
  // when the list is read.
  json retail = pack_of(svc, admin, "local_retail");
  EXPECT_EQ(retail["status"], "enabled");
  EXPECT_EQ(retail["is_ready"], false);

  // Readiness is read now, not stored: registering the platform makes the pack ready.
  {
    // The inner block ends the connection's lifetime before the next request goes through the
    // service.
    auto conn = svc.app().db().acquire();
    conn->run("INSERT INTO platform_options(code, name, category, sort_order) VALUES ('kuaishou', '快手', "
              "'content_platform', 99)");
  }
  EXPECT_EQ(pack_of(svc, admin, "local_retail")["is_ready"], true);
}

TEST(IndustryPacks, SwitchRulesAndTheirAuditEntries) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  // status_after is compared only when the expected status is 200.
  struct Case {
    std::string code;
    json body;
    int status;
    std::string status_after;  // empty: unchanged
  };
  // Cases run in order and share state. education is enabled and then disabled. local_retail can
  // be switched off while unready but not back on. A string "true" or a missing field gives 400.
  const std::vector<Case> cases = {
      {"education", {{"enabled", true}}, 200, "enabled"},        // off and ready
      {"education", {{"enabled", false}}, 200, "disabled"},
      {"food_beverage", {{"enabled", true}}, 409, ""},           // off and not ready
      {"local_retail", {{"enabled", false}}, 200, "disabled"},   // on but no longer ready
      {"local_retail", {{"enabled", true}}, 409, ""},
      {"saas", {{"enabled", "true"}}, 400, ""},
      {"saas", json::object(), 400, ""},
      {"no_such_pack", {{"enabled", true}}, 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " " + c.body.dump());
    // Snapshot taken before the call; the unknown code skips it because pack_of would record a
    // failure.
    const std::string before = c.code == "no_such_pack" ? "" : pack_of(svc, admin, c.code)["status"];
    Resp r = send(svc, "PATCH", kPacks + "/" + c.code, c.body, admin);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.status == 200) {
      EXPECT_EQ(r.data()["status"], c.status_after);
      EXPECT_EQ(r.data()["code"], c.code);
    }
    if (c.code != "no_such_pack") {
      // A refused call must leave the stored status exactly as it was.
      EXPECT_EQ(pack_of(svc, admin, c.code)["status"], c.status == 200 ? c.status_after : before);
    }
  }
  // Repeats a refused switch to read its message, which names the missing adapter with its
  // category label.
  Resp refused = send(svc, "PATCH", kPacks + "/food_beverage", {{"enabled", true}}, admin);
  EXPECT_NE(refused.body["message"].get<std::string>().find("内容平台·dianping"), std::string::npos) << refused.text;

  // One allowed entry per change, none for a refused one.
  auto education = pack_audit(svc, "education");
  ASSERT_EQ(education.size(), 2u);
  EXPECT_EQ(education[0].action, "industry:write");
  EXPECT_EQ(education[0].decision, "allowed");
  EXPECT_EQ(education[0].before, json({{"status", "disabled"}}));
  EXPECT_EQ(education[0].after, json({{"status", "enabled"}}));
  // food_beverage was refused twice and has no entries.
  EXPECT_TRUE(pack_audit(svc, "food_beverage").empty());

  // A newcomer gets 403 on both list and switch, and education stays disabled, so the refused
  // write changed nothing.
  const std::string newcomer = svc.sign_in(kNewcomer);
  EXPECT_EQ(svc.get(kPacks, newcomer).status, 403);
  EXPECT_EQ(send(svc, "PATCH", kPacks + "/education", {{"enabled", true}}, newcomer).status, 403);
  EXPECT_EQ(pack_of(svc, admin, "education")["status"], "disabled");
}

TEST(IndustryPacks, PresetVersionsRolloutAndRollback) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json saas = pack_of(svc, admin, "saas");
  ASSERT_EQ(saas["version"], 1);

  // Without a previous version neither a rollout nor a rollback is possible.
  EXPECT_EQ(send(svc, "PUT", kPacks + "/saas/rollout", {{"percent", 20}}, admin).status, 409);
  EXPECT_EQ(send(svc, "POST", kPacks + "/saas/rollback", json::object(), admin).status, 409);

  // Whitespace around the name is trimmed. core_metrics [" a", "", "a", "b ", "   "] is trimmed,
  // stripped of blanks and deduplicated in first-seen order to ["a", "b"].
  json body = preset_body(saas);
  body["name"] = "  企业软件 SaaS ";
  body["core_metrics"] = json::array({" a", "", "a", "b ", "   "});
  body["attribution_window_days"] = 120;
  Resp saved = send(svc, "PUT", kPacks + "/saas/preset", body, admin);
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.data()["name"], "企业软件 SaaS");
  EXPECT_EQ(saved.data()["core_metrics"], json::array({"a", "b"}));
  EXPECT_EQ(saved.data()["attribution_window_days"], 120);
  // A save bumps 1 to 2, records 1 as previous and resets rollout to 0.
  EXPECT_EQ(saved.data()["version"], 2);
  EXPECT_EQ(saved.data()["previous_version"], 1);
  EXPECT_EQ(saved.data()["rollout_percent"], 0);
  EXPECT_EQ(saved.data()["required_adapters"], saas["required_adapters"]);

  struct RolloutCase {
    json percent;
    int status;
  };
  // Percent must be an integer from 0 to 100 inclusive; a fraction, a numeric string or null gives
  // 400. The 35, 0 and 100 cases each write an audit entry.
  for (const auto& c : std::vector<RolloutCase>{{35, 200}, {0, 200}, {100, 200}, {101, 400}, {-5, 400},
                                                {12.5, 400}, {"40", 400}, {nullptr, 400}}) {
    SCOPED_TRACE(c.percent.dump());
    EXPECT_EQ(send(svc, "PUT", kPacks + "/saas/rollout", {{"percent", c.percent}}, admin).status, c.status);
  }
  Resp rolled = send(svc, "PUT", kPacks + "/saas/rollout", {{"percent", 40}}, admin);
  ASSERT_EQ(rolled.status, 200);
  EXPECT_EQ(rolled.data()["rollout_percent"], 40);

  // A rollout needs the pack switched on.
  ASSERT_EQ(send(svc, "PATCH", kPacks + "/saas", {{"enabled", false}}, admin).status, 200);
  EXPECT_EQ(send(svc, "PUT", kPacks + "/saas/rollout", {{"percent", 50}}, admin).status, 409);
  EXPECT_EQ(pack_of(svc, admin, "saas")["rollout_percent"], 40);

  // Rollback restores every preset field of version 1 under a new version 3. It clears
  // previous_version and resets rollout, so a second rollback has nothing to return to.
  Resp back = send(svc, "POST", kPacks + "/saas/rollback", json::object(), admin);
  ASSERT_EQ(back.status, 200) << back.text;
  const json& restored = back.data();
  EXPECT_EQ(restored["version"], 3);
  EXPECT_TRUE(restored["previous_version"].is_null());
  EXPECT_EQ(restored["rollout_percent"], 0);
  for (const char* field : {"name", "description", "content_forms", "catch_channels", "attribution_focus",
                            "compliance_focus", "core_metrics", "attribution_window_days", "required_adapters"}) {
    EXPECT_EQ(restored[field], saas[field]) << field;
  }
  EXPECT_EQ(send(svc, "POST", kPacks + "/saas/rollback", json::object(), admin).status, 409);

  // One entry per change that went through; refused calls write none.
  auto entries = pack_audit(svc, "saas");
  // Seven entries: the preset save, rollouts 35, 0, 100 and 40, the disable, and the rollback. The
  // refused calls are absent.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0].before["core_metrics"], saas["core_metrics"]);
  EXPECT_EQ(entries[0].after["core_metrics"], json::array({"a", "b"}));
  EXPECT_FALSE(entries[0].after.contains("description"));  // unchanged fields stay out
  EXPECT_EQ(entries[4].after, json({{"rollout_percent", 40}}));
  EXPECT_EQ(entries[6].before["version"], 2);
  EXPECT_EQ(entries[6].after["version"], 3);
  // The rollback entry's after carries the version-1 name, not the trimmed saved one.
  EXPECT_EQ(entries[6].after["name"], "企业软件");
}

// Each case changes one field of a valid education body; rejections must return this exact
// message.
TEST(IndustryPacks, PresetBodyIsCheckedField_by_field) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const json base = preset_body(pack_of(svc, admin, "education"));
  struct Case {
    const char* field;
    json value;
    const char* message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"name", "   ", "名称不能为空"},
      {"name", nullptr, "名称不能为空"},
      {"description", "", "描述不能为空"},
      {"attribution_focus", " \t", "归因重点不能为空"},
      {"attribution_window_days", 0, "统计窗口需为 1–365 的整数天"},
      {"attribution_window_days", 366, "统计窗口需为 1–365 的整数天"},
      {"attribution_window_days", 7.5, "统计窗口需为 1–365 的整数天"},
      {"attribution_window_days", "30", "统计窗口需为 1–365 的整数天"},
      {"content_forms", "图文", "内容形态须为文本列表"},
      {"core_metrics", json::array({"a", 3}), "核心指标须为文本列表"},
      {"required_adapters", json::array({{{"category", "payment"}, {"key", "alipay"}}}),
       "必要适配器的类别只能是内容平台或承接通道"},
      {"required_adapters", json::array({{{"category", "content_platform"}, {"key", " "}}}), "必要适配器缺少标识"},
      {"attribution_window_days", 365, ""},
      {"attribution_window_days", 1, ""},
  };
  // Each accepted save bumps the version, so two accepted cases leave education at 1 + 2 = 3.
  int saves = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value.dump());
    json body = base;
    body[c.field] = c.value;
    Resp r = send(svc, "PUT", kPacks + "/education/preset", body, admin);
    if (std::string(c.message).empty()) {
      EXPECT_EQ(r.status, 200) << r.text;
      ++saves;
    } else {
      EXPECT_EQ(r.status, 400) << r.text;
      EXPECT_EQ(r.body["message"], c.message);
    }
  }
  EXPECT_EQ(pack_of(svc, admin, "education")["version"], 1 + saves);

  // An enabled pack re-checks its adapters on save: no preset may leave it enabled and unready.
  json retail = preset_body(pack_of(svc, admin, "local_retail"));
  Resp refused = send(svc, "PUT", kPacks + "/local_retail/preset", retail, admin);
  EXPECT_EQ(refused.status, 409) << refused.text;
  json beauty = preset_body(pack_of(svc, admin, "medical_beauty"));
  // Adding a required catch channel to the enabled medical_beauty is refused, and its version
  // stays at 3.
  beauty["required_adapters"].push_back({{"category", "catch_channel"}, {"key", "wecom"}});
  EXPECT_EQ(send(svc, "PUT", kPacks + "/medical_beauty/preset", beauty, admin).status, 409);
  EXPECT_EQ(pack_of(svc, admin, "medical_beauty")["version"], 3);
}

// rollout_bucket must be deterministic per user and pack and lie in [0, 100).
TEST(IndustryRollout, BucketsAreStableInRangeAndProportional) {
  std::set<int> seen;
  int below30 = 0;
  int same_bucket_across_packs = 0;
  const int users = 4000;
  for (int i = 0; i < users; ++i) {
    const std::string user = "usr_" + std::to_string(i * 7919);
    const int b = rollout_bucket(user, "medical_beauty");
    ASSERT_GE(b, 0);
    ASSERT_LT(b, 100);
    ASSERT_EQ(b, rollout_bucket(user, "medical_beauty"));
    seen.insert(b);
    if (b < 30) ++below30;
    if (b == rollout_bucket(user, "saas")) ++same_bucket_across_packs;
  }
  // 4000 users must reach all 100 buckets, and the share below 30 must lie within 0.27 to 0.33.
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_NEAR(below30 / static_cast<double>(users), 0.30, 0.03);
  // Independent packs agree on a bucket about one time in a hundred, not always.
  EXPECT_LT(same_bucket_across_packs, users / 20);

  IndustryPack pack;
  pack.code = "medical_beauty";
  pack.version = 3;
  pack.previous_version = 2;
  struct Case {
    int percent;
    int expected_on_new;  // -1: about 30 % checked above; here the ends
  };
  // At 0 percent no user gets version 3; at 100 percent all 4000 do.
  for (const auto& c : std::vector<Case>{{0, 0}, {100, users}}) {
    pack.rollout_percent = c.percent;
    int on_new = 0;
    for (int i = 0; i < users; ++i) on_new += served_version(pack, "usr_" + std::to_string(i)) == 3;
    EXPECT_EQ(on_new, c.expected_on_new) << c.percent;
  }
  pack.rollout_percent = 30;
  const std::string user = "usr_42";
  // At 30 percent, usr_42 gets version 3 when its bucket is below 30, otherwise the previous
  // version 2.
  EXPECT_EQ(served_version(pack, user), rollout_bucket(user, pack.code) < 30 ? 3 : 2);
  // Without a previous version the current one is served, even at rollout 0.
  pack.previous_version.reset();
  pack.rollout_percent = 0;
  EXPECT_EQ(served_version(pack, user), 3);
}

// Content options list the packs in a fixed order, and a preset rename shows there on the next
// read.
TEST(IndustryPacks, ContentOptionsAndEventDictionaryReadThePacks) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  Resp options = svc.get("/api/v1/content/options", admin);
  ASSERT_EQ(options.status, 200) << options.text;
  json codes = json::array();
  for (const auto& p : options.data()["industry_packs"]) codes.push_back(p["code"]);
  EXPECT_EQ(codes, json::array({"medical_beauty", "skincare", "saas", "education", "food_beverage", "local_retail"}));
  EXPECT_EQ(options.data()["industry_packs"][0]["name"], "医美");

  json skincare = preset_body(pack_of(svc, admin, "skincare"));
  skincare["name"] = "美妆个护";
  ASSERT_EQ(send(svc, "PUT", kPacks + "/skincare/preset", skincare, admin).status, 200);
  EXPECT_EQ(svc.get("/api/v1/content/options", admin).data()["industry_packs"][1]["name"], "美妆个护");

  Resp dict = svc.get("/api/v1/events/dictionary", admin);
  ASSERT_EQ(dict.status, 200) << dict.text;
  // Schema version 3 is current, and version 2 is still accepted.
  EXPECT_EQ(dict.data()["schema_version"], 3);
  EXPECT_EQ(dict.data()["supported_schema_versions"], json::array({2, 3}));
  std::set<std::string> base;
  for (const auto& e : dict.data()["events"]) {
    // Base events carry no industry names. Pack-specific events list the names of the packs that
    // use them, so sample_claim shows the renamed skincare pack.
    if (e["category"] == "base") {
      base.insert(e["name"].get<std::string>());
      EXPECT_TRUE(e["industry_names"].empty());
    }
    if (e["code"] == "sample_claim") EXPECT_EQ(e["industry_names"], json::array({"美妆个护"}));
    if (e["code"] == "store_coupon_claim") EXPECT_EQ(e["industry_names"], json::array({"餐饮茶饮", "本地零售"}));
  }
  EXPECT_EQ(base, (std::set<std::string>{"曝光", "点击", "留资", "加微", "咨询", "邮件触达"}));
  // The newcomer cannot read the event dictionary either.
  EXPECT_EQ(svc.get("/api/v1/events/dictionary", svc.sign_in(kNewcomer)).status, 403);
}

}  // namespace
}  // namespace orvane::testing
