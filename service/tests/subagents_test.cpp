/*
 * Tests the subagent role table and the places that read it. GET /api/v1/subagents/roles lists
 * five roles in fixed order. PATCH changes either display_name or enabled, trims the name, steps
 * version by one and records who changed it and when. Refused patches and callers without
 * permission change nothing. Session colleagues and the analysis reply's subagent events follow
 * the current names and enabled flags, so the tests patch roles and then read those views again.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "reply_events.h"
#include "support.h"

namespace orvane::testing {
namespace {

// The body is a raw string, so tests can send arrays and wrongly typed fields as well as objects.
Resp patch_role(TestService& svc, const std::string& token, const std::string& role, const std::string& body) {
  return svc.request("PATCH", "/api/v1/subagents/roles/" + role, body, "application/json", token);
}

// Returns the role with this role_code, or json null.
json role_named(const json& roles, const std::string& code) {
  for (const auto& r : roles) {
    if (r["role_code"] == code) return r;
  }
  return nullptr;
}

// Gives a user a role that holds exactly these permissions.
void grant_only(TestService& svc, const std::string& phone, const std::vector<std::string>& codes) {
  // Adds a new role under a unique code built from a fresh id, gives it only the listed permission
  // codes and attaches it to the user with this phone.
  auto conn = svc.app().db().acquire();
  const std::string role_id = new_id();
  conn->run("INSERT INTO roles(id, code, name, created_at) VALUES (?, ?, '测试角色', 0)", role_id, "test_" + role_id);
  for (const auto& code : codes) {
    conn->run("INSERT INTO role_permissions(role_id, permission_code) VALUES (?, ?)", role_id, code);
  }
  conn->run("INSERT INTO user_roles(user_id, role_id) SELECT id, ? FROM users WHERE phone = ?", role_id, phone);
}

TEST(SubagentRoles, ListsEveryFieldAndPatchesStepTheVersion) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  Resp list = svc.get("/api/v1/subagents/roles", admin);
  ASSERT_EQ(list.status, 200) << list.text;
  std::vector<std::string> order;
  for (const auto& r : list.data()) order.push_back(r["role_code"]);
  EXPECT_EQ(order, (std::vector<std::string>{"data_analyst", "competitor_researcher", "copywriter",
                                             "compliance_reviewer", "visual_designer"}));
  // Every role must carry non-empty text fields, a boolean enabled, an integer version, and
  // non-empty tool and skill lists whose entries have a code and a CJK display name.
  for (const auto& r : list.data()) {
    for (const char* field : {"label", "display_name", "tool_name", "provider"}) {
      EXPECT_TRUE(r[field].is_string() && !r[field].get<std::string>().empty()) << field << r;
    }
    EXPECT_TRUE(r["enabled"].is_boolean() && r["version"].is_number_integer()) << r;
    for (const char* list_field : {"tools", "skills"}) {
      ASSERT_FALSE(r[list_field].empty()) << list_field << r;
      for (const auto& entry : r[list_field]) {
        EXPECT_TRUE(entry["code"].is_string() && has_cjk(entry["display_name"].get<std::string>())) << entry;
      }
    }
  }
  // A role nobody has edited, and the demo's switched-off one, edited by the administrator.
  json analyst = role_named(list.data(), "data_analyst");
  EXPECT_EQ(analyst["display_name"], "小数");
  EXPECT_EQ(analyst["label"], "数据分析师");
  // A never-edited role reports null updated_at and updated_by.
  EXPECT_TRUE(analyst["updated_at"].is_null() && analyst["updated_by"].is_null()) << analyst;
  json designer = role_named(list.data(), "visual_designer");
  EXPECT_EQ(designer["enabled"], false);
  EXPECT_EQ(designer["updated_by"], "演示管理员");
  EXPECT_TRUE(designer["updated_at"].is_string());
  EXPECT_EQ(designer["version"], 2);

  // The clock moves first, so updated_at must equal the new time after the patch.
  svc.clock().advance_ms(5000);
  // The padded name is stored trimmed; the version goes from 1 to 2, while enabled and tools stay
  // as they were.
  Resp renamed = patch_role(svc, admin, "data_analyst", R"({"display_name":"  数据君  "})");
  ASSERT_EQ(renamed.status, 200) << renamed.text;
  EXPECT_EQ(renamed.data()["display_name"], "数据君");
  EXPECT_EQ(renamed.data()["enabled"], true);
  EXPECT_EQ(renamed.data()["version"], 2);
  EXPECT_EQ(renamed.data()["updated_by"], "演示管理员");
  EXPECT_EQ(renamed.data()["updated_at"], iso_utc(svc.clock().now_ms()));
  EXPECT_EQ(renamed.data()["tools"], analyst["tools"]);

  // A second patch changes only enabled, keeps the new name and steps the version to 3.
  Resp switched = patch_role(svc, admin, "data_analyst", R"({"enabled":false})");
  ASSERT_EQ(switched.status, 200) << switched.text;
  EXPECT_EQ(switched.data()["enabled"], false);
  EXPECT_EQ(switched.data()["display_name"], "数据君");
  EXPECT_EQ(switched.data()["version"], 3);
  // The next read returns what was changed.
  EXPECT_EQ(role_named(svc.get("/api/v1/subagents/roles", admin).data(), "data_analyst"), switched.data());
}

TEST(SubagentRoles, RefusesBadChangesAndCallersWithoutPermission) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  // Sixteen CJK characters are allowed and seventeen are not, so the limit counts characters, not
  // UTF-8 bytes.
  const std::string sixteen = "一二三四五六七八九十一二三四五六";
  struct Case {
    const char* role;
    std::string body;
    int status;
    const char* why;
  };
  // A patch must be an object with exactly one of the two fields, of the right type, and the name
  // must be non-blank with at most 16 characters. An unknown role gives 404 before the body
  // matters.
  for (const Case& c : std::vector<Case>{
           {"no_such_role", R"({"display_name":"小新"})", 404, "unknown role"},
           {"copywriter", R"({"display_name":"小文","enabled":true})", 400, "both fields"},
           {"copywriter", R"({})", 400, "neither field"},
           {"copywriter", R"({"display_name":"   "})", 400, "blank name"},
           {"copywriter", R"({"display_name":")" + sixteen + R"(七"})", 400, "17 characters"},
           {"copywriter", R"({"display_name":42})", 400, "name not text"},
           {"copywriter", R"({"enabled":"false"})", 400, "switch not a boolean"},
           {"copywriter", R"(["enabled"])", 400, "body not an object"},
       }) {
    Resp r = patch_role(svc, admin, c.role, c.body);
    EXPECT_EQ(r.status, c.status) << c.why << ": " << r.text;
    EXPECT_TRUE(r.is_envelope() && r.body["code"] != 0 && has_cjk(r.body["message"].get<std::string>()))
        << c.why << ": " << r.text;
  }
  // Nothing of the refused changes stuck; sixteen characters are fine.
  json copywriter = role_named(svc.get("/api/v1/subagents/roles", admin).data(), "copywriter");
  EXPECT_EQ(copywriter["display_name"], "小文");
  EXPECT_EQ(copywriter["version"], 1);
  EXPECT_EQ(patch_role(svc, admin, "copywriter", R"({"display_name":")" + sixteen + R"("})").status, 200);

  // The operator has neither permission; a reader of roles may not change them.
  const std::string op = svc.sign_in(kOperator);
  grant_only(svc, kNewcomer, {"subagent:read"});
  const std::string reader = svc.sign_in(kNewcomer);
  struct Caller {
    std::string token;
    int read_status;
  };
  // Reading needs subagent:read (operator 403, reader 200) and no token gives 401; patching gives
  // 403 to both signed-in callers.
  for (const Caller& c : std::vector<Caller>{{op, 403}, {reader, 200}, {"", 401}}) {
    EXPECT_EQ(svc.get("/api/v1/subagents/roles", c.token).status, c.read_status);
    Resp r = patch_role(svc, c.token, "copywriter", R"({"enabled":false})");
    EXPECT_EQ(r.status, c.token.empty() ? 401 : 403) << r.text;
    EXPECT_TRUE(r.is_envelope()) << r.text;
  }
  EXPECT_EQ(role_named(svc.get("/api/v1/subagents/roles", admin).data(), "copywriter")["enabled"], true);
}

TEST(SessionColleagues, AreTheEnabledRolesOfTheCallersOwnSession) {
  TestService svc;
  const std::string op = svc.sign_in(kOperator);
  const std::string session = new_chat_session(svc, op);
  const std::string path = "/api/v1/sessions/" + session + "/colleagues";
  Resp r = svc.get(path, op);
  ASSERT_EQ(r.status, 200) << r.text;
  // Colleagues are the enabled roles in table order, with only code, display name and label; the
  // disabled visual designer is absent.
  EXPECT_EQ(r.data(), json::parse(R"([
    {"role_code":"data_analyst","display_name":"小数","label":"数据分析师"},
    {"role_code":"competitor_researcher","display_name":"小研","label":"竞品研究员"},
    {"role_code":"copywriter","display_name":"小文","label":"文案策划"},
    {"role_code":"compliance_reviewer","display_name":"小审","label":"合规审核"}])"));

  const std::string admin = svc.sign_in(kAdmin);
  // After a rename, a disable and an enable, the list shows the new name, drops the reviewer and
  // adds the designer at the end.
  ASSERT_EQ(patch_role(svc, admin, "copywriter", R"({"display_name":"阿文"})").status, 200);
  ASSERT_EQ(patch_role(svc, admin, "compliance_reviewer", R"({"enabled":false})").status, 200);
  ASSERT_EQ(patch_role(svc, admin, "visual_designer", R"({"enabled":true})").status, 200);
  std::vector<std::string> now_listed;
  Resp after = svc.get(path, op);
  for (const auto& c : after.data()) now_listed.push_back(c["display_name"]);
  EXPECT_EQ(now_listed, (std::vector<std::string>{"小数", "小研", "阿文", "小美"}));

  // A session that belongs to another user or does not exist gives 404; no token gives 401.
  EXPECT_EQ(svc.get(path, admin).status, 404) << "another user's session";
  EXPECT_EQ(svc.get("/api/v1/sessions/no-such-session/colleagues", op).status, 404);
  EXPECT_EQ(svc.get(path).status, 401);
}

// The analysis hands work to the analyst and the researcher under their current names,
// and to nobody who is switched off.
TEST(SessionColleagues, AnalysisReplySignsWithTheRoleTable) {
  // The service is built with agent_pace_ms set to 0.
  TestService svc({}, {}, [](ServiceConfig& c) { c.agent_pace_ms = 0; });
  const std::string admin = svc.sign_in(kAdmin);
  const std::string session = new_chat_session(svc, admin);
  struct Run {
    std::string role, display_name, role_label;
    std::set<std::string> phases;
  };
  // Groups "subagent" events by subagent_id, keeping the last role, name and label with every
  // phase seen, then re-keys the runs by role and checks that no role ran twice.
  auto runs_of = [&](const std::vector<ReplyEvent>& events) {
    std::map<std::string, Run> runs;  // by subagent_id
    for (const auto& e : events) {
      if (e.name != "subagent") continue;
      Run& r = runs[e.data["subagent_id"]];
      r.role = e.data["role"];
      r.display_name = e.data["display_name"];
      r.role_label = e.data["role_label"];
      r.phases.insert(e.data["phase"].get<std::string>());
    }
    std::map<std::string, Run> by_role;
    for (auto& [id, r] : runs) by_role[r.role] = r;
    EXPECT_EQ(by_role.size(), runs.size()) << "one run per role";
    return by_role;
  };

  // The reply opens with a plan that uses subagents and ends with done; the analyst reports while
  // the researcher fails.
  auto events = reply_events(svc, admin, session, "分析一下近 30 天的内容");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().name, "plan");
  EXPECT_EQ(events.front().data["subagents"], true);
  EXPECT_EQ(events.back().name, "done");
  auto runs = runs_of(events);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs["data_analyst"].display_name, "小数");
  EXPECT_EQ(runs["data_analyst"].role_label, "数据分析师");
  EXPECT_EQ(runs["data_analyst"].phases, (std::set<std::string>{"started", "working", "reported"}));
  EXPECT_EQ(runs["competitor_researcher"].display_name, "小研");
  EXPECT_EQ(runs["competitor_researcher"].phases, (std::set<std::string>{"started", "working", "failed"}));

  // After a rename and a disable, only the analyst runs, under its new name.
  ASSERT_EQ(patch_role(svc, admin, "data_analyst", R"({"display_name":"数据君"})").status, 200);
  ASSERT_EQ(patch_role(svc, admin, "competitor_researcher", R"({"enabled":false})").status, 200);
  runs = runs_of(reply_events(svc, admin, session, "分析"));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs["data_analyst"].display_name, "数据君");

  // With both roles off, the plan reports no subagents and no subagent events appear, yet the
  // reply still ends with done.
  ASSERT_EQ(patch_role(svc, admin, "data_analyst", R"({"enabled":false})").status, 200);
  events = reply_events(svc, admin, session, "analysis");
  EXPECT_EQ(events.front().data["subagents"], false);
  EXPECT_TRUE(runs_of(events).empty());
  EXPECT_EQ(events.back().name, "done");
}

}  // namespace
}  // namespace orvane::testing
