/*
 * Keeps a snapshot of each version of a content item as JSON text in content_snapshots and a
 * reference to it in the item's media_refs. save_new_version calls store_snapshot and rebuilds
 * media_refs as the new reference first, then the item's older snapshot references, then the new
 * content's media references. replay_snapshot finds the reference on the item, loads the stored
 * text by artifact, content and user, and compares its SHA-256 with the recorded hash.
 */
#include "content/content_versions.h"

#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"

namespace orvane {

namespace {

constexpr const char* kSnapshotGone = "快照不存在或已被清理";

// Splits media_refs by is_snapshot_ref; anything that is not an array gives an empty array.
json refs_where(const json& media_refs, bool snapshots) {
  json out = json::array();
  if (!media_refs.is_array()) return out;
  for (const auto& ref : media_refs) {
    if (is_snapshot_ref(ref) == snapshots) out.push_back(ref);
  }
  return out;
}

}  // namespace

// An object is a snapshot reference only because it has an artifact_id key.
bool is_snapshot_ref(const json& ref) { return ref.is_object() && ref.contains("artifact_id"); }
json snapshot_refs_of(const json& media_refs) { return refs_where(media_refs, true); }
json media_refs_of(const json& media_refs) { return refs_where(media_refs, false); }

json store_snapshot(Connection& conn, const std::string& user_id, const std::string& content_id,
                    std::int64_t version, const VersionContent& c, std::int64_t at_ms) {
  // Serialised once: the hash and size in the reference are of exactly these bytes.
  const std::string object = json{{"title", c.title},
                                  {"skill", c.skill},
                                  {"platform_code", c.platform_code},
                                  {"content_type", c.content_type},
                                  {"model", c.model},
                                  {"media_refs", media_refs_of(c.media_refs)},
                                  {"body", c.body}}
                                 .dump();
  const std::string artifact_id = "snap_" + new_id();
  // The artifact id is random, while the path follows from content and version. For example,
  // content c1 at version 3 gives content/c1/v3.json.
  const std::string path = "content/" + content_id + "/v" + std::to_string(version) + ".json";
  conn.run("INSERT INTO content_snapshots(artifact_id, content_id, user_id, version, path, object, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           artifact_id, content_id, user_id, version, path, object, at_ms);
  // size_bytes is the byte length of the serialised text, not a character count.
  return json{{"artifact_id", artifact_id},
              {"version", version},
              {"skill", c.skill},
              {"path", path},
              {"sha256", sha256_hex(object)},
              {"created_at", iso_utc(at_ms)},
              {"size_bytes", static_cast<std::int64_t>(object.size())},
              {"mime", "application/json"}};
}

SnapshotReplay replay_snapshot(Connection& conn, const std::string& user_id, const json& item,
                               const std::string& artifact_id) {
  const json* ref = nullptr;
  // The first reference with a matching artifact_id is used.
  for (const auto& r : item["media_refs"]) {
    if (is_snapshot_ref(r) && r["artifact_id"] == artifact_id) {
      ref = &r;
      break;
    }
  }
  if (!ref) throw ApiError(404, kSnapshotGone);
  // The lookup also requires this item and user, so an artifact id copied onto another item does
  // not resolve.
  auto st = conn.query("SELECT path, object FROM content_snapshots WHERE artifact_id = ? AND content_id = ? AND "
                       "user_id = ?",
                       artifact_id, item["id"].get<std::string>(), user_id);
  if (!st.step()) throw ApiError(404, kSnapshotGone);
  SnapshotReplay out;
  out.path = st.text(0);
  const std::string object = st.text(1);
  // A missing or non-string hash gives false rather than an error, and the comparison runs in
  // constant time.
  out.hash_matched = ref->contains("sha256") && (*ref)["sha256"].is_string() &&
                     equal_constant_time(sha256_hex(object), (*ref)["sha256"].get<std::string>());
  // A hash mismatch does not stop the replay; the parsed snapshot is still returned with
  // hash_matched false.
  out.snapshot = json::parse(object, nullptr, false);
  if (!out.snapshot.is_object()) throw ApiError(409, "快照内容已损坏，无法读取");
  return out;
}

void save_new_version(Connection& conn, const std::string& user_id, const json& item, const VersionContent& content,
                      std::int64_t now_ms) {
  // The published check comes before any write, so a refused save stores no snapshot.
  if (item["status"] == "published") throw ApiError(409, "已发布的内容不可编辑");
  const std::string id = item["id"];
  // The number comes from the wire record. For example, an item at version 2 saves snapshot v3.
  const std::int64_t version = item["version"].get<std::int64_t>() + 1;
  json refs = json::array({store_snapshot(conn, user_id, id, version, content, now_ms)});
  // The item's old media references are dropped; the media now come only from the new content.
  for (const auto& r : snapshot_refs_of(item["media_refs"])) refs.push_back(r);
  for (const auto& r : media_refs_of(content.media_refs)) refs.push_back(r);
  // Clearing gate_report and approved_at sends the new text through the gate and approval again.
  conn.run("UPDATE content_items SET title = ?, body = ?, media_refs = ?, version = ?, status = 'draft', "
           "gate_report = NULL, approved_at = NULL, updated_at = ? WHERE id = ? AND user_id = ?",
           content.title, content.body, refs.dump(), version, now_ms, id, user_id);
}

// No user filter applies here. Since save_new_version puts each new reference first, the front one
// is the newest, and unparsable media_refs give nothing.
std::optional<json> current_snapshot_ref(Connection& conn, const std::string& content_id) {
  auto st = conn.query("SELECT media_refs FROM content_items WHERE id = ?", content_id);
  if (!st.step()) return std::nullopt;
  json refs = json::parse(st.text(0), nullptr, false);
  json snapshots = snapshot_refs_of(refs);
  if (snapshots.empty()) return std::nullopt;
  return snapshots.front();
}

}  // namespace orvane
