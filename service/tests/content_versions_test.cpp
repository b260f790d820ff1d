/*
 * Tests how content items keep versioned snapshots. Snapshot references live inside media_refs and
 * are told apart from real media by an artifact_id key, newest first. VersionsFixture signs in the
 * admin and wraps the item list, PATCH edit, snapshot replay and rollback endpoints, so each test
 * reads an item, changes it, then compares the next read. The tests cover the seeded demo state,
 * replay hash checks against the content_snapshots table, edit and rollback refusals that must
 * leave the item unchanged, and a publish record that names the current snapshot.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/crypto.h"
#include "core/db.h"
#include "seed/content_demo.h"
#include "support.h"

namespace orvane::testing {
namespace {

// Error text is the envelope's message field when the response is an envelope, otherwise the raw
// text, so refusal checks work on both shapes.
std::string message_of(const Resp& r) { return r.is_envelope() ? r.body["message"].get<std::string>() : r.text; }

// Snapshot references are the media_refs entries carrying an artifact_id, kept in their stored
// order, so index 0 is whichever snapshot the item lists first.
json snapshots_of(const json& item) {
  json out = json::array();
  for (const auto& r : item["media_refs"]) {
    if (r.contains("artifact_id")) out.push_back(r);
  }
  return out;
}

// The complement of snapshots_of: together the two split media_refs with nothing lost or
// duplicated.
json media_of(const json& item) {
  json out = json::array();
  for (const auto& r : item["media_refs"]) {
    if (!r.contains("artifact_id")) out.push_back(r);
  }
  return out;
}

// Each test builds its own fixture and so gets a fresh TestService. The admin member needs svc to
// be declared first, because members initialise in declaration order.
struct VersionsFixture {
  TestService svc;
  std::string admin = svc.sign_in(kAdmin);

  // The admin's items use 1 as the first argument of demo_content_id, while the operator's item
  // later uses 2. For example, path(10, "/snapshots/x") gives the items path, item 10's id, then
  // the tail.
  std::string path(int n, const std::string& tail = "") {
    return "/api/v1/content/items/" + demo_content_id(1, n) + tail;
  }
  // Looks the item up in the full list. A missing id records a failure and returns an empty
  // object, so the test goes on with failing checks instead of crashing.
  json item(int n) {
    Resp r = svc.get("/api/v1/content/items", admin);
    for (const auto& i : r.data()) {
      if (i["id"] == demo_content_id(1, n)) return i;
    }
    ADD_FAILURE() << "no item " << n;
    return json::object();
  }
  // An empty token means the admin's, so refusal cases can pass another user's token instead.
  Resp patch(int n, const json& body, const std::string& token = "") {
    return svc.request("PATCH", path(n), body.dump(), "application/json", token.empty() ? admin : token);
  }
  Resp replay(int n, const std::string& artifact_id) { return svc.get(path(n, "/snapshots/" + artifact_id), admin); }
  Resp rollback(int n, const std::string& artifact_id) {
    return svc.post(path(n, "/snapshots/" + artifact_id + "/rollback"), json::object(), admin);
  }
  // The snapshot reference of version v of item n.
  std::string artifact(int n, int v) {
    // Matches on the version field, not on position, so it still works after edits push new
    // snapshots to the front.
    for (const auto& r : snapshots_of(item(n))) {
      if (r["version"] == v) return r["artifact_id"];
    }
    ADD_FAILURE() << "no v" << v << " of item " << n;
    return "";
  }
  // A library image of the admin's that item 10 does not use yet.
  json other_library_image(const json& used) {
    // Only the first page of up to 100 images is searched.
    Resp r = svc.get("/api/v1/media-assets?kind=image&page=1&page_size=100", admin);
    for (const auto& a : r.data()["items"]) {
      bool taken = false;
      // An asset counts as taken when any entry in used names it as asset_id. Entries without
      // asset_id, such as snapshots or external media, compare as an empty string.
      for (const auto& ref : used) taken = taken || ref.value("asset_id", "") == a["id"];
      // Images without a string prompt are skipped, because the edit test expects the new media
      // reference to copy the asset's prompt.
      if (!taken && a["prompt"].is_string()) return a;
    }
    ADD_FAILURE() << "no free image";
    return json::object();
  }
};

TEST(ContentVersionsDemo, EveryAiItemHasAStoredSnapshotPerVersionNewestFirst) {
  VersionsFixture f;
  auto conn = f.svc.app().db().acquire();
  // Demo items 1 to 14 are checked. Items that are not AI-generated must have no snapshots at all.
  for (int n = 1; n <= 14; ++n) {
    SCOPED_TRACE(n);
    const json item = f.item(n);
    const json snaps = snapshots_of(item);
    if (!item["ai_generated"].get<bool>()) {
      EXPECT_TRUE(snaps.empty());
      continue;
    }
    // There is one snapshot per version: an item at version 3 lists exactly three.
    ASSERT_EQ(snaps.size(), item["version"].get<std::size_t>());
    EXPECT_EQ(item["media_refs"][0], snaps[0]) << "the current snapshot comes first";
    for (std::size_t i = 0; i < snaps.size(); ++i) {
      const json& ref = snaps[i];
      // Newest first: with 3 snapshots, index 0 is v3, index 1 is v2 and index 2 is v1.
      const int v = static_cast<int>(snaps.size() - i);
      EXPECT_EQ(ref["version"], v);
      EXPECT_EQ(ref["path"], "content/" + item["id"].get<std::string>() + "/v" + std::to_string(v) + ".json");
      EXPECT_EQ(ref["mime"], "application/json");
      auto st = conn->query("SELECT object FROM content_snapshots WHERE artifact_id = ?",
                            ref["artifact_id"].get<std::string>());
      // In the seed, item 12's v1 object row is absent, so the query finds nothing, and its v2
      // object no longer matches the stored hash.
      const bool cleared = n == 12 && v == 1;
      ASSERT_EQ(st.step(), !cleared);
      if (cleared) continue;
      const std::string object = st.text(0);
      const bool altered = n == 12 && v == 2;
      EXPECT_EQ(ref["sha256"] == sha256_hex(object), !altered);
      // Size is compared only when the hash matches, since an altered object may differ in length.
      if (!altered) EXPECT_EQ(ref["size_bytes"], object.size());
    }
  }
  // Item 10 is the subject of the later edit and rollback tests. It is at version 3, with one
  // library image carrying a prompt and one external image that has no asset.
  const json ten = f.item(10);
  EXPECT_EQ(ten["version"], 3);
  const json media = media_of(ten);
  ASSERT_EQ(media.size(), 2u);
  EXPECT_TRUE(media[0]["asset_id"].is_string());
  EXPECT_TRUE(media[0]["prompt"].is_string());
  EXPECT_EQ(media[1], (json{{"type", "image"}, {"source", "external"}}));
  EXPECT_EQ(f.item(12)["version"], 3);
  EXPECT_EQ(f.item(13)["version"], 2);
  EXPECT_EQ(f.item(2)["version"], 2);
}

TEST(ContentVersions, ReplayReadsTheStoredObjectAndChecksItsHash) {
  VersionsFixture f;
  const json ten = f.item(10);
  Resp first = f.replay(10, f.artifact(10, 1));
  ASSERT_EQ(first.status, 200) << first.text;
  // The stored object holds that version's full state, and its media_refs contain only media, no
  // snapshot entries.
  const json s = first.data()["snapshot"];
  EXPECT_EQ(s["title"], "热柠檬茶冬季上新（初稿）");
  EXPECT_TRUE(s["body"].get<std::string>().starts_with("初稿："));
  EXPECT_EQ(s["platform_code"], "x_twitter");
  EXPECT_EQ(s["content_type"], "image_text");
  EXPECT_TRUE(s["skill"].is_string());
  EXPECT_TRUE(s["model"].is_string());
  EXPECT_EQ(s["media_refs"], media_of(ten));
  EXPECT_EQ(first.data()["artifact_path"], "content/" + demo_content_id(1, 10) + "/v1.json");
  EXPECT_EQ(first.data()["hash_matched"], true);

  // The newest snapshot mirrors the item's current title and body.
  Resp current = f.replay(10, f.artifact(10, 3));
  EXPECT_EQ(current.data()["snapshot"]["title"], ten["title"]);
  EXPECT_EQ(current.data()["snapshot"]["body"], ten["body"]);

  // A published item replays too.
  EXPECT_EQ(f.replay(2, f.artifact(2, 1)).data()["hash_matched"], true);

  // A hash mismatch is reported, not refused: replay still answers 200.
  Resp altered = f.replay(12, f.artifact(12, 2));
  ASSERT_EQ(altered.status, 200) << altered.text;
  EXPECT_EQ(altered.data()["hash_matched"], false);

  struct Gone {
    int item;
    std::string artifact;
  };
  // Takes the operator's own newest snapshot. This shows that an artifact id that exists for
  // another user is still not found for the admin.
  const std::string operators = [&] {
    std::string op = f.svc.sign_in(kOperator);
    Resp r = f.svc.get("/api/v1/content/items", op);
    for (const auto& i : r.data()) {
      if (i["id"] == demo_content_id(2, 10)) return snapshots_of(i)[0]["artifact_id"].get<std::string>();
    }
    return std::string();
  }();
  const Gone gone[] = {
      {12, f.artifact(12, 1)},   // the reference stayed, the object was cleared
      {10, "snap_unknown"},      // no such reference
      {13, f.artifact(10, 1)},   // another item's snapshot
      {10, operators},           // another user's snapshot
  };
  // All four cases give the same 404 and message, so a caller cannot tell a cleared object from an
  // unknown or foreign id.
  for (const auto& g : gone) {
    Resp r = f.replay(g.item, g.artifact);
    EXPECT_EQ(r.status, 404) << g.item << " " << g.artifact;
    EXPECT_EQ(message_of(r), "快照不存在或已被清理");
  }
}

TEST(ContentVersions, EachEditMakesAVersionWithANewFirstSnapshot) {
  VersionsFixture f;
  // With an empty used list, any library image that has a prompt qualifies.
  const json image = f.other_library_image(json::array());
  struct Case {
    const char* field;
    json value;
  };
  const Case cases[] = {
      {"title", "换季敏感肌修护指南（修订）"},
      {"body", "第一段。\n\n第二段：修护项目以面诊结论为准。"},
      {"asset_ids", json::array({image["id"]})},
  };
  // The cases run in sequence on item 13, so each edit starts from the version the previous one
  // produced. That is why before is re-read every time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const json before = f.item(13);
    Resp r = f.patch(13, {{c.field, c.value}});
    ASSERT_EQ(r.status, 200) << r.text;
    const json after = r.data();
    EXPECT_EQ(after, f.item(13)) << "the next read returns the same";
    EXPECT_EQ(after["version"], before["version"].get<int>() + 1);
    EXPECT_EQ(after["status"], "draft");
    EXPECT_TRUE(after["gate_report"].is_null());
    EXPECT_TRUE(after["approved_at"].is_null());
    // asset_ids is not an item field, so its effect is checked through media_refs and the replayed
    // snapshot below.
    if (std::string(c.field) != "asset_ids") {
      EXPECT_EQ(after[c.field], c.value);
    }
    const json snaps = snapshots_of(after);
    ASSERT_EQ(snaps.size(), snapshots_of(before).size() + 1);
    EXPECT_EQ(after["media_refs"][0], snaps[0]);
    EXPECT_EQ(snaps[0]["skill"], "manual_edit");
    EXPECT_EQ(snaps[0]["version"], after["version"]);
    EXPECT_EQ(snaps[0]["path"],
              "content/" + demo_content_id(1, 13) + "/v" + std::to_string(after["version"].get<int>()) + ".json");
    // Older snapshots shift down unchanged: new index i holds what was at index i-1.
    for (std::size_t i = 1; i < snaps.size(); ++i) EXPECT_EQ(snaps[i], snapshots_of(before)[i - 1]);

    Resp replay = f.replay(13, snaps[0]["artifact_id"]);
    ASSERT_EQ(replay.status, 200) << replay.text;
    EXPECT_EQ(replay.data()["hash_matched"], true);
    EXPECT_EQ(replay.data()["snapshot"]["title"], after["title"]);
    EXPECT_EQ(replay.data()["snapshot"]["body"], after["body"]);
    EXPECT_EQ(replay.data()["snapshot"]["media_refs"], media_of(after));
  }
  // Leading and trailing spaces of a title are not kept.
  EXPECT_EQ(f.patch(13, {{"title", "  新标题  "}}).data()["title"], "新标题");
}

TEST(ContentVersions, EditRefusals) {
  VersionsFixture f;
  const std::string op = f.svc.sign_in(kOperator);
  struct Case {
    int item;
    json body;
    int status;
    std::string message;
    std::string token;
  };
  // The first four bodies break the one-field rule: no field, two fields, or a field other than
  // title, body and asset_ids.
  const Case cases[] = {
      {10, json::object(), 400, "一次只能修改标题、正文或素材中的一项", ""},
      {10, {{"title", "甲"}, {"body", "乙"}}, 400, "一次只能修改标题、正文或素材中的一项", ""},
      {10, {{"body", "乙"}, {"asset_ids", json::array()}}, 400, "一次只能修改标题、正文或素材中的一项", ""},
      {10, {{"summary", "丙"}}, 400, "一次只能修改标题、正文或素材中的一项", ""},
      {10, {{"title", "   "}}, 400, "内容不能为空", ""},
      {10, {{"body", " \n\t "}}, 400, "内容不能为空", ""},
      {10, {{"asset_ids", {"no-such-asset"}}}, 400, "素材不存在：no-such-asset", ""},
      {1, {{"title", "已发布的不能改"}}, 409, "已发布的内容不可编辑", ""},
      {2, {{"asset_ids", json::array()}}, 409, "已发布的内容不可编辑", ""},
      {10, {{"title", "别人的内容"}}, 404, "内容不存在", op},
      {10, {{"title", "无权限"}}, 403, "", f.svc.sign_in(kNewcomer)},
  };
  // Item 10's full state is compared after all cases, so any refusal that still wrote a version or
  // snapshot would show up.
  const json before = f.item(10);
  for (const auto& c : cases) {
    Resp r = f.patch(c.item, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    // The newcomer case checks only the 403 status, which is why its message is left empty.
    if (!c.message.empty()) EXPECT_EQ(message_of(r), c.message) << c.body.dump();
  }
  EXPECT_EQ(f.item(10), before) << "no refusal changed the item";
}

TEST(ContentVersions, AssetIdsRebuildTheMediaInOrderKeepingKnownReferences) {
  VersionsFixture f;
  const json before = f.item(10);
  const json kept = media_of(before)[0];
  // The used list is the whole media_refs, so the added image is never the kept one.
  const json added = f.other_library_image(before["media_refs"]);

  // Neither someone else's picture nor one never saved to the library will do.
  std::string unsaved;
  {
    auto conn = f.svc.app().db().acquire();
    // This asset is owned by the admin but was never saved to the library. Naming it must fail the
    // whole edit even next to a valid id.
    auto st = conn->query("SELECT id FROM media_assets WHERE user_id = ? AND in_library = 0 LIMIT 1",
                          user_id_of(f.svc, kAdmin));
    ASSERT_TRUE(st.step());
    unsaved = st.text(0);
  }
  Resp refused = f.patch(10, {{"asset_ids", {kept["asset_id"], unsaved}}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(message_of(refused), "素材不存在：" + unsaved);

  // The order of asset_ids sets the media order: the new image first, the kept one second.
  Resp r = f.patch(10, {{"asset_ids", {added["id"], kept["asset_id"]}}});
  ASSERT_EQ(r.status, 200) << r.text;
  const json media = media_of(r.data());
  ASSERT_EQ(media.size(), 2u) << "the reference without an asset is dropped";
  EXPECT_EQ(media[0],
            (json{{"type", "image"}, {"source", "library"}, {"prompt", added["prompt"]}, {"asset_id", added["id"]}}));
  EXPECT_EQ(media[1], kept) << "a known asset keeps its source and prompt";
  // Version 3, plus the refused edit that wrote nothing, plus this edit, gives 4 snapshots.
  EXPECT_EQ(snapshots_of(r.data()).size(), 4u);

  // An empty list leaves the item without media.
  Resp cleared = f.patch(10, {{"asset_ids", json::array()}});
  ASSERT_EQ(cleared.status, 200) << cleared.text;
  EXPECT_TRUE(media_of(cleared.data()).empty());
}

TEST(ContentVersions, RollbackRebuildsTheOldVersionAsANewOne) {
  VersionsFixture f;
  const std::string v1 = f.artifact(10, 1);
  const json original_media = media_of(f.item(10));
  ASSERT_EQ(f.patch(10, {{"body", "改过的正文"}}).status, 200);
  // Two edits take item 10 from version 3 to 5, so the rollback becomes version 6 instead of
  // restoring version 1 in place.
  ASSERT_EQ(f.patch(10, {{"asset_ids", json::array()}}).status, 200);

  Resp r = f.rollback(10, v1);
  ASSERT_EQ(r.status, 200) << r.text;
  const json item = r.data();
  EXPECT_EQ(item, f.item(10));
  EXPECT_EQ(item["title"], "热柠檬茶冬季上新（初稿）");
  EXPECT_TRUE(item["body"].get<std::string>().starts_with("初稿："));
  EXPECT_EQ(item["version"], 6);
  EXPECT_EQ(item["status"], "draft");
  EXPECT_TRUE(item["gate_report"].is_null());
  // Media come back from the v1 snapshot even though the second edit cleared them.
  EXPECT_EQ(media_of(item), original_media) << "the media of that version come back";
  const json snaps = snapshots_of(item);
  ASSERT_EQ(snaps.size(), 6u) << "the history stays";
  EXPECT_EQ(snaps[0]["skill"], "rollback");
  EXPECT_EQ(snaps[0]["version"], 6);
  // The oldest entry, at index 5, is still the original v1 reference.
  EXPECT_EQ(snaps[5]["artifact_id"], v1);
  Resp replay = f.replay(10, snaps[0]["artifact_id"]);
  EXPECT_EQ(replay.data()["hash_matched"], true);
  EXPECT_EQ(replay.data()["snapshot"]["skill"], "rollback");
  EXPECT_EQ(replay.data()["snapshot"]["body"], item["body"]);

  struct Case {
    int item;
    std::string artifact;
    int status;
    std::string message;
  };
  // A hash mismatch blocks rollback with 409, although replaying the same snapshot answers 200. A
  // cleared object gives 404, and a published item refuses as it does for edits.
  const Case refusals[] = {
      {12, f.artifact(12, 2), 409, "快照校验失败（哈希不一致），不能回滚"},
      {12, f.artifact(12, 1), 404, "快照不存在或已被清理"},
      {10, "snap_unknown", 404, "快照不存在或已被清理"},
      {2, f.artifact(2, 1), 409, "已发布的内容不可编辑"},
  };
  // Each item is re-read before and after, so a refused rollback must add no version.
  for (const auto& c : refusals) {
    const json before = f.item(c.item);
    Resp refused = f.rollback(c.item, c.artifact);
    EXPECT_EQ(refused.status, c.status) << c.item;
    EXPECT_EQ(message_of(refused), c.message) << c.item;
    EXPECT_EQ(f.item(c.item), before);
  }
}

TEST(ContentVersions, ANewPublishRecordNamesTheCurrentSnapshot) {
  VersionsFixture f;
  const json item = f.item(13);
  Resp r = f.svc.post(f.path(13, "/publish"), {{"mode", "manual"}, {"publish_url", "https://mp.weixin.qq.com/s/v2"}},
                      f.admin);
  ASSERT_EQ(r.status, 200) << r.text;
  // The item was read before publishing, so its first snapshot is the one the new record should
  // name.
  const json current = snapshots_of(item)[0];
  auto conn = f.svc.app().db().acquire();
  // Picks the newest publish record of the item by created_at.
  auto st = conn->query("SELECT snapshot_version, snapshot_artifact_id FROM publish_records WHERE content_id = ? "
                        "ORDER BY created_at DESC LIMIT 1",
                        item["id"].get<std::string>());
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), current["version"].get<std::int64_t>());
  EXPECT_EQ(st.text(1), current["artifact_id"].get<std::string>());
}

}  // namespace
}  // namespace orvane::testing
