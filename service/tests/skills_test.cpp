/*
 * Exercises the skill and tool switches over the API: computed fields in the listings, the rules
 * that refuse a switch, access by role, and a generation endpoint gated on its tool. find_by
 * returns the first item whose key matches, and skill and tool wrap it around a fresh listing
 * read, so each lookup sees the state left by earlier PATCH calls. Each test builds its own
 * TestService, so switches made in one test do not reach another. The tests rely on the seeded
 * state, in which web search starts switched off.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace orvane::testing {
namespace {

// Serialises the body as JSON and sends it through svc.request with the given token.
Resp patch(TestService& svc, const std::string& token, const std::string& path, const json& body) {
  return svc.request("PATCH", path, body.dump(), "application/json", token);
}

// Returns the first match, or null when none does, so a missing name shows up as a failed
// comparison further on.
json find_by(const json& items, const char* key, const std::string& value) {
  for (const auto& item : items) {
    if (item[key] == value) return item;
  }
  return nullptr;
}

// Reads the whole listing on every call, so the answer reflects any switch made just before it.
json skill(TestService& svc, const std::string& token, const std::string& name) {
  return find_by(svc.get("/api/v1/skills", token).data()["items"], "name", name);
}

json tool(TestService& svc, const std::string& token, const std::string& code) {
  return find_by(svc.get("/api/v1/tools", token).data()["items"], "code", code);
}

TEST(Skills, IndexCountsAndComputedFieldsMatchTheRecords) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  Resp index = svc.get("/api/v1/skills", admin);
  ASSERT_EQ(index.status, 200) << index.text;
  const json& items = index.data()["items"];
  // At least twenty skills are seeded.
  ASSERT_GE(items.size(), 20u);
  int enabled = 0, scripted = 0;
  std::set<std::string> stages;
  for (const auto& s : items) {
    // Each bool adds 0 or 1, giving counts to compare with the index's totals.
    enabled += s["enabled"].get<bool>();
    scripted += s["has_scripts"].get<bool>();
    // has_scripts must be derived: true exactly when script_count is above zero.
    EXPECT_EQ(s["has_scripts"].get<bool>(), s["script_count"].get<int>() > 0) << s;
    stages.insert(s["stage"].get<std::string>());
  }
  EXPECT_EQ(index.data()["total"], items.size());
  EXPECT_EQ(index.data()["enabled_total"], enabled);
  EXPECT_EQ(index.data()["scripted_total"], scripted);
  for (const char* stage : {"main", "planning", "writing", "visual", "quality", "review"}) {
    EXPECT_TRUE(stages.count(stage)) << stage;
  }
  // Web search starts off: the skills needing it list it as missing, the others do not.
  json radar = find_by(items, "name", "trend_radar");
  EXPECT_EQ(radar["missing_tools"], json::array({"web_search"}));
  json visual = find_by(items, "name", "trend_visual");
  EXPECT_EQ(visual["required_tools"], json::array({"web_search", "image_generation"}));
  // trend_visual needs two tools, but only web_search is off, so it alone is listed as missing.
  EXPECT_EQ(visual["missing_tools"], json::array({"web_search"}));
  EXPECT_EQ(find_by(items, "name", "cover_designer")["missing_tools"], json::array());

  Resp tools = svc.get("/api/v1/tools", admin);
  ASSERT_EQ(tools.status, 200) << tools.text;
  // Three tools exist and two are on; web_search is the one that starts off.
  EXPECT_EQ(tools.data()["total"], 3);
  EXPECT_EQ(tools.data()["enabled_total"], 2);
  json image = find_by(tools.data()["items"], "code", "image_generation");
  EXPECT_TRUE(image["credential_env"].is_null());
  // required_by lists every skill that needs the tool; the enabled lists below omit the third
  // name, so that skill is seeded off and does not hold the tool on.
  EXPECT_EQ(image["required_by_display_names"], json::array({"配图生成", "封面设计", "热点图解"}));
  // Only the enabled ones block switching the tool off.
  EXPECT_EQ(image["enabled_dependent_skills"], json::array({"image_creator", "cover_designer"}));
  EXPECT_EQ(image["enabled_dependent_display_names"], json::array({"配图生成", "封面设计"}));
  // web_search names the environment variable for its credential; image_generation has none.
  EXPECT_EQ(find_by(tools.data()["items"], "code", "web_search")["credential_env"], "BOCHA_API_KEY");
}

TEST(Skills, SwitchRulesRefuseWithTheNamesInvolved) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  struct Case {
    const char* path;
    bool enabled;
    int status;
    const char* message;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      // Switched off with its tool off: cannot come back on until the tool is on.
      {"/api/v1/skills/competitor_watch", true, 409, "缺少依赖工具：联网搜索，请先在「工具」标签开启"},
      {"/api/v1/skills/trend_visual", true, 409, "缺少依赖工具：联网搜索，请先在「工具」标签开启"},
      // Fixed generation skills stay on.
      {"/api/v1/skills/image_creator", false, 409, "「配图生成」是固定生成技能，不可停用"},
      {"/api/v1/skills/article_writer", false, 409, "「长文写作」是固定生成技能，不可停用"},
      // A tool stays on while enabled skills need it.
      {"/api/v1/tools/image_generation", false, 409, "已启用技能依赖该工具：配图生成 / 封面设计，请先停用这些技能"},
      {"/api/v1/tools/video_generation", false, 409, "已启用技能依赖该工具：视频生成，请先停用这些技能"},
      {"/api/v1/skills/no_such_skill", true, 404, "技能不存在"},
      {"/api/v1/tools/no_such_tool", true, 404, "工具不存在"},
      // An enabled skill whose tool is off can still be switched off.
      {"/api/v1/skills/trend_radar", false, 200, nullptr},
      // A fixed skill switched "on" again is no change, not a refusal.
      {"/api/v1/skills/image_creator", true, 200, nullptr},
  };
  // Cases run in order against one service, and the accepted ones change state: trend_radar is
  // switched off from here on.
  for (const auto& c : cases) {
    Resp r = patch(svc, admin, c.path, json{{"enabled", c.enabled}});
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.text;
    // Refusals are checked by their exact message, which names the tool or skills involved.
    if (c.message) EXPECT_EQ(r.body["message"], c.message) << c.path;
  }
  // Refusals left everything as it was.
  EXPECT_EQ(skill(svc, admin, "competitor_watch")["enabled"], false);
  EXPECT_EQ(skill(svc, admin, "image_creator")["enabled"], true);
  EXPECT_EQ(tool(svc, admin, "image_generation")["enabled"], true);

  // A missing field, the string "true", the number 1 and an array body are all rejected: enabled
  // must be a JSON boolean inside an object.
  for (const char* bad : {R"({})", R"({"enabled":"true"})", R"({"enabled":1})", R"([true])"}) {
    Resp r = svc.request("PATCH", "/api/v1/skills/trend_radar", bad, "application/json", admin);
    EXPECT_EQ(r.status, 400) << bad << r.text;
  }
}

TEST(Skills, ToolOnThenSkillOnThenToolRefusedOffShowsOnTheNextRead) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const int enabled_before = svc.get("/api/v1/skills", admin).data()["enabled_total"].get<int>();
  Resp on = patch(svc, admin, "/api/v1/tools/web_search", json{{"enabled", true}});
  ASSERT_EQ(on.status, 200) << on.text;
  EXPECT_EQ(on.data()["enabled"], true);
  // Switching the tool on reports which enabled skills depend on it; at this point that is
  // trend_radar alone.
  EXPECT_EQ(on.data()["enabled_dependent_display_names"], json::array({"热点雷达"}));
  // With the tool on, competitor_watch no longer lacks anything, so the switch refused in the
  // previous test now goes through.
  EXPECT_EQ(skill(svc, admin, "competitor_watch")["missing_tools"], json::array());

  Resp skill_on = patch(svc, admin, "/api/v1/skills/competitor_watch", json{{"enabled", true}});
  ASSERT_EQ(skill_on.status, 200) << skill_on.text;
  EXPECT_EQ(skill_on.data()["enabled"], true);
  Resp index = svc.get("/api/v1/skills", admin);
  // Exactly one more skill is enabled than before.
  EXPECT_EQ(index.data()["enabled_total"], enabled_before + 1);

  Resp off = patch(svc, admin, "/api/v1/tools/web_search", json{{"enabled", false}});
  EXPECT_EQ(off.status, 409);
  // The refusal names both enabled dependents, joined with " / ".
  EXPECT_EQ(off.body["message"], "已启用技能依赖该工具：热点雷达 / 竞品监测，请先停用这些技能");

  // Only once both dependents are off does the tool switch go through, bringing the enabled tool
  // count back to the starting two.
  ASSERT_EQ(patch(svc, admin, "/api/v1/skills/competitor_watch", json{{"enabled", false}}).status, 200);
  ASSERT_EQ(patch(svc, admin, "/api/v1/skills/trend_radar", json{{"enabled", false}}).status, 200);
  Resp now_off = patch(svc, admin, "/api/v1/tools/web_search", json{{"enabled", false}});
  ASSERT_EQ(now_off.status, 200) << now_off.text;
  EXPECT_EQ(tool(svc, admin, "web_search")["enabled"], false);
  EXPECT_EQ(svc.get("/api/v1/tools", admin).data()["enabled_total"], 2);
}

TEST(Skills, PermissionsReadOnlyForTheSkillReaderAndNoneForOthers) {
  TestService svc;
  const std::string reader = svc.sign_in(kReader);
  const std::string finance = svc.sign_in(kFinance);
  EXPECT_EQ(svc.get("/api/v1/skills", reader).status, 200);
  EXPECT_EQ(svc.get("/api/v1/tools", reader).status, 200);
  Resp refused = patch(svc, reader, "/api/v1/skills/trend_radar", json{{"enabled", false}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.is_envelope());
  EXPECT_EQ(patch(svc, reader, "/api/v1/tools/web_search", json{{"enabled", true}}).status, 403);
  // The finance user may not even read the listings, while a request with no token gets 401
  // instead of 403.
  EXPECT_EQ(svc.get("/api/v1/skills", finance).status, 403);
  EXPECT_EQ(svc.get("/api/v1/tools", finance).status, 403);
  EXPECT_EQ(svc.get("/api/v1/skills").status, 401);
  const std::string admin = svc.sign_in(kAdmin);
  // The reader's refused PATCH left trend_radar switched on.
  EXPECT_EQ(skill(svc, admin, "trend_radar")["enabled"], true);
}

TEST(Skills, GenerationRefusedWhileItsToolIsOff) {
  TestService svc;
  const std::string admin = svc.sign_in(kAdmin);
  const json video_request = {{"kind", "video"}, {"prompt", "海边日落延时摄影"}};
  // The fixed video skill keeps the tool on; take it out of the way the way a release would.
  {
    auto conn = svc.app().db().acquire();
    // A PATCH would be refused by the fixed-skill rule seen in the switch test, so the row is
    // changed directly; with no enabled dependent left, the tool can then be switched off.
    conn->run("UPDATE agent_skills SET enabled = 0 WHERE name = 'video_creator'");
  }
  ASSERT_EQ(patch(svc, admin, "/api/v1/tools/video_generation", json{{"enabled", false}}).status, 200);
  Resp refused = svc.post("/api/v1/media-assets/generate", video_request, admin);
  // The refusal is a 409 whose message says video generation is closed.
  EXPECT_EQ(refused.status, 409) << refused.text;
  EXPECT_EQ(refused.body["message"], "视频生成已关闭，暂不能提交视频生成任务");
  // Images are a separate tool and still go through.
  Resp image = svc.post("/api/v1/media-assets/generate", json{{"kind", "image"}, {"prompt", "极简风格咖啡海报"}}, admin);
  EXPECT_EQ(image.status, 200) << image.text;

  // Switching the tool back on is enough; the skill stays off in the table, yet the request is
  // accepted and returns a task id.
  ASSERT_EQ(patch(svc, admin, "/api/v1/tools/video_generation", json{{"enabled", true}}).status, 200);
  Resp accepted = svc.post("/api/v1/media-assets/generate", video_request, admin);
  EXPECT_EQ(accepted.status, 200) << accepted.text;
  EXPECT_TRUE(accepted.data()["task_id"].is_string());
}

}  // namespace
}  // namespace orvane::testing
