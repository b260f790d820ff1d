/*
 * Tests the user, role and permission routes under /api/v1 against the seeded demo data, each test
 * on its own TestService. Small helpers fetch roles by code, count rows straight from the database
 * and create users with one role, so each test checks both the HTTP answer and what the database
 * holds afterwards. The cases cover the seeded states, persistence across a restart, list filters
 * with literal wildcards, input validation, the guards on the owner, protected and current
 * accounts, disabling and deleting with their cleanup, and role editing. They also cover the
 * permission catalogue, the rule that a caller cannot grant more than it holds, and the permission
 * each route needs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/permissions.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Lets string arrays be compared without regard to order; duplicates collapse and a non-string
// element throws.
std::set<std::string> as_set(const json& array) {
  std::set<std::string> out;
  for (const auto& v : array) out.insert(v.get<std::string>());
  return out;
}

Resp send(TestService& svc, const std::string& method, const std::string& path, const json& body,
          const std::string& token) {
  // The body is always serialized, so a GET or DELETE through send still carries JSON, for example
  // "{}".
  return svc.request(method, "/api/v1" + path, body.dump(), "application/json", token);
}

// The role row with this code from GET /roles.
json role_by_code(TestService& svc, const std::string& token, const std::string& code) {
  // Only the first 100 roles are searched.
  Resp r = svc.get("/api/v1/roles?page=1&page_size=100", token);
  EXPECT_EQ(r.status, 200) << r.text;
  for (const auto& role : r.data()["items"]) {
    if (role["code"] == code) return role;
  }
  // A missing code fails the test but returns an empty object, so a caller converting its "id" to
  // a string then throws.
  ADD_FAILURE() << "no role " << code;
  return json::object();
}

// A scalar query with one bound argument, run on the database directly, outside the API.
std::int64_t count(TestService& svc, const std::string& sql, const std::string& arg) {
  auto conn = svc.app().db().acquire();
  return conn->scalar(sql, arg);
}

// A user made through the API with one role; returns its id.
std::string create_user(TestService& svc, const std::string& token, const std::string& phone,
                        const std::string& role_code, const std::string& nickname = "测试用户") {
  std::string role_id = role_by_code(svc, token, role_code)["id"];
  // role_ids holds exactly one id, as the create rules below require.
  Resp r = svc.post("/api/v1/users", {{"phone", phone}, {"nickname", nickname}, {"role_ids", {role_id}}}, token);
  EXPECT_EQ(r.status, 200) << r.text;
  // A failed create is reported, but reading "id" from a body without data then throws.
  return r.data()["id"];
}

TEST(UsersSeed, EveryStateOfThePageIsThere) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  Resp all = svc.get("/api/v1/users?page=1&page_size=100", admin);
  ASSERT_EQ(all.status, 200) << all.text;
  const json& items = all.data()["items"];
  // At least 26 seeded users, and the API's total must equal the table's row count.
  EXPECT_GE(all.data()["total"].get<int>(), 26);
  {
    auto conn = svc.app().db().acquire();
    EXPECT_EQ(all.data()["total"].get<std::int64_t>(), conn->scalar("SELECT COUNT(*) FROM users"));
  }
  int owners = 0, protected_others = 0, disabled = 0, two_roles = 0, no_roles = 0;
  for (const auto& u : items) {
    auto roles = as_set(u["roles"]);
    if (roles.count("owner")) ++owners;
    // Protected users other than the owner are counted apart, since the owner is protected as
    // well.
    if (u["is_protected"] == true && !roles.count("owner")) ++protected_others;
    if (u["status"] == "disabled") ++disabled;
    if (u["roles"].size() == 2) ++two_roles;
    if (u["roles"].empty()) ++no_roles;
  }
  EXPECT_EQ(owners, 1);
  EXPECT_GE(protected_others, 1);
  EXPECT_GE(disabled, 2);
  EXPECT_GE(two_roles, 2);  // the owner (admin + owner) and one more
  EXPECT_GE(no_roles, 2);

  // The demo operator holds an editable role with exactly the built-in operator's set.
  std::string op = svc.sign_in(kOperator);
  Resp profile = svc.get("/api/v1/auth/profile", op);
  EXPECT_EQ(profile.data()["roles"], json::array({"content_operator"}));
  json content_operator = role_by_code(svc, admin, "content_operator");
  json builtin_operator = role_by_code(svc, admin, "operator");
  EXPECT_EQ(content_operator["is_builtin"], false);
  // Compared as sets, so only membership counts, not order.
  EXPECT_EQ(as_set(content_operator["permissions"]), as_set(builtin_operator["permissions"]));
  EXPECT_EQ(as_set(profile.data()["permissions"]), as_set(builtin_operator["permissions"]));

  // The owner role holds every code of the catalogue.
  EXPECT_EQ(role_by_code(svc, admin, "owner")["permissions"].size(), permission_catalog().size());
}

TEST(UsersSeed, ARestartKeepsWhatWasChanged) {
  std::string dir = make_temp_dir();
  std::string role_id;
  {
    TestService svc({}, dir);
    std::string admin = svc.sign_in(kAdmin);
    json role = role_by_code(svc, admin, "content_operator");
    role_id = role["id"];
    // Narrows the role to one code; the change has to survive a restart on the same folder.
    Resp put = send(svc, "PUT", "/roles/" + role_id + "/permissions", {{"permission_codes", {"content:read"}}}, admin);
    ASSERT_EQ(put.status, 200) << put.text;
  }
  TestService again({}, dir);
  again.clock().advance_ms(61 * 1000);  // the same clock start: past the first run's code
  std::string admin = again.sign_in(kAdmin);
  EXPECT_EQ(role_by_code(again, admin, "content_operator")["permissions"], json::array({"content:read"}));
}

TEST(Users, ListFiltersByKeywordAndStatusWithLiteralWildcards) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  // A nickname containing % and _, which SQL LIKE would otherwise treat as wildcards.
  create_user(svc, admin, "13912340001", "data_viewer", "百分百%_测试");
  struct Case {
    std::string query;
    // every must hold for each returned user, and at least at_least users must come back.
    std::function<bool(const json&)> every;
    int at_least;
  };
  const std::vector<Case> cases = {
      {"keyword=%E5%B0%8F%E6%9E%97", [](const json& u) { return u["nickname"] == "运营小林"; }, 1},  // 小林
      {"keyword=13800000003", [](const json& u) { return u["phone"] == "13800000003"; }, 1},
      {"keyword=%25", [](const json& u) { return u["nickname"] == "百分百%_测试"; }, 1},  // a literal %
      {"keyword=_", [](const json& u) { return u["nickname"] == "百分百%_测试"; }, 1},
      {"status=disabled", [](const json& u) { return u["status"] == "disabled"; }, 2},
      {"status=active&keyword=%E8%BF%90%E8%90%A5",  // 运营
       [](const json& u) { return u["status"] == "active" && u["nickname"].get<std::string>().find("运营") != std::string::npos; },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Resp r = svc.get("/api/v1/users?page=1&page_size=100&" + c.query, admin);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_GE(r.data()["items"].size(), static_cast<std::size_t>(c.at_least));
    // With page_size 100 every result fits on one page, so total equals the item count.
    EXPECT_EQ(r.data()["total"], r.data()["items"].size());
    for (const auto& u : r.data()["items"]) EXPECT_TRUE(c.every(u)) << u.dump();
  }
  EXPECT_EQ(svc.get("/api/v1/users?status=gone", admin).status, 400);

  // Paging: page 2 of size 20 continues where page 1 ended.
  Resp p1 = svc.get("/api/v1/users?page=1&page_size=20", admin);
  Resp p2 = svc.get("/api/v1/users?page=2&page_size=20", admin);
  ASSERT_EQ(p1.data()["items"].size(), 20u);
  // The second page holds what is left after 20, at most 20: with 27 users it holds 7, with 45 it
  // holds 20.
  EXPECT_EQ(p2.data()["items"].size(), std::min<std::size_t>(20, p1.data()["total"].get<std::size_t>() - 20));
  EXPECT_NE(p1.data()["items"][19]["id"], p2.data()["items"][0]["id"]);
}

TEST(Users, CreateAndEditRefuseBadInput) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string viewer = role_by_code(svc, admin, "data_viewer")["id"];
  std::string owner = role_by_code(svc, admin, "owner")["id"];
  struct Case {
    const char* label;
    json body;
    int status;
  };
  // Status 422 for an invalid field, 409 for a phone in use and 403 for granting the owner role.
  const std::vector<Case> create_cases = {
      {"bad phone", {{"phone", "12800000000"}, {"nickname", "甲"}, {"role_ids", {viewer}}}, 422},
      {"short phone", {{"phone", "1390000000"}, {"nickname", "甲"}, {"role_ids", {viewer}}}, 422},
      {"taken phone", {{"phone", kOperator}, {"nickname", "甲"}, {"role_ids", {viewer}}}, 409},
      {"blank nickname", {{"phone", "13912340002"}, {"nickname", "   "}, {"role_ids", {viewer}}}, 422},
      {"long nickname", {{"phone", "13912340002"}, {"nickname", std::string(65, 'a')}, {"role_ids", {viewer}}}, 422},
      {"no role", {{"phone", "13912340002"}, {"nickname", "甲"}, {"role_ids", json::array()}}, 422},
      {"two roles", {{"phone", "13912340002"}, {"nickname", "甲"}, {"role_ids", {viewer, viewer}}}, 422},
      {"unknown role", {{"phone", "13912340002"}, {"nickname", "甲"}, {"role_ids", {"nope"}}}, 422},
      {"owner role", {{"phone", "13912340002"}, {"nickname", "甲"}, {"role_ids", {owner}}}, 403},
  };
  for (const auto& c : create_cases) {
    SCOPED_TRACE(c.label);
    Resp r = svc.post("/api/v1/users", c.body, admin);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_TRUE(has_cjk(r.body["message"].get<std::string>()));
  }
  // No attempt with this phone left a row behind.
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM users WHERE phone = ?", "13912340002"), 0);

  // 64 characters of Chinese is within the limit: the limit counts characters, not bytes.
  std::string long_name;
  // 64 copies of a three-byte UTF-8 character: 192 bytes, but 64 characters.
  for (int i = 0; i < 64; ++i) long_name += "名";
  Resp made = svc.post("/api/v1/users", {{"phone", "13912340002"}, {"nickname", "  " + long_name + " "}, {"role_ids", {viewer}}},
                       admin);
  ASSERT_EQ(made.status, 200) << made.text;
  // The spaces around the name are trimmed before storing.
  EXPECT_EQ(made.data()["nickname"], long_name);
  EXPECT_EQ(made.data()["roles"], json::array({"data_viewer"}));
  EXPECT_EQ(made.data()["status"], "active");
  EXPECT_EQ(made.data()["is_protected"], false);

  // Editing a user with two roles leaves exactly the chosen one.
  std::string two = svc.get("/api/v1/users?keyword=13600000002", admin).data()["items"][0]["id"];
  Resp edited = send(svc, "PATCH", "/users/" + two, {{"nickname", " 主编周雨 "}, {"role_ids", {viewer}}}, admin);
  ASSERT_EQ(edited.status, 200) << edited.text;
  EXPECT_EQ(edited.data()["nickname"], "主编周雨");
  EXPECT_EQ(edited.data()["roles"], json::array({"data_viewer"}));
  // An empty nickname in a PATCH is refused, not taken as "no change".
  EXPECT_EQ(send(svc, "PATCH", "/users/" + two, {{"nickname", ""}}, admin).status, 422);
  EXPECT_EQ(send(svc, "PATCH", "/users/nope", {{"nickname", "甲"}}, admin).status, 404);
}

TEST(Users, OwnerProtectedAndSelfAreGuarded) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string owner_id = user_id_of(svc, kAdmin);
  // A seeded protected administrator who is not the owner.
  std::string protected_id = svc.get("/api/v1/users?keyword=13600000001", admin).data()["items"][0]["id"];
  std::string viewer = role_by_code(svc, admin, "data_viewer")["id"];

  // A second administrator who is neither owner nor protected, acting on themself.
  std::string admin2_id = create_user(svc, admin, "13912340003", "admin", "副管理员");
  std::string admin2 = svc.sign_in("13912340003");

  struct Case {
    const char* label;
    std::string token;
    std::string method;
    std::string path;
    json body;
    int status;
    std::string message;
  };
  // The owner account is guarded whoever acts: it cannot edit itself, and the second administrator
  // cannot disable or delete it. Each rule answers with its own message.
  const std::vector<Case> cases = {
      {"edit owner", admin, "PATCH", "/users/" + owner_id, {{"nickname", "x"}}, 403, "所有者账号不可修改"},
      {"disable owner", admin2, "POST", "/users/" + owner_id + "/status", {{"status", "disabled"}}, 403,
       "所有者账号不可停用"},
      {"delete owner", admin2, "DELETE", "/users/" + owner_id, json::object(), 403, "所有者账号不可删除"},
      {"delete protected", admin, "DELETE", "/users/" + protected_id, json::object(), 403, "系统管理员不可删除"},
      {"disable self", admin2, "POST", "/users/" + admin2_id + "/status", {{"status", "disabled"}}, 403,
       "不能停用当前登录的账号"},
      {"delete self", admin2, "DELETE", "/users/" + admin2_id, json::object(), 403, "不能删除当前登录的账号"},
      {"bad status", admin, "POST", "/users/" + admin2_id + "/status", {{"status", "gone"}}, 422,
       "状态只能是启用或停用"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Resp r = send(svc, c.method, c.path, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << r.text;
    // Messages are compared exactly, so each case proves which guard refused it.
    EXPECT_EQ(r.body["message"], c.message);
  }

  // A protected administrator can still be edited and disabled.
  EXPECT_EQ(send(svc, "PATCH", "/users/" + protected_id, {{"nickname", "陈静"}}, admin).status, 200);
  EXPECT_EQ(send(svc, "POST", "/users/" + protected_id + "/status", {{"status", "disabled"}}, admin).status, 200);
  // The disable is written to the table, not only reported.
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM users WHERE id = ? AND status = 'disabled'", protected_id), 1);
}

TEST(Users, DisablingEndsSessionsAndRefusesSignIn) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string id = create_user(svc, admin, "13912340004", "data_viewer");
  std::string token = svc.sign_in("13912340004");
  ASSERT_EQ(svc.get("/api/v1/auth/profile", token).status, 200);

  ASSERT_EQ(send(svc, "POST", "/users/" + id + "/status", {{"status", "disabled"}}, admin).status, 200);
  // Disabling deletes the user's access tokens at once.
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM access_tokens WHERE user_id = ?", id), 0);
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 401);
  // The code request itself may be refused for a disabled user; the sign-in then uses a
  // placeholder code, and either way the answer must be 403 with the disabled message.
  Resp code = svc.post("/api/v1/auth/sms-codes", {{"phone", "13912340004"}});
  auto sms = svc.last_sms_code("13912340004");
  Resp refused = svc.post("/api/v1/auth/sessions", {{"phone", "13912340004"}, {"code", sms.value_or("000000")}});
  EXPECT_EQ(refused.status, 403) << code.text << refused.text;
  EXPECT_EQ(refused.body["message"], "账号已停用，请联系管理员");

  // Enabled again, the account signs in anew; the old token stays dead.
  svc.clock().advance_ms(61 * 1000);
  ASSERT_EQ(send(svc, "POST", "/users/" + id + "/status", {{"status", "active"}}, admin).status, 200);
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 401);
  EXPECT_EQ(svc.get("/api/v1/auth/profile", svc.sign_in("13912340004")).status, 200);
}

TEST(Users, DeletingRemovesCodesBindingsTokensAndOwnedRows) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string id = create_user(svc, admin, "13912340005", "content_operator");
  std::string token = svc.sign_in("13912340005");
  // Something the user owns, through the API: a notification-free chat session.
  Resp session = svc.post("/api/v1/sessions", {{"title", "待删除用户的会话"}}, token);
  ASSERT_EQ(session.status, 200) << session.text;
  // sign_in left SMS code rows for this phone, which the delete has to remove.
  ASSERT_GT(count(svc, "SELECT COUNT(*) FROM sms_codes WHERE phone = ?", "13912340005"), 0);

  Resp del = svc.del("/api/v1/users/" + id, admin);
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM users WHERE id = ?", id), 0);
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM sms_codes WHERE phone = ?", "13912340005"), 0);
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM user_roles WHERE user_id = ?", id), 0);
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM access_tokens WHERE user_id = ?", id), 0);
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM chat_sessions WHERE user_id = ?", id), 0);
  EXPECT_EQ(svc.get("/api/v1/auth/profile", token).status, 401);
  // A second delete of the same id is 404.
  EXPECT_EQ(svc.del("/api/v1/users/" + id, admin).status, 404);

  // A demo account full of content, leads, orders and refunds goes cleanly too.
  std::string op_id = user_id_of(svc, kOperator);
  Resp del_op = svc.del("/api/v1/users/" + op_id, admin);
  ASSERT_EQ(del_op.status, 200) << del_op.text;
  auto conn = svc.app().db().acquire();
  EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
}

TEST(Roles, CreateEditDeleteAndTheirRefusals) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  struct Case {
    const char* label;
    json body;
    int status;
  };
  // Role codes are lower-case letters, digits and underscores, not starting with a digit; 65
  // characters is too long, and codes of built-in and seeded roles are taken.
  const std::vector<Case> bad = {
      {"upper case", {{"code", "Custom"}, {"name", "甲"}}, 422},
      {"leading digit", {{"code", "2custom"}, {"name", "甲"}}, 422},
      {"dash", {{"code", "custom-role"}, {"name", "甲"}}, 422},
      {"too long", {{"code", "a" + std::string(64, 'b')}, {"name", "甲"}}, 422},
      {"taken", {{"code", "content_operator"}, {"name", "甲"}}, 409},
      {"builtin taken", {{"code", "admin"}, {"name", "甲"}}, 409},
      {"blank name", {{"code", "custom_2"}, {"name", "  "}}, 422},
      {"long name", {{"code", "custom_2"}, {"name", std::string(65, 'n')}}, 422},
      {"long description", {{"code", "custom_2"}, {"name", "甲"}, {"description", std::string(256, 'd')}}, 422},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.label);
    Resp r = svc.post("/api/v1/roles", c.body, admin);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_TRUE(has_cjk(r.body["message"].get<std::string>()));
  }
  // The name is trimmed, a blank description is stored as null, and a new role starts with no
  // permissions.
  Resp made = svc.post("/api/v1/roles", {{"code", "custom_2"}, {"name", " 产品运营 "}, {"description", "  "}}, admin);
  ASSERT_EQ(made.status, 200) << made.text;
  EXPECT_EQ(made.data()["name"], "产品运营");
  EXPECT_TRUE(made.data()["description"].is_null());
  EXPECT_EQ(made.data()["is_builtin"], false);
  EXPECT_EQ(made.data()["permissions"], json::array());
  std::string id = made.data()["id"];

  Resp edited = send(svc, "PATCH", "/roles/" + id, {{"name", "产品运营组"}, {"description", "负责产品内容"}}, admin);
  ASSERT_EQ(edited.status, 200) << edited.text;
  EXPECT_EQ(edited.data()["description"], "负责产品内容");
  EXPECT_EQ(edited.data()["code"], "custom_2");
  // An empty description clears it back to null.
  Resp cleared = send(svc, "PATCH", "/roles/" + id, {{"name", "产品运营组"}, {"description", ""}}, admin);
  EXPECT_TRUE(cleared.data()["description"].is_null());

  // Built-in roles are fixed; a held role stays until its users move.
  std::string builtin = role_by_code(svc, admin, "finance")["id"];
  std::string held = role_by_code(svc, admin, "content_operator")["id"];
  EXPECT_EQ(send(svc, "PATCH", "/roles/" + builtin, {{"name", "改名"}}, admin).body["message"], "内置角色由代码定义，不可修改");
  EXPECT_EQ(svc.del("/api/v1/roles/" + builtin, admin).body["message"], "内置角色由代码定义，不可删除");
  // Seeded users hold content_operator, so the delete is 409 and the message asks to move them
  // first.
  Resp refused = svc.del("/api/v1/roles/" + held, admin);
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body["message"].get<std::string>().find("请先为这些用户更换角色"), std::string::npos);
  EXPECT_GT(count(svc, "SELECT COUNT(*) FROM roles WHERE id = ?", held), 0);

  std::string unheld = role_by_code(svc, admin, "data_viewer")["id"];
  // No user holds data_viewer in this test, so it can be deleted, and its permission rows go with
  // it.
  EXPECT_EQ(svc.del("/api/v1/roles/" + unheld, admin).status, 200);
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM role_permissions WHERE role_id = ?", unheld), 0);
  EXPECT_EQ(svc.del("/api/v1/roles/" + unheld, admin).status, 404);
}

TEST(Permissions, CatalogueComesInModulesInCatalogueOrder) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  Resp r = svc.get("/api/v1/permissions", admin);
  ASSERT_EQ(r.status, 200) << r.text;
  std::vector<std::string> flat;
  std::vector<std::string> modules;
  for (const auto& m : r.data()) {
    modules.push_back(m["module"]);
    EXPECT_FALSE(m["module_name"].get<std::string>().empty());
    // Flattening the modules in answer order must give back the catalogue's own order.
    for (const auto& p : m["permissions"]) flat.push_back(p["code"]);
  }
  std::vector<std::string> expected;
  for (const auto& p : permission_catalog()) expected.push_back(p.code);
  EXPECT_EQ(flat, expected);
  // No module appears twice, so each module's codes form one contiguous group.
  EXPECT_EQ(std::set<std::string>(modules.begin(), modules.end()).size(), modules.size()) << "a module split in two";
}

TEST(Permissions, ReplacingARoleSetShowsOnTheNextProfile) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  json role = role_by_code(svc, admin, "content_operator");
  std::string id = role["id"];
  std::set<std::string> codes = as_set(role["permissions"]);
  ASSERT_TRUE(codes.count("strategy:read"));
  // Before the change the operator reaches a route guarded by strategy:read.
  ASSERT_EQ(svc.get("/api/v1/strategy/suggestions", op).status, 200);

  codes.erase("strategy:read");
  codes.insert("model:read");
  // PUT replaces the whole set; it does not add to it.
  Resp put = send(svc, "PUT", "/roles/" + id + "/permissions", {{"permission_codes", codes}}, admin);
  ASSERT_EQ(put.status, 200) << put.text;
  EXPECT_EQ(as_set(put.data()["permissions"]), codes);

  // The operator's existing token sees the new set on the next read, without signing in again.
  auto perms = as_set(svc.get("/api/v1/auth/profile", op).data()["permissions"]);
  EXPECT_FALSE(perms.count("strategy:read"));
  EXPECT_TRUE(perms.count("model:read"));
  EXPECT_EQ(svc.get("/api/v1/strategy/suggestions", op).status, 403);

  struct Case {
    const char* label;
    std::string role_code;
    json codes;
    int status;
  };
  const std::vector<Case> refused = {
      {"builtin", "operator", {"content:read"}, 403},
      {"unknown code", "content_operator", {"content:read", "content:delete_all"}, 422},
      {"not an array", "content_operator", "content:read", 422},
      {"not strings", "content_operator", {1, 2}, 422},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    std::string rid = role_by_code(svc, admin, c.role_code)["id"];
    auto before = role_by_code(svc, admin, c.role_code)["permissions"];
    Resp r = send(svc, "PUT", "/roles/" + rid + "/permissions", {{"permission_codes", c.codes}}, admin);
    EXPECT_EQ(r.status, c.status) << r.text;
    // Each refusal leaves the role's permissions exactly as they were.
    EXPECT_EQ(role_by_code(svc, admin, c.role_code)["permissions"], before);
  }
}

TEST(Permissions, ManagingUsersOrRolesCannotGrantMoreThanTheCallerHolds) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  // A role manager with user and role rights but not model rights.
  Resp mgr_role = svc.post("/api/v1/roles", {{"code", "people_manager"}, {"name", "人事管理"}}, admin);
  std::string mgr_role_id = mgr_role.data()["id"];
  // Rights to manage users and roles, but no model codes.
  json mgr_codes = {"user:read", "user:write", "role:read", "role:write", "permission:read"};
  ASSERT_EQ(send(svc, "PUT", "/roles/" + mgr_role_id + "/permissions", {{"permission_codes", mgr_codes}}, admin).status, 200);
  std::string mgr_id = create_user(svc, admin, "13912340006", "people_manager", "人事");
  std::string mgr = svc.sign_in("13912340006");

  // Giving its own role model:read, or itself the admin role, is refused.
  json wider = mgr_codes;
  wider.push_back("model:read");
  // Adding a code the caller lacks is 403, even on the caller's own role.
  EXPECT_EQ(send(svc, "PUT", "/roles/" + mgr_role_id + "/permissions", {{"permission_codes", wider}}, mgr).status, 403);
  std::string admin_role = role_by_code(svc, admin, "admin")["id"];
  // Giving itself a role wider than its own set is refused as well.
  EXPECT_EQ(send(svc, "PATCH", "/users/" + mgr_id, {{"role_ids", {admin_role}}}, mgr).status, 403);
  // Neither refusal changed the manager's effective permissions.
  EXPECT_EQ(as_set(svc.get("/api/v1/auth/profile", mgr).data()["permissions"]), as_set(mgr_codes));

  // Within its own rights it works, and it may take codes away from others.
  std::string ops = role_by_code(svc, admin, "content_operator")["id"];
  // The manager does not hold content:read, yet keeping it on a role that already has it passes:
  // only codes being added are checked against the caller.
  EXPECT_EQ(send(svc, "PUT", "/roles/" + ops + "/permissions", {{"permission_codes", {"content:read"}}}, mgr).status, 200);
}

TEST(UsersAccess, EachRouteNeedsItsPermission) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  // Read-only on all three pages.
  Resp role = svc.post("/api/v1/roles", {{"code", "people_reader"}, {"name", "只读"}}, admin);
  std::string role_id = role.data()["id"];
  // Only the three read codes: every write route below must refuse this user.
  ASSERT_EQ(send(svc, "PUT", "/roles/" + role_id + "/permissions",
                 {{"permission_codes", {"user:read", "role:read", "permission:read"}}}, admin)
                .status,
            200);
  std::string target = create_user(svc, admin, "13912340007", "people_reader", "只读者");
  std::string reader = svc.sign_in("13912340007");
  std::string none = svc.sign_in(kNewcomer);

  struct Case {
    std::string method;
    std::string path;
    bool reader_allowed;
  };
  const std::vector<Case> cases = {
      {"GET", "/users?page=1&page_size=20", true},
      {"POST", "/users", false},
      {"PATCH", "/users/" + target, false},
      {"DELETE", "/users/" + target, false},
      {"POST", "/users/" + target + "/status", false},
      {"GET", "/roles?page=1&page_size=100", true},
      {"POST", "/roles", false},
      {"PATCH", "/roles/" + role_id, false},
      {"DELETE", "/roles/" + role_id, false},
      {"PUT", "/roles/" + role_id + "/permissions", false},
      {"GET", "/permissions", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    // Every route gets the same empty object, and the answer must be 403, so the permission check
    // comes before body validation.
    Resp as_none = send(svc, c.method, c.path, json::object(), none);
    EXPECT_EQ(as_none.status, 403);
    EXPECT_TRUE(as_none.is_envelope());
    Resp as_reader = send(svc, c.method, c.path, json::object(), reader);
    if (c.reader_allowed) {
      EXPECT_EQ(as_reader.status, 200) << as_reader.text;
    } else {
      EXPECT_EQ(as_reader.status, 403) << as_reader.text;
    }
    // No token gives 401 on every route.
    EXPECT_EQ(send(svc, c.method, c.path, json::object(), "").status, 401);
  }
  // Nothing the reader tried changed anything.
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM users WHERE id = ?", target), 1);
  EXPECT_EQ(count(svc, "SELECT COUNT(*) FROM roles WHERE id = ?", role_id), 1);
}

}  // namespace
}  // namespace orvane::testing
