/*
 * Tests the platform registry and the credential store behind it over the HTTP API. Platforms are
 * created, edited and deleted directly, each action logging one allowed audit entry. Credentials
 * belong to a third-party platform and hold preset fields, some of them secret. A new secret, a
 * status change or a deletion raises an approval form and changes nothing until decide() approves
 * it, while name and plain-value edits apply at once. Tests read audit_log, credential_fields and
 * credential_changes directly and scan responses, database files and logs for random secrets.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/crypto.h"
#include "core/db.h"
#include "support.h"

namespace orvane::testing {
namespace {

const std::string kPlatforms = "/api/v1/platforms";
const std::string kCredentials = "/api/v1/credentials";

// TestService has no PATCH shortcut, so this dumps the body and sends it through request with a
// JSON content type.
Resp patch(TestService& svc, const std::string& token, const std::string& path, const json& body) {
  return svc.request("PATCH", path, body.dump(), "application/json", token);
}

// Returns the first row whose field equals value, or a null json, so callers can check is_null().
json find_by(const json& list, const std::string& field, const std::string& value) {
  for (const auto& row : list) {
    if (row[field] == value) return row;
  }
  return nullptr;
}

json field_of(const json& credential, const std::string& key) { return find_by(credential["fields"], "key", key); }

// Reads raw bytes so SQLite pages can be searched as text; an unopenable file gives an empty
// string.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The five wechat_open preset rows in a fixed order: app_id, app_secret, verify_token, aes_key,
// redirect_uri. Tests index into it by position, so rows[1] is app_secret. verify_token and
// aes_key get suffixes, so they are not blank even when secret is "".
json wechat_fields(const std::string& secret) {
  return json::array({{{"key", "app_id"}, {"value", "wx0011223344556677"}, {"secret", false}},
                      {{"key", "app_secret"}, {"value", secret}, {"secret", true}},
                      {{"key", "verify_token"}, {"value", secret + "-t"}, {"secret", true}},
                      // The page's flag says plain; the preset says secret and wins.
                      {{"key", "aes_key"}, {"value", secret + "-aes"}, {"secret", false}},
                      {{"key", "redirect_uri"}, {"value", "https://cb.example.cn/wx"}, {"secret", false}}});
}

// Posts the decision, expects 200 and returns the raw body.
std::string decide(TestService& svc, const std::string& token, const std::string& form_id, const char* decision) {
  Resp r = svc.post("/api/v1/approvals/" + form_id + "/decide", {{"decision", decision}}, token);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.text;
}

// Counts only entries whose decision is allowed for one action and target, so a refused request
// does not add to the count.
std::int64_t audit_count(TestService& svc, const std::string& action, const std::string& target) {
  auto conn = svc.app().db().acquire();
  return conn->scalar("SELECT COUNT(*) FROM audit_log WHERE action = ? AND target_id = ? AND decision = 'allowed'",
                      action, target);
}

TEST(PlatformsRegistry, ValidatesRegistersEditsAndDeletes) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);

  Resp list = svc.get(kPlatforms, admin);
  ASSERT_EQ(list.status, 200) << list.text;
  // The seeded registry has at least one platform in each category.
  for (const char* category : {"content_platform", "catch_channel", "third_party"}) {
    EXPECT_FALSE(find_by(list.data(), "category", category).is_null()) << category;
  }
  json wechat = find_by(list.data(), "code", "wechat_open");
  ASSERT_FALSE(wechat.is_null());
  // wechat_open has five credential fields, the same five that wechat_fields sends.
  EXPECT_EQ(wechat["credential_fields"].size(), 5u);
  // Accounts still read the registry through their own path.
  EXPECT_EQ(svc.get("/api/v1/accounts/platforms", admin).status, 200);

  const json good = {{"code", "kuaishou"}, {"name", " 快手 "}, {"category", "content_platform"}, {"sort_order", 0}};
  struct Case {
    const char* what;
    json change;
    int status;
  };
  // Each change is merged into good with update. Bad format is 422: a code starting with a digit,
  // with upper case, of one letter or of 33 characters; a blank name, an unknown category, or an
  // order that is fractional, negative or text. A code already held by a seeded platform is 409.
  const Case bad[] = {
      {"code starting with a digit", {{"code", "1kuaishou"}}, 422},
      {"code with upper case", {{"code", "KuaiShou"}}, 422},
      {"one-letter code", {{"code", "k"}}, 422},
      {"code of 33 characters", {{"code", std::string(33, 'k')}}, 422},
      {"empty name", {{"name", "   "}}, 422},
      {"unknown category", {{"category", "social"}}, 422},
      {"fractional order", {{"sort_order", 1.5}}, 422},
      {"negative order", {{"sort_order", -1}}, 422},
      {"order as text", {{"sort_order", "3"}}, 422},
      {"taken code", {{"code", "douyin"}}, 409},
  };
  for (const auto& c : bad) {
    json body = good;
    body.update(c.change);
    Resp r = svc.post(kPlatforms, body, admin);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.text;
  }
  EXPECT_EQ(svc.get(kPlatforms, admin).data().size(), list.data().size()) << "a refused registration saved nothing";

  Resp created = svc.post(kPlatforms, good, admin);
  ASSERT_EQ(created.status, 200) << created.text;
  EXPECT_EQ(created.body["message"], "平台已登记");
  EXPECT_EQ(created.data()["name"], "快手");
  EXPECT_EQ(created.data()["sort_order"], 0);
  const std::string id = created.data()["id"];
  // The create logged exactly one allowed platform:create entry against the new id.
  EXPECT_EQ(audit_count(svc, "platform:create", id), 1);

  // The PATCH carries the full body, and code, category and sort_order all change.
  Resp edited = patch(svc, admin, kPlatforms + "/" + id,
                      {{"code", "kwai"}, {"name", "快手"}, {"category", "catch_channel"}, {"sort_order", 7}});
  ASSERT_EQ(edited.status, 200) << edited.text;
  EXPECT_EQ(edited.data()["code"], "kwai");
  EXPECT_EQ(edited.data()["category"], "catch_channel");
  EXPECT_EQ(audit_count(svc, "platform:update", id), 1);

  ASSERT_EQ(svc.del(kPlatforms + "/" + id, admin).status, 200);
  EXPECT_TRUE(find_by(svc.get(kPlatforms, admin).data(), "id", id).is_null());
  // The repeated delete is 404 yet the delete count stays 1, so the refused attempt logged no
  // allowed entry.
  EXPECT_EQ(svc.del(kPlatforms + "/" + id, admin).status, 404);
  EXPECT_EQ(audit_count(svc, "platform:delete", id), 1);

  // A third party that still holds credentials can neither go nor change category.
  const std::string wechat_id = wechat["id"];
  EXPECT_EQ(svc.del(kPlatforms + "/" + wechat_id, admin).status, 409);
  json to_content = {{"code", "wechat_open"}, {"name", "微信第三方平台"}, {"category", "content_platform"}, {"sort_order", 30}};
  EXPECT_EQ(patch(svc, admin, kPlatforms + "/" + wechat_id, to_content).status, 409);
}

TEST(PlatformsCredentials, SecretsNeverLeaveTheServiceInClear) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::string secret = "wxsec-" + random_hex(12);

  Resp created = svc.post(kCredentials, {{"platform_code", "wechat_open"}, {"name", "测试应用"}, {"fields", wechat_fields(secret)}},
                          admin);
  ASSERT_EQ(created.status, 200) << created.text;
  EXPECT_EQ(created.body["message"], "凭证已登记");
  const std::string id = created.data()["id"];
  // aes_key was sent as plain, yet it comes back secret and masked like the other two.
  for (const char* key : {"app_secret", "verify_token", "aes_key"}) {
    json f = field_of(created.data(), key);
    EXPECT_EQ(f["secret"], true) << key;
    EXPECT_TRUE(f["value"].is_null()) << key;
    EXPECT_EQ(f["has_value"], true) << key;
  }
  EXPECT_EQ(field_of(created.data(), "app_id")["value"], "wx0011223344556677");

  // A rotation raises a form; neither the form nor the audit entry holds the new secret.
  const std::string rotated = "wxnew-" + random_hex(12);
  // All secrets are blanked and then only app_secret gets a new value, so this PATCH asks for a
  // rotation and returns an approval_id.
  json rows = wechat_fields("");
  rows[1]["value"] = rotated;
  Resp pending = patch(svc, admin, kCredentials + "/" + id, {{"name", "测试应用"}, {"fields", rows}, {"status", "active"}});
  ASSERT_EQ(pending.status, 200) << pending.text;
  Resp forms = svc.get("/api/v1/approvals?tab=pending&page_size=100", admin);
  Resp form = svc.get("/api/v1/approvals/" + pending.data()["approval_id"].get<std::string>(), admin);
  ASSERT_EQ(form.status, 200);
  Resp audit = svc.get("/api/v1/audit-logs?page_size=100", admin);
  Resp listed = svc.get(kCredentials, admin);
  // Six responses, including the approval form and the audit listing, are searched for both the
  // original and the rotated secret.
  for (const Resp* r : {&created, &pending, &forms, &form, &audit, &listed}) {
    EXPECT_EQ(r->text.find(secret), std::string::npos) << r->text;
    EXPECT_EQ(r->text.find(rotated), std::string::npos) << r->text;
  }
  {
    auto conn = svc.app().db().acquire();
    // Concatenates every audit row's before and after JSON; COALESCE keeps one NULL side from
    // turning the whole row's text into NULL.
    auto st = conn->query("SELECT GROUP_CONCAT(COALESCE(before_json, '') || COALESCE(after_json, '')) FROM audit_log");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0).find(secret), std::string::npos);
  }
  // The rotated value is searched for too, so the pending change waiting for approval is not
  // stored in clear either.
  for (const char* file : {"/orvane.sqlite3", "/orvane.sqlite3-wal"}) {
    const std::string text = file_text(svc.data_dir() + file);
    EXPECT_EQ(text.find(secret), std::string::npos) << file;
    EXPECT_EQ(text.find(rotated), std::string::npos) << file;
  }
  for (const auto& line : svc.log_lines()) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(line.find(rotated), std::string::npos) << line;
  }
}

TEST(PlatformsCredentials, RefusesBadInputAndSavesNothing) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const std::size_t before = svc.get(kCredentials, admin).data().size();
  // Each variant breaks one rule: erase(1) removes app_secret, empty_required blanks app_id, and
  // duplicate appends " app_id ", which collides after trimming.
  json missing_secret = wechat_fields("x");
  missing_secret.erase(1);  // no app_secret
  json empty_required = wechat_fields("x");
  empty_required[0]["value"] = "";
  json duplicate = wechat_fields("x");
  duplicate.push_back({{"key", " app_id "}, {"value", "again"}, {"secret", false}});
  struct Case {
    const char* what;
    json body;
    int status;
    std::string message;
  };
  // An empty message means only the status is checked; douyin is a content platform, which takes
  // no credentials.
  const Case cases[] = {
      {"content platform", {{"platform_code", "douyin"}, {"name", "a"}, {"fields", wechat_fields("x")}}, 422, ""},
      {"unknown platform", {{"platform_code", "nope"}, {"name", "a"}, {"fields", wechat_fields("x")}}, 422, ""},
      {"empty name", {{"platform_code", "wechat_open"}, {"name", " "}, {"fields", wechat_fields("x")}}, 422, ""},
      {"only empty keys", {{"platform_code", "dingtalk_app"}, {"name", "a"}, {"fields", json::array({{{"key", " "}, {"value", "v"}}})}},
       422, "请至少添加一个字段"},
      {"duplicate after trimming", {{"platform_code", "wechat_open"}, {"name", "a"}, {"fields", duplicate}}, 422,
       "字段重复：app_id"},
      {"missing preset", {{"platform_code", "wechat_open"}, {"name", "a"}, {"fields", missing_secret}}, 422,
       "缺少必填字段：app_secret"},
      {"empty preset", {{"platform_code", "wechat_open"}, {"name", "a"}, {"fields", empty_required}}, 422,
       "缺少必填字段：app_id"},
  };
  for (const auto& c : cases) {
    Resp r = svc.post(kCredentials, c.body, admin);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.text;
    if (!c.message.empty()) EXPECT_EQ(r.body["message"], c.message) << c.what;
  }
  // The credential count is unchanged, so no refused request saved a row.
  EXPECT_EQ(svc.get(kCredentials, admin).data().size(), before);
}

TEST(PlatformsCredentials, EditsApplyAtOnceOrWaitForApproval) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  Resp created = svc.post(kCredentials, {{"platform_code", "wechat_open"}, {"name", "审批测试"}, {"fields", wechat_fields("s1")}},
                          admin);
  ASSERT_EQ(created.status, 200) << created.text;
  const std::string id = created.data()["id"];
  const std::string path = kCredentials + "/" + id;
  // Reads the sealed column for one field, or nullopt if the row is missing. Tests compare sealed
  // text only, to tell whether the stored value was rewritten.
  auto stored_secret = [&](const std::string& key) {
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT sealed_value FROM credential_fields WHERE credential_id = ? AND field_key = ?", id, key);
    return st.step() ? st.opt_text(0) : std::nullopt;
  };
  const auto original = stored_secret("app_secret");
  ASSERT_TRUE(original);

  // Name and plain values apply at once; empty secrets keep their stored value.
  json rows = wechat_fields("");
  rows[2]["value"] = "";
  rows[3]["value"] = "";
  rows[4]["value"] = "https://cb.example.cn/new";
  Resp renamed = patch(svc, admin, path, {{"name", "审批测试（改）"}, {"fields", rows}, {"status", "active"}});
  ASSERT_EQ(renamed.status, 200) << renamed.text;
  EXPECT_EQ(renamed.data()["applied"], true);
  EXPECT_EQ(renamed.body["message"], "凭证已更新");
  EXPECT_EQ(renamed.data()["name"], "审批测试（改）");
  EXPECT_EQ(field_of(renamed.data(), "redirect_uri")["value"], "https://cb.example.cn/new");
  EXPECT_EQ(field_of(renamed.data(), "app_secret")["has_value"], true);
  EXPECT_EQ(stored_secret("app_secret"), original);
  EXPECT_EQ(audit_count(svc, "credential:update", id), 1);

  // A new secret waits; the credential stays as it was until the decision.
  rows[1]["value"] = "s2";
  Resp rotation = patch(svc, admin, path, {{"name", "审批测试（改）"}, {"fields", rows}, {"status", "active"}});
  ASSERT_EQ(rotation.status, 200) << rotation.text;
  EXPECT_EQ(rotation.data()["applied"], false);
  EXPECT_EQ(rotation.body["message"], "已提交审批，通过后生效");
  EXPECT_EQ(stored_secret("app_secret"), original);
  EXPECT_EQ(audit_count(svc, "credential:rotate", id), 1);
  const std::string rotate_form = rotation.data()["approval_id"];
  Resp form = svc.get("/api/v1/approvals/" + rotate_form, admin);
  EXPECT_EQ(form.data()["action"], "credential:rotate");
  // Only one change may wait at a time.
  EXPECT_EQ(patch(svc, admin, path, {{"name", "别的名字"}}).status, 409);
  EXPECT_EQ(svc.del(path, admin).status, 409);

  decide(svc, admin, rotate_form, "reject");
  EXPECT_EQ(stored_secret("app_secret"), original) << "a rejected rotation changes nothing";

  Resp again = patch(svc, admin, path, {{"fields", rows}});
  ASSERT_EQ(again.data()["applied"], false) << again.text;
  decide(svc, admin, again.data()["approval_id"], "approve");
  const auto replaced = stored_secret("app_secret");
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, original);
  EXPECT_EQ(stored_secret("verify_token").has_value(), true) << "the rotation kept the secrets left empty";
  {
    auto conn = svc.app().db().acquire();
    // After the rejected and the approved rotation, no change record remains for this credential.
    auto box_value = conn->scalar("SELECT COUNT(*) FROM credential_changes WHERE credential_id = ?", id);
    EXPECT_EQ(box_value, 0);
  }

  // Revoking waits too, then applies.
  Resp revoke = patch(svc, admin, path, {{"status", "disabled"}});
  ASSERT_EQ(revoke.data()["applied"], false) << revoke.text;
  EXPECT_EQ(find_by(svc.get(kCredentials, admin).data(), "id", id)["status"], "active");
  decide(svc, admin, revoke.data()["approval_id"], "approve");
  EXPECT_EQ(find_by(svc.get(kCredentials, admin).data(), "id", id)["status"], "disabled");

  // Deleting always waits; rejected it stays, approved it is gone.
  Resp del = svc.del(path, admin);
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(del.body["message"], "已提交审批，通过后删除");
  decide(svc, admin, del.data()["approval_id"], "reject");
  EXPECT_FALSE(find_by(svc.get(kCredentials, admin).data(), "id", id).is_null());
  Resp del2 = svc.del(path, admin);
  decide(svc, admin, del2.data()["approval_id"], "approve");
  EXPECT_TRUE(find_by(svc.get(kCredentials, admin).data(), "id", id).is_null());
  {
    auto conn = svc.app().db().acquire();
    // An approved delete also removes the credential's field rows.
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM credential_fields WHERE credential_id = ?", id), 0);
  }
  // Two delete requests were made, one rejected and one approved, and both count as allowed delete
  // entries.
  EXPECT_EQ(audit_count(svc, "credential:delete", id), 2);
}

// Checks the seeded credential states and the refusals for a user without platform or credential
// access.
TEST(PlatformsCredentials, DemoStatesAndPermissions) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json list = svc.get(kCredentials, admin).data();
  EXPECT_EQ(find_by(list, "id", "crd_demo_wechat_legacy")["status"], "disabled");
  json store = find_by(list, "id", "crd_demo_wechat_store");
  // The seeded store credential has no redirect_uri row, and the listing does not add the missing
  // preset.
  EXPECT_TRUE(field_of(store, "redirect_uri").is_null()) << "lacks the preset added later";
  json dingtalk = find_by(list, "id", "crd_demo_dingtalk");
  ASSERT_FALSE(dingtalk["pending_change"].is_null());
  // The seeded rotation approves like any other.
  decide(svc, admin, dingtalk["pending_change"]["approval_id"], "approve");
  EXPECT_TRUE(find_by(svc.get(kCredentials, admin).data(), "id", "crd_demo_dingtalk")["pending_change"].is_null());

  // The newcomer gets 403 on both lists, on registering a platform and on deleting a credential.
  const std::string reader = svc.sign_in(kNewcomer);
  EXPECT_EQ(svc.get(kCredentials, reader).status, 403);
  EXPECT_EQ(svc.get(kPlatforms, reader).status, 403);
  EXPECT_EQ(svc.post(kPlatforms, {{"code", "abc"}, {"name", "x"}, {"category", "third_party"}, {"sort_order", 0}}, reader).status,
            403);
  EXPECT_EQ(svc.del(kCredentials + "/crd_demo_wechat_main", reader).status, 403);
}

}  // namespace
}  // namespace orvane::testing
