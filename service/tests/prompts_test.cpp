/*
 * Tests the prompt management API over five kinds of prompt: soul, redline, persona, planner and
 * generation. Saves and rollbacks each append a new version, and earlier versions stay as they
 * were. Refused changes store nothing, and the database itself refuses edits to stored versions.
 * Persona keys follow the rows of subagent_roles, and reads and writes need separate permissions.
 * The helpers send raw body strings so tests can post malformed JSON, and grant_only sets up a
 * user with an exact permission set.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "prompts/prompts.h"
#include "support.h"

namespace orvane::testing {
namespace {

const std::string kPrompts = "/api/v1/prompts";

// Sends the body as raw text with a JSON content type, so a body that is not an object, or a field
// with the wrong type, reaches the server unchanged.
Resp put_prompt(TestService& svc, const std::string& token, const std::string& key, const std::string& body) {
  return svc.request("PUT", kPrompts + "/" + key, body, "application/json", token);
}

Resp rollback(TestService& svc, const std::string& token, const std::string& key, const std::string& body) {
  return svc.request("POST", kPrompts + "/" + key + "/rollback", body, "application/json", token);
}

// Returns the list item with the given key, or null when the list lacks it.
json item_of(const json& items, const std::string& key) {
  for (const auto& item : items) {
    if (item["key"] == key) return item;
  }
  return nullptr;
}

// Collects the version numbers in response order, which the tests expect newest first.
std::vector<std::int64_t> version_numbers(const json& detail) {
  std::vector<std::int64_t> numbers;
  for (const auto& v : detail["versions"]) numbers.push_back(v["version"]);
  return numbers;
}

// Creates a fresh role with exactly the given permission codes and attaches it to every user row
// with this phone. Because the role code is built from the new id, repeated calls never clash. A
// phone with no user row gets nothing.
void grant_only(TestService& svc, const std::string& phone, const std::vector<std::string>& codes) {
  auto conn = svc.app().db().acquire();
  const std::string role_id = new_id();
  conn->run("INSERT INTO roles(id, code, name, created_at) VALUES (?, ?, '测试角色', 0)", role_id, "test_" + role_id);
  for (const auto& code : codes) {
    conn->run("INSERT INTO role_permissions(role_id, permission_code) VALUES (?, ?)", role_id, code);
  }
  conn->run("INSERT INTO user_roles(user_id, role_id) SELECT id, ? FROM users WHERE phone = ?", role_id, phone);
}

// The list starts with the eight fixed keys in order and has at least three more. The loop checks
// per-item invariants: overridden is true exactly when revision and updated_at are set, and an
// item is available when it has a digest or an override.
TEST(Prompts, ListsEverySourceWithItsStateAndDigest) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  Resp list = svc.get(kPrompts, admin);
  ASSERT_EQ(list.status, 200) << list.text;

  std::vector<std::string> keys;
  for (const auto& item : list.data()) keys.push_back(item["key"]);
  const std::vector<std::string> head = {"soul.main",
                                         "redline.main",
                                         "persona.main",
                                         "persona.data_analyst",
                                         "persona.competitor_researcher",
                                         "persona.copywriter",
                                         "persona.compliance_reviewer",
                                         "persona.visual_designer"};
  ASSERT_GE(keys.size(), head.size() + 3);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + head.size()), head);
  std::set<std::string> kinds;
  for (const auto& item : list.data()) {
    const std::string kind = item["kind"];
    kinds.insert(kind);
    // Only the principal's and colleagues' prompts are editable; planner and generation
    // prompts come from code.
    EXPECT_EQ(item["editable"], kind == "soul" || kind == "redline" || kind == "persona") << item;
    // Each subject must contain CJK text.
    EXPECT_TRUE(has_cjk(item["subject"].get<std::string>())) << item;
    EXPECT_TRUE(item["gates"].is_array()) << item;
    EXPECT_EQ(item["overridden"], !item["revision"].is_null()) << item;
    EXPECT_EQ(item["overridden"], !item["updated_at"].is_null()) << item;
    EXPECT_EQ(item["available"], !item["version"].is_null() || item["overridden"] == true) << item;
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"soul", "redline", "persona", "planner", "generation"}));

  // The demo's red lines carry five stored versions; a persona never edited is on its baseline.
  json redline = item_of(list.data(), "redline.main");
  EXPECT_EQ(redline["revision"], 5);
  EXPECT_EQ(redline["updated_by"], "演示管理员");
  EXPECT_FALSE(redline["gates"].empty());
  json analyst = item_of(list.data(), "persona.data_analyst");
  EXPECT_EQ(analyst["overridden"], false);
  EXPECT_TRUE(analyst["updated_by"].is_null());

  // Each item's digest is the SHA-256 of the text its detail shows as in effect.
  for (const auto& item : list.data()) {
    Resp detail = svc.get(kPrompts + "/" + item["key"].get<std::string>(), admin);
    ASSERT_EQ(detail.status, 200) << detail.text;
    json d = detail.data();
    for (const auto& [field, value] : item.items()) EXPECT_EQ(d[field], value) << item["key"] << " " << field;
    if (d["content"].is_null()) {
      EXPECT_FALSE(d["available"].get<bool>()) << d;
      EXPECT_TRUE(d["version"].is_null()) << d;
    } else {
      EXPECT_EQ(d["version"], sha256_hex(d["content"].get<std::string>())) << item["key"];
    }
  }
  // The missing source is listed as missing, not left out.
  bool some_missing = false;
  // At least one item must be marked unavailable.
  for (const auto& item : list.data()) some_missing |= item["available"] == false;
  EXPECT_TRUE(some_missing);
  // Generation templates keep their runtime variables.
  Resp article = svc.get(kPrompts + "/generation.wechat_article", admin);
  EXPECT_NE(article.data()["content"].get<std::string>().find("{{选题}}"), std::string::npos);
}

TEST(Prompts, SavingAppendsAVersionAndLeavesEarlierOnesAsTheyWere) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json before = svc.get(kPrompts + "/redline.main", admin).data();
  // The seeded red lines list versions 5 down to 1.
  ASSERT_EQ(version_numbers(before), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
  EXPECT_TRUE(before["versions"][4]["created_by"].is_null()) << "the imported first version has no author";

  svc.clock().advance_ms(60'000);
  // The text starts with a newline and spaces and ends with a full-width space and a newline. Only
  // the outer whitespace is trimmed, and the inner line break stays.
  json text = "\n  1. 不承诺收益。\n2. 不泄露联系方式。　\n";
  Resp saved = put_prompt(svc, admin, "redline.main", json{{"content", text}}.dump());
  ASSERT_EQ(saved.status, 200) << saved.text;
  json d = saved.data();
  EXPECT_EQ(d["content"], "1. 不承诺收益。\n2. 不泄露联系方式。") << "typed space around the text is dropped";
  // The save is numbered 6, one past the highest stored version.
  EXPECT_EQ(d["revision"], 6);
  EXPECT_EQ(d["overridden"], true);
  EXPECT_EQ(d["version"], sha256_hex(d["content"].get<std::string>()));
  EXPECT_EQ(d["updated_by"], "演示管理员");
  // updated_at is the test clock's time at the save, in ISO UTC.
  EXPECT_EQ(d["updated_at"], iso_utc(svc.clock().now_ms()));
  EXPECT_EQ(version_numbers(d), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1}));
  // Only the newest entry is marked as current.
  for (std::size_t i = 0; i < d["versions"].size(); ++i) {
    EXPECT_EQ(d["versions"][i]["is_current"], i == 0) << i;
  }
  // Versions 5..1 are exactly what they were.
  for (std::size_t i = 0; i < before["versions"].size(); ++i) {
    json was = before["versions"][i];
    was["is_current"] = false;
    EXPECT_EQ(d["versions"][i + 1], was);
  }
  // The next reads return the same.
  EXPECT_EQ(svc.get(kPrompts + "/redline.main", admin).data(), d);
  json listed = item_of(svc.get(kPrompts, admin).data(), "redline.main");
  EXPECT_EQ(listed["revision"], 6);
  EXPECT_EQ(listed["version"], d["version"]);

  // A prompt on its baseline gets its first version; the author is the editor's name,
  // or the phone of a user without a nickname.
  grant_only(svc, kNewcomer, {"prompt:read", "prompt:write"});
  const std::string newcomer = svc.sign_in(kNewcomer);
  Resp first = put_prompt(svc, newcomer, "persona.data_analyst", R"({"content":"只看数据说话。"})");
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.data()["revision"], 1);
  EXPECT_EQ(first.data()["updated_by"], kNewcomer);
  EXPECT_EQ(version_numbers(first.data()), (std::vector<std::int64_t>{1}));
}

// Index 3 in the newest-first list is version 2. Rolling back appends revision 6 carrying version
// 2's digest and content, written by the admin who rolled back, while version 2 stays a past
// version.
TEST(Prompts, RollbackAppendsACopyOfTheChosenVersion) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  json before = svc.get(kPrompts + "/redline.main", admin).data();
  const json v2 = before["versions"][3];
  ASSERT_EQ(v2["version"], 2);

  Resp r = rollback(svc, admin, "redline.main", R"({"version":2})");
  ASSERT_EQ(r.status, 200) << r.text;
  json d = r.data();
  EXPECT_EQ(d["revision"], 6);
  EXPECT_EQ(d["version"], v2["digest"]);
  EXPECT_EQ(d["versions"][0]["digest"], v2["digest"]);
  EXPECT_EQ(d["versions"][0]["created_by"], "演示管理员");
  EXPECT_EQ(sha256_hex(d["content"].get<std::string>()), v2["digest"]);
  EXPECT_EQ(version_numbers(d), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(d["versions"][4]["is_current"], false) << "version 2 itself stays a past version";

  // Back again to 5: another copy, 7, with 5's text.
  Resp again = rollback(svc, admin, "redline.main", R"({"version":5})");
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.data()["revision"], 7);
  EXPECT_EQ(again.data()["version"], before["versions"][0]["digest"]);
  EXPECT_EQ(again.data()["content"], before["content"]);
}

// Refusals answer 400 for bad bodies, 409 for read-only kinds or rolling back to the version in
// effect, and 404 for unknown keys, roles or versions. Every refusal is an envelope with a nonzero
// code and a CJK message.
TEST(Prompts, RefusesBadChangesAndLeavesEverythingAsItWas) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  std::string too_long;
  // The limit counts characters, not bytes: each copy of this character is three UTF-8 bytes.
  for (std::size_t i = 0; i < kMaxPromptChars + 1; ++i) too_long += "字";
  struct Case {
    const char* method;
    const char* key;
    std::string body;
    int status;
    const char* why;
  };
  for (const Case& c : std::vector<Case>{
           {"PUT", "redline.main", R"({"content":""})", 400, "empty text"},
           {"PUT", "redline.main", R"({"content":"  \n\t "})", 400, "only spaces"},
           {"PUT", "redline.main", R"({"content":"　　"})", 400, "only full-width spaces"},
           {"PUT", "redline.main", json{{"content", too_long}}.dump(), 400, "20001 characters"},
           {"PUT", "redline.main", R"({"content":42})", 400, "text not a string"},
           {"PUT", "redline.main", R"({})", 400, "no text"},
           {"PUT", "redline.main", R"(["content"])", 400, "body not an object"},
           {"PUT", "planner.intent", R"({"content":"改写规划器"})", 409, "planner prompts are read-only"},
           {"PUT", "generation.wechat_article", R"({"content":"改写模板"})", 409, "templates are read-only"},
           {"PUT", "persona.no_such_role", R"({"content":"新人格"})", 404, "no such role"},
           {"PUT", "nothing.here", R"({"content":"x"})", 404, "unknown key"},
           {"POST", "redline.main", R"({"version":5})", 409, "the version in effect"},
           {"POST", "redline.main", R"({"version":9})", 404, "no such version"},
           {"POST", "redline.main", R"({"version":"2"})", 400, "version not a number"},
           {"POST", "redline.main", R"({"version":2.5})", 400, "version not whole"},
           {"POST", "persona.data_analyst", R"({"version":1})", 404, "no stored versions yet"},
           {"POST", "planner.decompose", R"({"version":1})", 409, "read-only rollback"},
       }) {
    Resp r = std::string(c.method) == "PUT" ? put_prompt(svc, admin, c.key, c.body)
                                            : rollback(svc, admin, c.key, c.body);
    EXPECT_EQ(r.status, c.status) << c.why << ": " << r.text;
    EXPECT_TRUE(r.is_envelope() && r.body["code"] != 0 && has_cjk(r.body["message"].get<std::string>()))
        << c.why << ": " << r.text;
  }
  // Whitespace-only text gets the specific empty-text message.
  Resp empty = put_prompt(svc, admin, "redline.main", R"({"content":"   "})");
  EXPECT_EQ(empty.body["message"], "提示词正文不能为空");
  EXPECT_EQ(svc.get(kPrompts + "/nothing.here", admin).status, 404);

  // Nothing of the refused changes stuck; exactly 20000 characters are fine.
  EXPECT_EQ(item_of(svc.get(kPrompts, admin).data(), "redline.main")["revision"], 5);
  EXPECT_EQ(item_of(svc.get(kPrompts, admin).data(), "persona.data_analyst")["overridden"], false);
  // substr(3) removes exactly one three-byte character, which leaves kMaxPromptChars characters,
  // and that length is accepted.
  Resp longest = put_prompt(svc, admin, "redline.main", json{{"content", too_long.substr(3)}}.dump());
  EXPECT_EQ(longest.status, 200) << longest.body["message"];
}

// Direct SQL UPDATE and DELETE on prompt_versions throw DbError, and all five rows remain, so the
// database enforces this and not only the API.
TEST(Prompts, StoredVersionsCannotBeChangedOrRemoved) {
  TestService svc;
  auto conn = svc.app().db().acquire();
  ASSERT_GT(conn->scalar("SELECT COUNT(*) FROM prompt_versions WHERE prompt_key = 'redline.main'"), 0);
  EXPECT_THROW(conn->run("UPDATE prompt_versions SET content = 'x' WHERE prompt_key = 'redline.main'"), DbError);
  EXPECT_THROW(conn->run("DELETE FROM prompt_versions WHERE prompt_key = 'redline.main'"), DbError);
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM prompt_versions WHERE prompt_key = 'redline.main'"), 5);
}

// Adding a subagent_roles row makes persona.<role_code> appear in the list, editable but
// unavailable. Saving a text then puts that text and its digest in effect.
TEST(Prompts, FollowTheColleagueRoles) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  {
    auto conn = svc.app().db().acquire();
    conn->run("INSERT INTO subagent_roles(role_code, label, display_name, enabled, tool_name, provider, sort_order) "
              "VALUES ('ad_optimizer', '投放优化师', '小投', 1, 'mcp__tallow__delegate_ad_optimizer', 'tallow', 6)");
  }
  json item = item_of(svc.get(kPrompts, admin).data(), "persona.ad_optimizer");
  ASSERT_FALSE(item.is_null());
  EXPECT_EQ(item["available"], false) << "a new role has no persona file yet";
  EXPECT_EQ(item["editable"], true);
  // Its persona can be written all the same, and then is in effect.
  Resp saved = put_prompt(svc, admin, "persona.ad_optimizer", R"({"content":"你是投放优化师。"})");
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.data()["content"], "你是投放优化师。");
  EXPECT_EQ(saved.data()["version"], sha256_hex("你是投放优化师。"));
}

// Reading needs prompt:read, and saving and rolling back need more than that. Skill or operator
// roles get 403 and a missing token gets 401, always in the envelope. The final admin check shows
// that no refused write changed redline.main.
TEST(Prompts, NeedTheirPermissions) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  const std::string skill_reader = svc.sign_in(kReader);
  grant_only(svc, kNewcomer, {"prompt:read"});
  const std::string prompt_reader = svc.sign_in(kNewcomer);
  struct Caller {
    const char* who;
    std::string token;
    int read_status;
    int write_status;
  };
  for (const Caller& c : std::vector<Caller>{{"operator", op, 403, 403},
                                             {"skill reader", skill_reader, 403, 403},
                                             {"prompt reader", prompt_reader, 200, 403},
                                             {"nobody", "", 401, 401}}) {
    EXPECT_EQ(svc.get(kPrompts, c.token).status, c.read_status) << c.who;
    EXPECT_EQ(svc.get(kPrompts + "/redline.main", c.token).status, c.read_status) << c.who;
    Resp put = put_prompt(svc, c.token, "redline.main", R"({"content":"越权修改"})");
    EXPECT_EQ(put.status, c.write_status) << c.who;
    EXPECT_TRUE(put.is_envelope()) << c.who;
    EXPECT_EQ(rollback(svc, c.token, "redline.main", R"({"version":2})").status, c.write_status) << c.who;
  }
  const std::string admin = svc.sign_in(kAdmin);
  EXPECT_EQ(item_of(svc.get(kPrompts, admin).data(), "redline.main")["revision"], 5);
}

}  // namespace
}  // namespace orvane::testing
