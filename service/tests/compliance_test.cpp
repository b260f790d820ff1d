/*
 * Tests the compliance rules and publish-policy endpoints through a TestService. They cover reads,
 * whole-body PUT saves that the server cleans, 422 refusals that leave stored data untouched,
 * permission checks and the audit_log entries each save writes. The pure deciding_rule row choice
 * is tested too, and so is the way stored rules steer a real content publish into or out of an
 * approval form. rules_body copies the six editable lists from a GET, so a test changes one field
 * and resends the rest as stored. audit_mark and audit_rows work as a pair: take the mark first,
 * then read only the entries written after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compliance/publish_policies.h"
#include "core/db.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Sends the JSON body as a PUT with the caller's token; every save in this file goes through it.
Resp put(TestService& svc, const std::string& path, const json& body, const std::string& token) {
  return svc.request("PUT", path, body.dump(), "application/json", token);
}

// Only these six list fields are copied, so enabled, version, updated_by and updated_at never
// reach the server. The save tests rely on that: the server must keep enabled as stored and raise
// version itself.
json rules_body(const json& stored) {
  json body = json::object();
  for (const char* k : {"ad_law_patterns", "allowed_media_sources", "ai_label_required_types", "ai_label_terms",
                        "manual_content_types", "manual_industries"}) {
    body[k] = stored[k];
  }
  return body;
}

// One audit_log row; before and after hold the parsed JSON snapshots, or JSON null when the column
// is NULL.
struct AuditRow {
  std::string action, target_type, target_id, decision;
  json before, after;
};

// The demo trail already holds entries of these actions; a test reads only what came
// after the mark it took.
std::int64_t audit_mark(TestService& svc) {
  // COALESCE turns an empty table's NULL into 0, so the mark is still a number and every later row
  // lies above it.
  auto conn = svc.app().db().acquire();
  return conn->scalar("SELECT COALESCE(MAX(rowid), 0) FROM audit_log");
}

// rowid > mark hides the entries that existed before the mark. Ordering by created_at and then
// rowid keeps entries with the same timestamp in insertion order.
std::vector<AuditRow> audit_rows(TestService& svc, const std::string& action, std::int64_t mark) {
  auto conn = svc.app().db().acquire();
  auto st = conn->query("SELECT action, target_type, target_id, decision, before_json, after_json FROM audit_log "
                        "WHERE action = ? AND rowid > ? ORDER BY created_at, rowid",
                        action, mark);
  std::vector<AuditRow> out;
  while (st.step()) {
    // The text indexes follow the SELECT column order, and only non-NULL snapshot columns are
    // parsed.
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3),
                   st.is_null(4) ? json(nullptr) : json::parse(st.text(4)),
                   st.is_null(5) ? json(nullptr) : json::parse(st.text(5))});
  }
  return out;
}

// --- Compliance rules ---

TEST(ComplianceRules, SaveCleansListsRaisesVersionAndAuditsBeforeAndAfter) {
  TestService svc;
  const std::int64_t mark = audit_mark(svc);
  const std::string admin = svc.sign_in(kAdmin);
  json stored = svc.get("/api/v1/compliance", admin).data();
  ASSERT_TRUE(stored["enabled"].get<bool>());

  json body = rules_body(stored);
  body["ad_law_patterns"] = {"  最 ", "", "第一", "最", "国家级"};
  body["allowed_media_sources"] = {"self", "ugc", "self", "  partner_cn "};
  // An empty manual_content_types list is accepted here, while an empty allowed_media_sources list
  // is refused in the refusal test.
  body["manual_content_types"] = json::array();
  Resp r = put(svc, "/api/v1/compliance", body, admin);
  ASSERT_EQ(r.status, 200) << r.text;
  json saved = r.data();
  // One save raises the rules version by exactly one.
  EXPECT_EQ(saved["version"], stored["version"].get<int>() + 1);
  EXPECT_EQ(saved["ad_law_patterns"], json({"最", "第一", "国家级"}));
  EXPECT_EQ(saved["allowed_media_sources"], json({"self", "ugc", "partner_cn"}));
  EXPECT_EQ(saved["manual_content_types"], json::array());
  EXPECT_EQ(saved["manual_industries"], stored["manual_industries"]);
  EXPECT_TRUE(saved["enabled"].get<bool>());
  EXPECT_TRUE(saved["updated_by"].is_string());
  EXPECT_NE(saved["updated_at"], stored["updated_at"]);
  // The next read is what was saved.
  EXPECT_EQ(svc.get("/api/v1/compliance", admin).data(), saved);

  // The mark hides older entries, so exactly one compliance:write entry must be new. Its target_id
  // is "v" plus the new version, so version 4 would give "v4", and before and after carry the full
  // old and cleaned rule sets.
  auto entries = audit_rows(svc, "compliance:write", mark);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].decision, "allowed");
  EXPECT_EQ(entries[0].target_type, "compliance_rules");
  EXPECT_EQ(entries[0].target_id, "v" + std::to_string(saved["version"].get<int>()));
  EXPECT_EQ(entries[0].before["ad_law_patterns"], stored["ad_law_patterns"]);
  EXPECT_EQ(entries[0].after["allowed_media_sources"], saved["allowed_media_sources"]);
}

// The body never carries enabled, so a save cannot turn the rules back on. They are switched off
// directly in the table first.
TEST(ComplianceRules, SaveKeepsRulesDisabled) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  svc.app().db().acquire()->run("UPDATE compliance_rules SET enabled = 0");
  json stored = svc.get("/api/v1/compliance", admin).data();
  Resp r = put(svc, "/api/v1/compliance", rules_body(stored), admin);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_FALSE(r.data()["enabled"].get<bool>());
}

TEST(ComplianceRules, RefusalsNameTheBadEntryAndChangeNothing) {
  TestService svc;
  const std::int64_t mark = audit_mark(svc);
  const std::string admin = svc.sign_in(kAdmin);
  json stored = svc.get("/api/v1/compliance", admin).data();
  struct Case {
    const char* field;
    json value;
    const char* message_part;
  };
  // Each case swaps one field of an otherwise valid body. The cases cover bad regex syntax
  // reported with a 1-based position, a list that is empty after trimming, counted repetition that
  // is too large (nested or single), a non-list, a non-string entry and values outside the allowed
  // sets.
  const std::vector<Case> cases = {
      {"ad_law_patterns", {"最", "第(一", "国家级"}, "第 2 条正则「第(一」"},
      {"ad_law_patterns", {"[a-"}, "第 1 条正则"},
      {"ad_law_patterns", {"", "  "}, "至少保留一条"},
      {"ad_law_patterns", {"(a{100}){100}{100}"}, "计数重复过大"},
      {"ad_law_patterns", {"a{5000}"}, "计数重复过大"},
      {"ad_law_patterns", "最", "须为文本列表"},
      {"ad_law_patterns", {"最", 1}, "须为文本列表"},
      {"allowed_media_sources", json::array(), "至少保留一项"},
      {"allowed_media_sources", {"self", "my source"}, "「my source」"},
      {"ai_label_required_types", {"copy", "podcast"}, "「podcast」"},
      {"manual_content_types", {"live"}, "「live」"},
      {"manual_industries", {"medical beauty"}, "「medical beauty」"},
  };
  // Every case starts again from the stored body, so each refusal is judged alone and not against
  // an earlier case's leftovers.
  for (const Case& c : cases) {
    json body = rules_body(stored);
    body[c.field] = c.value;
    Resp r = put(svc, "/api/v1/compliance", body, admin);
    EXPECT_EQ(r.status, 422) << c.field << " " << c.value.dump();
    EXPECT_NE(r.body["message"].get<std::string>().find(c.message_part), std::string::npos)
        << r.body["message"] << " / " << c.message_part;
  }
  json body = rules_body(stored);
  // A body that leaves out a whole field is refused, not filled from the stored rules.
  body.erase("ai_label_terms");
  EXPECT_EQ(put(svc, "/api/v1/compliance", body, admin).status, 422);
  // After all the refusals the rules must still read exactly as stored, and no compliance:write
  // entry at all may appear, not even a denied one.
  EXPECT_EQ(svc.get("/api/v1/compliance", admin).data(), stored);
  EXPECT_TRUE(audit_rows(svc, "compliance:write", mark).empty());
}

// "live" is put straight into manual_content_types. Resaving that list unchanged passes, but
// putting the same value into ai_label_required_types is refused. So the check tolerates only
// values already stored in that same field.
TEST(ComplianceRules, StoredUnknownContentTypeMayStayButNotBeAdded) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  svc.app().db().acquire()->run("UPDATE compliance_rules SET manual_content_types = '[\"live\"]'");
  json body = rules_body(svc.get("/api/v1/compliance", admin).data());
  EXPECT_EQ(put(svc, "/api/v1/compliance", body, admin).status, 200);
  body["ai_label_required_types"] = {"live"};
  EXPECT_EQ(put(svc, "/api/v1/compliance", body, admin).status, 422);
}

// A newcomer can read neither rule set, and an operator can write neither. Only the operator's
// refused compliance PUT is counted below: it leaves one compliance:write entry marked denied, and
// the filter does not see the publish-policy action.
TEST(ComplianceRules, ReadAndWriteNeedTheirPermissions) {
  TestService svc;
  const std::int64_t mark = audit_mark(svc);
  const std::string op = svc.sign_in(kOperator);
  const std::string newcomer = svc.sign_in(kNewcomer);
  const std::string admin = svc.sign_in(kAdmin);
  json body = rules_body(svc.get("/api/v1/compliance", admin).data());
  EXPECT_EQ(svc.get("/api/v1/compliance", newcomer).status, 403);
  EXPECT_EQ(svc.get("/api/v1/publish-policies", newcomer).status, 403);
  EXPECT_EQ(put(svc, "/api/v1/compliance", body, op).status, 403);
  EXPECT_EQ(put(svc, "/api/v1/publish-policies", json{{"rules", json::array()}}, op).status, 403);
  auto entries = audit_rows(svc, "compliance:write", mark);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].decision, "denied");
}

// --- Publish policies ---

json policy_row(const std::string& platform, const std::string& type, const std::string& channel,
                const std::string& risk, const std::string& policy = "approval", bool enabled = true) {
  // The row has no id and no version, as a new row would. "*" is the wildcard value for a
  // dimension, and the policy defaults to approval with the row enabled.
  return {{"platform_code", platform}, {"content_type", type}, {"channel", channel},
          {"account_risk", risk},      {"policy", policy},     {"enabled", enabled}};
}

TEST(PublishPolicies, SaveKeepsUnchangedRowVersionsAndRaisesChangedOnes) {
  TestService svc;
  const std::int64_t mark = audit_mark(svc);
  const std::string admin = svc.sign_in(kAdmin);
  json stored = svc.get("/api/v1/publish-policies", admin).data();
  json rules = stored["rules"];
  // Three stored rows are needed so that one can be kept, one toggled and one re-channeled.
  ASSERT_GE(rules.size(), 3u);
  json unchanged = rules[0];
  json toggled = rules[1];
  toggled["enabled"] = !toggled["enabled"].get<bool>();
  json rechanneled = rules[2];
  rechanneled["channel"] = "   ";
  json fresh = policy_row("*", "*", "品牌矩阵", "*");
  // The client-side id is replaced by a server id, and the new row starts at version 1.
  fresh["id"] = "local-1";
  Resp r = put(svc, "/api/v1/publish-policies", json{{"rules", {unchanged, toggled, rechanneled, fresh}}}, admin);
  ASSERT_EQ(r.status, 200) << r.text;
  json saved = r.data();
  ASSERT_EQ(saved["rules"].size(), 4u);
  // The matrix version rises once per save, while each row's version rises only when that row
  // itself changed; row 0 keeps both its id and its version.
  EXPECT_EQ(saved["version"], stored["version"].get<int>() + 1);
  EXPECT_EQ(saved["default_policy"], stored["default_policy"]);
  EXPECT_EQ(saved["rules"][0]["version"], unchanged["version"]);
  EXPECT_EQ(saved["rules"][0]["id"], unchanged["id"]);
  EXPECT_EQ(saved["rules"][1]["version"], toggled["version"].get<int>() + 1);
  EXPECT_EQ(saved["rules"][2]["channel"], "*");
  EXPECT_EQ(saved["rules"][2]["version"], rechanneled["version"].get<int>() + (rules[2]["channel"] == "*" ? 0 : 1));
  EXPECT_EQ(saved["rules"][3]["version"], 1);
  EXPECT_NE(saved["rules"][3]["id"], "local-1");
  // A fresh read must equal the saved response, including the new ids and versions.
  EXPECT_EQ(svc.get("/api/v1/publish-policies", admin).data(), saved);

  // One publish_policy:write entry whose before and after snapshots hold the full row lists.
  auto entries = audit_rows(svc, "publish_policy:write", mark);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].target_type, "publish_policies");
  EXPECT_EQ(entries[0].before["rules"].size(), stored["rules"].size());
  EXPECT_EQ(entries[0].after["rules"].size(), 4u);
}

TEST(PublishPolicies, RefusalsNameTheRow) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json stored = svc.get("/api/v1/publish-policies", admin).data();
  struct Case {
    json rows;
    const char* message_part;
  };
  // A row without the enabled key is refused instead of being given a default.
  json no_enabled = policy_row("gzh", "copy", "*", "low");
  no_enabled.erase("enabled");
  // The cases are an unregistered platform reported with its row number, a platform code refused
  // with its own message, an unknown content type, risk and policy, and a missing enabled flag. In
  // the duplicate case row 3's empty channel counts as "*", so it repeats row 1's dimensions even
  // though its policy differs. The last case is a 65-character channel against a limit of 64.
  const std::vector<Case> cases = {
      {{policy_row("gzh", "*", "*", "*"), policy_row("kuaishou_new", "*", "*", "*")}, "第 2 行的平台「kuaishou_new」"},
      {{policy_row("feishu_bot", "*", "*", "*")}, "「feishu_bot」不是已登记的内容平台"},
      {{policy_row("*", "podcast", "*", "*")}, "「podcast」"},
      {{policy_row("*", "*", "*", "extreme")}, "「extreme」"},
      {{policy_row("*", "*", "*", "*", "skip")}, "「skip」"},
      {{no_enabled}, "启用状态"},
      {{policy_row("*", "*", "*", "*"), policy_row("gzh", "*", "*", "*"), policy_row("*", "*", "", "*", "auto")},
       "第 1 行与第 3 行维度完全相同"},
      {{policy_row("*", "*", std::string(65, 'c'), "*")}, "渠道不能超过 64 个字符"},
  };
  for (const Case& c : cases) {
    Resp r = put(svc, "/api/v1/publish-policies", json{{"rules", c.rows}}, admin);
    EXPECT_EQ(r.status, 422) << c.rows.dump();
    EXPECT_NE(r.body["message"].get<std::string>().find(c.message_part), std::string::npos)
        << r.body["message"] << " / " << c.message_part;
  }
  // A non-array rules value is refused too, and none of the refused saves may change what is
  // stored.
  EXPECT_EQ(put(svc, "/api/v1/publish-policies", json{{"rules", "none"}}, admin).status, 422);
  EXPECT_EQ(svc.get("/api/v1/publish-policies", admin).data(), stored);
}

TEST(PublishPolicies, StoredUnregisteredPlatformMayStayButNotBeAdded) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json rules = svc.get("/api/v1/publish-policies", admin).data()["rules"];
  std::string stale;
  auto conn = svc.app().db().acquire();
  // Finds a stored platform code that has no platform_options row; "*" is skipped because it is
  // the wildcard. If there are several, the last one found is used.
  for (const auto& r : rules) {
    const std::string code = r["platform_code"];
    if (code != "*" && conn->scalar("SELECT COUNT(*) FROM platform_options WHERE code = ?", code) == 0) stale = code;
  }
  ASSERT_FALSE(stale.empty()) << "the demo matrix names one unregistered platform";
  // Resaving the unchanged matrix and dropping the stale rows both pass, but adding a row for it
  // back is refused. Once gone, it cannot return.
  EXPECT_EQ(put(svc, "/api/v1/publish-policies", json{{"rules", rules}}, admin).status, 200);
  json without = json::array();
  for (const auto& r : rules) {
    if (r["platform_code"] != stale) without.push_back(r);
  }
  EXPECT_EQ(put(svc, "/api/v1/publish-policies", json{{"rules", without}}, admin).status, 200);
  without.push_back(policy_row(stale, "copy", "*", "*"));
  EXPECT_EQ(put(svc, "/api/v1/publish-policies", json{{"rules", without}}, admin).status, 422);
}

TEST(PublishPolicies, MostSpecificEnabledMatchingRowDecides) {
  auto rule = [](const char* id, const char* platform, const char* type, const char* channel, const char* risk,
                 bool enabled = true) {
    PublishPolicyRule r;
    r.id = id;
    r.platform_code = platform;
    r.content_type = type;
    r.channel = channel;
    r.account_risk = risk;
    r.enabled = enabled;
    return r;
  };
  // A row counts only if it is enabled and every non-"*" dimension equals the facts; among those,
  // a row with more fixed dimensions wins and ties go to the earlier row. Take
  // gzh/copy/platform/high: the only two-dimension match is disabled, so "gzh" and "copy" tie on
  // one dimension and "gzh" comes first.
  const std::vector<PublishPolicyRule> rules = {
      rule("any", "*", "*", "*", "*"),
      rule("gzh", "gzh", "*", "*", "*"),
      rule("copy", "*", "copy", "*", "*"),  // as specific as "gzh": the earlier row wins
      rule("gzh_copy_high_off", "gzh", "copy", "*", "high", false),
      rule("gzh_video_platform", "gzh", "video", "platform", "*"),
      rule("zhihu_low", "zhihu", "*", "*", "low"),
  };
  struct Case {
    PublicationFacts facts;
    const char* expected;  // nullptr: no row matches
  };
  // For gzh/video/local_executor the channel rules out gzh_video_platform, so it falls back to
  // "gzh". zhihu at medium risk misses zhihu_low and gets "any". x_twitter copy matches no
  // platform row and gets "copy".
  const std::vector<Case> cases = {
      {{"gzh", "copy", "platform", "high", std::nullopt}, "gzh"},
      {{"gzh", "video", "platform", "low", std::nullopt}, "gzh_video_platform"},
      {{"gzh", "video", "local_executor", "low", std::nullopt}, "gzh"},
      {{"zhihu", "copy", "platform", "low", std::nullopt}, "zhihu_low"},
      {{"zhihu", "image_text", "platform", "medium", std::nullopt}, "any"},
      {{"x_twitter", "copy", "platform", "high", std::nullopt}, "copy"},
  };
  for (const Case& c : cases) {
    auto got = deciding_rule(rules, c.facts);
    ASSERT_TRUE(got.has_value()) << c.expected;
    EXPECT_EQ(got->id, c.expected);
  }
  // With only the zhihu row present, gzh facts match nothing and the result is empty; there is no
  // built-in fallback.
  std::vector<PublishPolicyRule> narrow = {rules[5]};
  EXPECT_FALSE(deciding_rule(narrow, {"gzh", "copy", "platform", "low", std::nullopt}).has_value());
}

// --- The approval decision of a platform publication ---

struct Published {
  // HTTP status of the publish call and the message from its envelope, or "" when the envelope has
  // none.
  int status;
  std::string message;
  std::string reason;  // the approval form's reason; empty when none was made
};

class PublishingUnderRules : public ::testing::Test {
protected:
  // Members are initialised in declaration order, so svc must stay declared before the two
  // sign-ins that use it.
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  // Counts the items made so far, giving ids ct_cmp_1, ct_cmp_2 and so on. The disabled-rules test
  // counts rows by that prefix.
  int made = 0;

  // A fresh approved item of the operator's own, published through their healthy
  // account (risk "low").
  Published publish(const std::string& type, const std::string& pack, const std::string& mode = "platform") {
    const std::string id = "ct_cmp_" + std::to_string(++made);
    {
      auto conn = svc.app().db().acquire();
      const std::string user = user_id_of(svc, kOperator);
      // The item is inserted as already approved for gzh, so a publish reaches the policy and
      // compliance checks directly.
      conn->run("INSERT INTO content_items(id, user_id, title, body, platform_code, content_type, industry_pack_code, "
                "status, created_at, updated_at) VALUES (?, ?, ?, '正文', 'gzh', ?, ?, 'approved', ?, ?)",
                id, user, "合规测试 " + id, type, pack, svc.clock().now_ms(), svc.clock().now_ms());
    }
    std::string account;
    {
      auto conn = svc.app().db().acquire();
      // Reuses any healthy active gzh account of the operator. If there is none, a fixed account
      // is inserted; INSERT OR IGNORE keeps a later call from failing on that id.
      auto st = conn->query("SELECT id FROM platform_accounts WHERE user_id = ? AND platform_code = 'gzh' "
                            "AND health = 'healthy' AND status = 'active' LIMIT 1",
                            user_id_of(svc, kOperator));
      if (st.step()) account = st.text(0);
    }
    if (account.empty()) {
      auto conn = svc.app().db().acquire();
      account = "acc_cmp_healthy";
      conn->run("INSERT OR IGNORE INTO platform_accounts(id, user_id, platform_code, account_name, status, health, "
                "created_at) VALUES (?, ?, 'gzh', '合规测试号', 'active', 'healthy', ?)",
                account, user_id_of(svc, kOperator), svc.clock().now_ms());
    }
    // Manual mode sends a publish URL instead of an account, and the reason lookup below is
    // skipped for it.
    json body = mode == "platform" ? json{{"mode", "platform"}, {"account_id", account}}
                                   : json{{"mode", "manual"}, {"publish_url", "https://mp.weixin.qq.com/s/demo"}};
    Resp r = svc.post("/api/v1/content/items/" + id + "/publish", body, op);
    Published out{r.status, r.body.value("message", ""), ""};
    // The approval reason is looked up only for successful platform publishes, through the
    // record's approval_form_id.
    if (r.status != 200 || mode != "platform") return out;
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT f.reason FROM publish_records r JOIN approval_forms f ON f.id = r.approval_form_id "
                          "WHERE r.id = ?",
                          r.data()["record"]["id"].get<std::string>());
    if (st.step()) out.reason = st.text(0);
    return out;
  }

  // An ASSERT inside a helper only leaves this function; the test that called it keeps running.
  void save_policies(const json& rows) {
    Resp r = put(svc, "/api/v1/publish-policies", json{{"rules", rows}}, admin);
    ASSERT_EQ(r.status, 200) << r.text;
  }
};

TEST_F(PublishingUnderRules, StoredRulesDecideWhichPublicationsNeedApproval) {
  // As seeded: a medical-beauty item asks for an approval, another one does not.
  EXPECT_NE(publish("copy", "medical_beauty").reason, "");
  // As seeded, a saas copy item on gzh publishes straight through with no approval form.
  Published plain = publish("copy", "saas");
  ASSERT_EQ(plain.status, 200) << plain.message;
  EXPECT_EQ(plain.reason, "");

  // A policy row for the scenario sends it to approval; a more specific "auto" row wins.
  json rows = svc.get("/api/v1/publish-policies", admin).data()["rules"];
  // An approval row for gzh/copy with every other dimension "*" now matches the saas item and
  // creates a form with the policy reason.
  rows.push_back(policy_row("gzh", "copy", "*", "*"));
  save_policies(rows);
  Published by_row = publish("copy", "saas");
  EXPECT_NE(by_row.reason.find("发布策略要求该场景"), std::string::npos) << by_row.reason;
  // This row fixes four dimensions and matches the helper's platform publish with a low-risk
  // account, so it beats the one-platform row above and publishing goes direct again.
  rows.push_back(policy_row("gzh", "copy", "platform", "low", "auto"));
  save_policies(rows);
  EXPECT_EQ(publish("copy", "saas").reason, "");

  // A content form listed for human review sends it to approval whatever the matrix says.
  json rules = rules_body(svc.get("/api/v1/compliance", admin).data());
  // Listing image_text for human review forces a form even though the matrix says nothing about
  // that form. A copy item still follows the auto row.
  rules["manual_content_types"] = {"image_text"};
  ASSERT_EQ(put(svc, "/api/v1/compliance", rules, admin).status, 200);
  EXPECT_NE(publish("image_text", "saas").reason.find("图文"), std::string::npos);
  EXPECT_EQ(publish("copy", "saas").reason, "");

  // An industry taken off the review list publishes directly.
  rules["manual_industries"] = json::array();
  // With manual_industries empty, the medical_beauty copy item is now decided by the matrix, and
  // the auto row lets it go direct.
  ASSERT_EQ(put(svc, "/api/v1/compliance", rules, admin).status, 200);
  EXPECT_EQ(publish("copy", "medical_beauty").reason, "");
}

TEST_F(PublishingUnderRules, DisabledRulesRefuseEveryPublication) {
  // With the rules off, both publish modes must answer 409 with a message about the rules being
  // switched off.
  svc.app().db().acquire()->run("UPDATE compliance_rules SET enabled = 0");
  for (const char* mode : {"platform", "manual"}) {
    Published p = publish("copy", "saas", mode);
    EXPECT_EQ(p.status, 409) << mode;
    EXPECT_NE(p.message.find("停用"), std::string::npos) << p.message;
  }
  auto conn = svc.app().db().acquire();
  // Neither attempt wrote a publish record, and both items made in this test (prefix ct_cmp_) are
  // still approved.
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM publish_records WHERE content_id LIKE 'ct_cmp_%'"), 0);
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM content_items WHERE id LIKE 'ct_cmp_%' AND status = 'approved'"), 2);
}

}  // namespace
}  // namespace orvane::testing
