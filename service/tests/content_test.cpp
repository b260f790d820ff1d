/*
 * Tests the content endpoints: the seeded demo items, topics and tracking codes, overview counts,
 * options, review transitions, the factual-review switch, covers, edits to a code's target address
 * and per-user access. It also calls the publish and revoke effect functions directly on a
 * connection and checks what the API shows afterwards. item_path and demo_content_id address demo
 * item n of the set with salt 1 (the administrator's) or salt 2 (the operator's). item_of finds
 * one item by scanning the whole list. Several tests run their rows in order on one service, so
 * earlier rows change what later rows see.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "content/content_items.h"
#include "core/db.h"
#include "core/time_util.h"
#include "seed/content_demo.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Error checks need a message either way, so a response without an envelope falls back to its raw
// text.
std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

Resp patch(TestService& svc, const std::string& path, const json& body, const std::string& token) {
  return svc.request("PATCH", path, body.dump(), "application/json", token);
}

std::string item_path(int salt, int n, const std::string& tail = "") {
  return "/api/v1/content/items/" + demo_content_id(salt, n) + tail;
}

// Scans the full list endpoint instead of fetching one item. A missing id records a non-fatal
// failure and returns an empty object, so field lookups on it give null and the test's comparison
// fails.
json item_of(TestService& svc, const std::string& token, const std::string& id) {
  Resp r = svc.get("/api/v1/content/items", token);
  EXPECT_EQ(r.status, 200) << r.text;
  for (const json& item : r.data()) {
    if (item["id"] == id) return item;
  }
  ADD_FAILURE() << "no item " << id;
  return json::object();
}

// The publishing side and the chat's road refer to the demo items by number, so the
// numbers must keep meaning the same platform, form and state.
TEST(ContentDemo, ItemsMatchTheSharedTableForBothDemoUsers) {
  struct Row {
    const char* platform;
    const char* type;
    const char* status;
  };
  // Row n-1 describes demo item n, and the same 14 rows hold for both users.
  const Row table[] = {
      {"gzh", "image_text", "published"},     {"zhihu", "copy", "published"},
      {"x_twitter", "copy", "published"},     {"zhihu", "image_text", "approved"},
      {"gzh", "image_text", "approved"},      {"x_twitter", "copy", "approved"},
      {"gzh", "video", "pending_review"},     {"zhihu", "copy", "pending_review"},
      {"gzh", "copy", "pending_review"},      {"x_twitter", "image_text", "rejected"},
      {"zhihu", "copy", "draft"},             {"gzh", "image_text", "approved"},
      {"gzh", "image_text", "approved"},      {"zhihu", "copy", "published"},
  };
  TestService svc;
  int salt = 0;
  // The salt becomes 1 for the administrator and 2 for the operator, matching the ids
  // demo_content_id builds for each user.
  for (const char* phone : {kAdmin, kOperator}) {
    ++salt;
    std::string token = svc.sign_in(phone);
    Resp list = svc.get("/api/v1/content/items", token);
    ASSERT_EQ(list.status, 200) << list.text;
    ASSERT_EQ(list.data().size(), std::size(table));
    std::map<std::string, json> by_id;
    for (const json& item : list.data()) by_id[item["id"]] = item;
    for (int n = 1; n <= static_cast<int>(std::size(table)); ++n) {
      SCOPED_TRACE(demo_content_id(salt, n));
      ASSERT_TRUE(by_id.count(demo_content_id(salt, n)));
      const json& item = by_id[demo_content_id(salt, n)];
      EXPECT_EQ(item["platform_code"], table[n - 1].platform);
      EXPECT_EQ(item["content_type"], table[n - 1].type);
      EXPECT_EQ(item["status"], table[n - 1].status);
      bool approved = item["status"] == "approved" || item["status"] == "published";
      // approved_at is set exactly when the item is approved or published, and is null otherwise.
      EXPECT_EQ(item["approved_at"].is_string(), approved);
    }
    // What the factual confirmation rests on.
    EXPECT_EQ(by_id[demo_content_id(salt, 7)]["gate_report"]["manual_required"], true);
    EXPECT_TRUE(by_id[demo_content_id(salt, 9)]["gate_report"].is_null());
    EXPECT_EQ(by_id[demo_content_id(salt, 9)]["factual_review_enabled"], true);
    EXPECT_EQ(by_id[demo_content_id(salt, 13)]["industry_pack_code"], "medical_beauty");
    EXPECT_NE(by_id[demo_content_id(salt, 12)]["body"].get<std::string>().find("全网最低价"), std::string::npos);

    // Covers are the user's own images.
    auto conn = svc.app().db().acquire();
    const std::string me = user_id_of(svc, phone);
    int covers = 0;
    // Every non-null cover must be an image asset owned by the same user, and the check needs at
    // least three such covers.
    for (const auto& [id, item] : by_id) {
      if (item["cover"].is_null()) continue;
      ++covers;
      EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM media_assets WHERE id = ? AND user_id = ? AND kind = 'image'",
                             item["cover"].get<std::string>(), me),
                1)
          << id;
    }
    EXPECT_GE(covers, 3);
  }
}

TEST(ContentDemo, TopicsAndCodesCoverEveryState) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  Resp topics = svc.get("/api/v1/content/topics", token);
  ASSERT_EQ(topics.status, 200) << topics.text;
  std::set<std::string> sources, statuses;
  // "9999" sorts after any ISO timestamp with a four-digit year, so the first topic always passes
  // the order check.
  std::string previous = "9999";
  for (const json& t : topics.data()) {
    sources.insert(t["source"].get<std::string>());
    statuses.insert(t["status"].get<std::string>());
    EXPECT_TRUE(t["score"].is_number());
    // Compared as strings, so newest-first order relies on equal-width ISO timestamps.
    EXPECT_LE(t["created_at"].get<std::string>(), previous) << "newest first";
    previous = t["created_at"].get<std::string>();
  }
  for (const char* s : {"manual", "decision", "external", "discovery"}) EXPECT_TRUE(sources.count(s)) << s;
  // Besides the four listed sources, at least one more must appear.
  EXPECT_GT(sources.size(), 4u) << "one source the page does not know";
  EXPECT_EQ(statuses, (std::set<std::string>{"idea", "selected", "generated", "published"}));

  std::set<std::string> code_statuses;
  // Items without a code answer 404 and are skipped. The remaining codes must cover all four
  // statuses, and each short_url is "/r/" followed by its code.
  for (int n = 1; n <= 14; ++n) {
    Resp code = svc.get(item_path(1, n, "/code"), token);
    if (code.status == 404) continue;
    ASSERT_EQ(code.status, 200) << code.text;
    code_statuses.insert(code.data()["status"].get<std::string>());
    EXPECT_EQ(code.data()["short_url"], "/r/" + code.data()["code"].get<std::string>());
    EXPECT_TRUE(code.data()["target_url"].get<std::string>().starts_with("https://"));
    EXPECT_FALSE(code.data()["utm_params"].empty());
  }
  EXPECT_EQ(code_statuses, (std::set<std::string>{"pending", "active", "expired", "archived"}));
}

TEST(ContentOverview, CountsFollowTheUsersOwnChanges) {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  Resp before = svc.get("/api/v1/content/overview", admin);
  ASSERT_EQ(before.status, 200) << before.text;
  // The administrator's seeded counts: 9 topics, 14 items and 3 pending_review, which are items 7,
  // 8 and 9 of the table.
  EXPECT_EQ(before.data()["topics"], 9);
  EXPECT_EQ(before.data()["contents"], 14);
  EXPECT_EQ(before.data()["pending_review"], 3);
  {
    auto conn = svc.app().db().acquire();
    EXPECT_EQ(before.data()["published_records"],
              conn->scalar("SELECT COUNT(*) FROM publish_records WHERE user_id = ? AND status = 'published'",
                           user_id_of(svc, kAdmin)));
  }

  ASSERT_EQ(svc.post("/api/v1/content/topics", {{"title", "新选题"}}, admin).status, 200);
  // Item 8's gate passed, so approving it needs no confirmation. Pending drops from 3 to 2 and
  // topics rise from 9 to 10, while the operator's counts stay at 9 and 3 because counts are per
  // user.
  ASSERT_EQ(svc.post(item_path(1, 8, "/review"), {{"action", "approve"}, {"manual_confirmed", false}}, admin).status,
            200);
  Resp after = svc.get("/api/v1/content/overview", admin);
  EXPECT_EQ(after.data()["topics"], 10);
  EXPECT_EQ(after.data()["pending_review"], 2);
  Resp other = svc.get("/api/v1/content/overview", op);
  EXPECT_EQ(other.data()["topics"], 9);
  EXPECT_EQ(other.data()["pending_review"], 3);
}

TEST(ContentOptions, ListsThePlatformsPacksAndLanguages) {
  TestService svc;
  Resp r = svc.get("/api/v1/content/options", svc.sign_in(kOperator));
  ASSERT_EQ(r.status, 200) << r.text;
  std::map<std::string, std::string> platforms, packs, markets;
  for (const json& p : r.data()["platforms"]) platforms[p["code"]] = p["name"];
  for (const json& p : r.data()["industry_packs"]) packs[p["code"]] = p["name"];
  for (const json& l : r.data()["languages"]) markets[l["code"]] = l["market"];
  EXPECT_EQ(platforms, (std::map<std::string, std::string>{{"gzh", "微信公众号"}, {"zhihu", "知乎"}, {"x_twitter", "X"}}));
  EXPECT_EQ(packs["medical_beauty"], "医美");
  EXPECT_EQ(packs["skincare"], "美妆护肤");
  EXPECT_EQ(packs["saas"], "企业软件");
  EXPECT_EQ(packs["education"], "教育培训");
  EXPECT_EQ(markets, (std::map<std::string, std::string>{{"zh-CN", "中国大陆"}, {"en-US", "美国"}, {"ja-JP", "日本"}}));
}

// Rows run in order on one data set; rows on the same item follow each other.
TEST(ContentReview, ActionsByStatusGateAndFactualSwitch) {
  // code is the envelope code: 0 on success, the HTTP status for plain refusals, and 1701 when a
  // human must confirm the factual statements.
  struct Case {
    int n;
    json body;
    int status;
    int code;
    const char* item_status;  // after the call
  };
  const Case cases[] = {
      // published: neither approve nor reject
      {1, {{"action", "approve"}, {"manual_confirmed", true}}, 409, 409, "published"},
      {1, {{"action", "reject"}}, 409, 409, "published"},
      // approved: approve again refused, reject allowed
      {4, {{"action", "approve"}, {"manual_confirmed", true}}, 409, 409, "approved"},
      {4, {{"action", "reject"}}, 200, 0, "rejected"},
      // the gate asks a human: refused until confirmed
      {7, {{"action", "approve"}, {"manual_confirmed", false}}, 409, 1701, "pending_review"},
      {7, {{"action", "approve"}}, 409, 1701, "pending_review"},
      {7, {{"action", "approve"}, {"manual_confirmed", true}}, 200, 0, "approved"},
      // the factual switch alone asks a human too
      {9, {{"action", "approve"}, {"manual_confirmed", false}}, 409, 1701, "pending_review"},
      {9, {{"action", "approve"}, {"manual_confirmed", true}}, 200, 0, "approved"},
      // a passed gate approves at once
      {8, {{"action", "approve"}, {"manual_confirmed", false}}, 200, 0, "approved"},
      // rejected and draft may be approved; reject only from approved
      {10, {{"action", "approve"}, {"manual_confirmed", false}}, 200, 0, "approved"},
      {11, {{"action", "reject"}}, 409, 409, "draft"},
      // malformed requests change nothing
      {11, {{"action", "publish"}}, 400, 400, "draft"},
      {11, json::object(), 400, 400, "draft"},
      {11, {{"action", "approve"}, {"manual_confirmed", "yes"}}, 400, 400, "draft"},
      {11, {{"action", "approve"}, {"manual_confirmed", false}}, 200, 0, "approved"},
  };
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  // Rows share one service, so row order matters: item 4 is rejected only once, and item 7 is
  // approved only in its third row.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + c.body.dump());
    Resp r = svc.post(item_path(1, c.n, "/review"), c.body, token);
    ASSERT_TRUE(r.is_envelope()) << r.text;
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_EQ(r.body["code"], c.code);
    if (c.code == 1701) {
      EXPECT_EQ(message_of(r), "请先人工复核事实性表述后再通过");
    }
    if (c.status != 200) {
      EXPECT_TRUE(has_cjk(message_of(r))) << message_of(r);
    }
    json item = item_of(svc, token, demo_content_id(1, c.n));
    EXPECT_EQ(item["status"], c.item_status);
    if (c.status == 200) {
      EXPECT_EQ(r.data()["status"], c.item_status);
    }
  }
  // The clock never moves in this test, so item 8's approval time equals the service clock's
  // current time.
  EXPECT_EQ(item_of(svc, token, demo_content_id(1, 8))["approved_at"], iso_utc(svc.clock().now_ms()))
      << "approval time is the service clock's";
}

TEST(ContentReview, TheFactualSwitchDecidesWhetherAPassedItemNeedsConfirmation) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  const std::string review = item_path(1, 8, "/review");
  const json approve{{"action", "approve"}, {"manual_confirmed", false}};

  // Item 8's gate passed, yet with the switch on even an approve without confirmation gets 1701.
  Resp on = patch(svc, item_path(1, 8, "/factual-review"), {{"factual_review_enabled", true}}, token);
  ASSERT_EQ(on.status, 200) << on.text;
  EXPECT_EQ(on.data()["factual_review_enabled"], true);
  EXPECT_EQ(svc.post(review, approve, token).body["code"], 1701);

  // Only a real boolean changes the switch.
  for (const json& bad : {json::object(), json{{"factual_review_enabled", "false"}},
                          json{{"factual_review_enabled", 0}}}) {
    // An empty body, the string "false" and the number 0 are all refused with 400, and the switch
    // stays on.
    EXPECT_EQ(patch(svc, item_path(1, 8, "/factual-review"), bad, token).status, 400) << bad.dump();
  }
  EXPECT_EQ(item_of(svc, token, demo_content_id(1, 8))["factual_review_enabled"], true);

  ASSERT_EQ(patch(svc, item_path(1, 8, "/factual-review"), {{"factual_review_enabled", false}}, token).status, 200);
  Resp ok = svc.post(review, approve, token);
  EXPECT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.data()["status"], "approved");
}

TEST(ContentTopics, CreateTrimsAndRefusesBadTitles) {
  TestService svc;
  std::string token = svc.sign_in(kOperator);
  std::string sixty;
  // Sixty CJK characters are 180 bytes in UTF-8. The 60-character title is kept and the
  // 61-character one refused, so the limit counts characters, not bytes.
  for (int i = 0; i < 60; ++i) sixty += "选";
  struct Case {
    json body;
    int status;
    std::string stored;
  };
  const Case cases[] = {
      {{{"title", "  春节礼盒预热选题 \t"}}, 200, "春节礼盒预热选题"},
      {{{"title", sixty}}, 200, sixty},
      {{{"title", sixty + "题"}}, 400, ""},
      {{{"title", "   "}}, 400, ""},
      {{{"title", ""}}, 400, ""},
      {json::object(), 400, ""},
      {{{"title", 42}}, 400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    std::size_t before = svc.get("/api/v1/content/topics", token).data().size();
    Resp r = svc.post("/api/v1/content/topics", c.body, token);
    EXPECT_EQ(r.status, c.status) << r.text;
    Resp list = svc.get("/api/v1/content/topics", token);
    if (c.status != 200) {
      EXPECT_TRUE(has_cjk(message_of(r)));
      EXPECT_EQ(list.data().size(), before);
      continue;
    }
    EXPECT_EQ(list.data().size(), before + 1);
    const json& first = list.data()[0];
    EXPECT_EQ(first["id"], r.data()["id"]) << "a new topic comes first";
    EXPECT_EQ(first["title"], c.stored);
    EXPECT_EQ(first["source"], "manual");
    EXPECT_EQ(first["status"], "idea");
    EXPECT_EQ(first["score"], 0);
    // Moving the clock one second gives the next topic a later created_at, so it comes first in
    // the newest-first list.
    svc.clock().advance_seconds(1);
  }
}

TEST(ContentTopics, OnlyAnIdeaCanBeSelected) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  std::string op = svc.sign_in(kOperator);
  Resp created = svc.post("/api/v1/content/topics", {{"title", "新品试饮"}}, token);
  ASSERT_EQ(created.status, 200);
  const std::string id = created.data()["id"];
  const std::string select = "/api/v1/content/topics/" + id + "/select";

  // Another user's topic answers 404, the same as an unknown id.
  EXPECT_EQ(svc.post(select, json::object(), op).status, 404) << "another user's topic";
  Resp first = svc.post(select, json::object(), token);
  EXPECT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.data()["status"], "selected");
  Resp again = svc.post(select, json::object(), token);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(message_of(again), "只有待选选题可以选中");

  Resp topics = svc.get("/api/v1/content/topics", token);
  for (const json& t : topics.data()) {
    // Every seeded topic that is not an idea must refuse selection with 409.
    if (t["status"] == "idea" || t["id"] == id) continue;
    Resp r = svc.post("/api/v1/content/topics/" + t["id"].get<std::string>() + "/select", json::object(), token);
    EXPECT_EQ(r.status, 409) << t["status"];
  }
  EXPECT_EQ(svc.post("/api/v1/content/topics/tp_missing/select", json::object(), token).status, 404);
}

TEST(ContentCover, OnlyTheUsersOwnImagesBecomeCovers) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  auto asset = [&](const std::string& phone, const char* kind) {
    auto conn = svc.app().db().acquire();
    auto st = conn->query("SELECT id FROM media_assets WHERE user_id = ? AND kind = ? LIMIT 1", user_id_of(svc, phone),
                          std::string(kind));
    EXPECT_TRUE(st.step()) << phone << " has a " << kind;
    return st.text(0);
  };
  const std::string mine = asset(kAdmin, "image");
  const std::string video = asset(kAdmin, "video");
  const std::string theirs = asset(kOperator, "image");
  const std::string path = item_path(1, 6, "/cover");

  struct Case {
    json body;
    int status;
    json cover;  // after the call
  };
  // The user's own image becomes the cover. Another user's image answers 404 like a missing asset,
  // and a video or a non-string id gives 400. Each refused call leaves the cover unchanged, and an
  // explicit null clears it.
  const Case cases[] = {
      {{{"asset_id", mine}}, 200, mine},
      {{{"asset_id", theirs}}, 404, mine},
      {{{"asset_id", video}}, 400, mine},
      {{{"asset_id", "no-such-asset"}}, 404, mine},
      {{{"asset_id", 7}}, 400, mine},
      {json::object(), 400, mine},
      {{{"asset_id", nullptr}}, 200, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    Resp r = patch(svc, path, c.body, token);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_EQ(item_of(svc, token, demo_content_id(1, 6))["cover"], c.cover);
  }
}

TEST(ContentCode, OnlyAPendingCodeTakesANewHttpAddress) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  const std::string pending = item_path(1, 4, "/code");

  // Item 6 has no code, so both reading and editing it answer 404 inside an envelope.
  Resp none = svc.get(item_path(1, 6, "/code"), token);
  EXPECT_EQ(none.status, 404);
  EXPECT_TRUE(none.is_envelope());
  EXPECT_EQ(patch(svc, item_path(1, 6, "/code"), {{"target_url", "https://a.cn"}}, token).status, 404);

  Resp before = svc.get(pending, token);
  ASSERT_EQ(before.status, 200) << before.text;
  ASSERT_EQ(before.data()["status"], "pending");
  const std::string original = before.data()["target_url"];

  struct Case {
    json target;
    int status;
  };
  // The refused cases are empty or blank text, non-http schemes, a scheme with no host, a space
  // inside the address, an address without a scheme, a number and null. Each must give 400 with a
  // CJK message and must leave the stored target untouched.
  const Case refused[] = {
      {"", 400},
      {"   ", 400},
      {"ftp://files.orvane.cn/a", 400},
      {"javascript:alert(1)", 400},
      {"https://", 400},
      {"http:///path", 400},
      {"https://orvane.cn/a b", 400},
      {"www.orvane.cn", 400},
      {42, 400},
      {nullptr, 400},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.target.dump());
    Resp r = patch(svc, pending, {{"target_url", c.target}}, token);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_TRUE(has_cjk(message_of(r)));
  }
  EXPECT_EQ(svc.get(pending, token).data()["target_url"], original);

  // Surrounding spaces are trimmed but the upper-case scheme is kept as sent, and the short link
  // does not change.
  Resp saved = patch(svc, pending, {{"target_url", "  HTTPS://www.orvane.cn/landing?from=zhihu  "}}, token);
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.data()["target_url"], "HTTPS://www.orvane.cn/landing?from=zhihu");
  EXPECT_EQ(saved.data()["short_url"], before.data()["short_url"]) << "the short link stays the same";
  EXPECT_EQ(svc.get(pending, token).data()["target_url"], "HTTPS://www.orvane.cn/landing?from=zhihu");

  // Active (1), expired (8) and archived (10) codes are read-only.
  for (int n : {1, 8, 10}) {
    SCOPED_TRACE(n);
    Resp r = patch(svc, item_path(1, n, "/code"), {{"target_url", "https://www.orvane.cn/new"}}, token);
    EXPECT_EQ(r.status, 409) << r.text;
    EXPECT_NE(svc.get(item_path(1, n, "/code"), token).data()["target_url"], "https://www.orvane.cn/new");
  }
}

TEST(ContentAccess, OtherUsersItemsAreNotFoundAndReadersNeedThePermission) {
  TestService svc;
  std::string op = svc.sign_in(kOperator);
  Resp list = svc.get("/api/v1/content/items", op);
  ASSERT_EQ(list.status, 200);
  for (const json& item : list.data()) EXPECT_TRUE(item["id"].get<std::string>().starts_with("ct_demo_2_"));

  // The operator's token on the administrator's item: every route answers 404.
  struct Call {
    const char* method;
    std::string path;
    json body;
  };
  const Call calls[] = {
      {"POST", item_path(1, 8, "/review"), {{"action", "approve"}, {"manual_confirmed", true}}},
      {"PATCH", item_path(1, 8, "/factual-review"), {{"factual_review_enabled", true}}},
      {"PATCH", item_path(1, 8, "/cover"), {{"asset_id", nullptr}}},
      {"GET", item_path(1, 4, "/code"), nullptr},
      {"PATCH", item_path(1, 4, "/code"), {{"target_url", "https://a.cn"}}},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // The GET call sends an empty body because its Call has a null body.
    Resp r = svc.request(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), "application/json", op);
    EXPECT_EQ(r.status, 404) << r.text;
    EXPECT_TRUE(r.is_envelope());
  }
  std::string admin = svc.sign_in(kAdmin);
  // The operator's approve attempt on item 8 must have left it pending_review.
  EXPECT_EQ(item_of(svc, admin, demo_content_id(1, 8))["status"], "pending_review");

  // Readers and newcomers get 403 on every content read and on creating a topic; with no token at
  // all the list answers 401.
  for (const char* phone : {kReader, kNewcomer}) {
    std::string token = svc.sign_in(phone);
    for (const char* path : {"/api/v1/content/overview", "/api/v1/content/items", "/api/v1/content/topics",
                             "/api/v1/content/options"}) {
      Resp r = svc.get(path, token);
      EXPECT_EQ(r.status, 403) << phone << " " << path;
      EXPECT_TRUE(r.is_envelope());
    }
    EXPECT_EQ(svc.post("/api/v1/content/topics", {{"title", "越权选题"}}, token).status, 403);
  }
  EXPECT_EQ(svc.get("/api/v1/content/items").status, 401);
}

// What the publishing side calls inside its own transaction.
TEST(ContentPublishEffects, PublishActivatesAndRevokeExpires) {
  TestService svc;
  std::string token = svc.sign_in(kAdmin);
  const std::string me = user_id_of(svc, kAdmin);
  const std::string id = demo_content_id(1, 4);
  std::string topic_id;
  {
    auto conn = svc.app().db().acquire();
    // The result is empty for another user's id, so the lookup is scoped to its owner.
    auto item = content_item_json(*conn, me, id);
    ASSERT_TRUE(item);
    EXPECT_FALSE(content_item_json(*conn, user_id_of(svc, kOperator), id)) << "another user's item";
    topic_id = (*item)["topic_id"].get<std::string>();
    // Publishing sets the item to published, turns its pending code active and marks its topic
    // published. Item 10's archived code stays archived.
    mark_content_published(*conn, id, kStartMs + 5000);
    // An archived code stays retired even if its item is published.
    mark_content_published(*conn, demo_content_id(1, 10), kStartMs + 5000);
  }
  auto topic_status = [&] {
    Resp topics = svc.get("/api/v1/content/topics", token);
    for (const json& t : topics.data()) {
      if (t["id"] == topic_id) return t["status"].get<std::string>();
    }
    return std::string("missing");
  };
  EXPECT_EQ(item_of(svc, token, id)["status"], "published");
  EXPECT_EQ(svc.get(item_path(1, 4, "/code"), token).data()["status"], "active");
  EXPECT_EQ(topic_status(), "published");
  EXPECT_EQ(svc.get(item_path(1, 10, "/code"), token).data()["status"], "archived");

  {
    auto conn = svc.app().db().acquire();
    // Revoking sets the item back to approved with updated_at equal to the revoke time, and its
    // active code becomes expired.
    mark_content_revoked(*conn, id, kStartMs + 9000);
  }
  json item = item_of(svc, token, id);
  EXPECT_EQ(item["status"], "approved");
  EXPECT_EQ(item["updated_at"], iso_utc(kStartMs + 9000));
  EXPECT_EQ(svc.get(item_path(1, 4, "/code"), token).data()["status"], "expired");
}

}  // namespace
}  // namespace orvane::testing
