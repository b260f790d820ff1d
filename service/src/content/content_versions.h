#pragma once

// Versions of a content item. Every saved change stores a snapshot object — the JSON
// {title, skill, platform_code, content_type, model, media_refs, body}, written once —
// and puts a reference to it (artifact id, version, path, SHA-256 and size of the
// stored bytes) first in the item's media_refs; older references stay after it.
// Replaying a snapshot reads the stored bytes back and checks them against the hash
// recorded in the reference, so an object altered after it was written is noticed.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

class Connection;
using json = nlohmann::json;

// media_refs mixes snapshot references (with an artifact_id) and media references.
bool is_snapshot_ref(const json& ref);
json snapshot_refs_of(const json& media_refs);
json media_refs_of(const json& media_refs);

// What a version holds.
struct VersionContent {
  std::string title;
  std::string body;
  std::string platform_code;
  std::string content_type;
  std::string skill;  // what produced it: a writing skill, manual_edit, rollback
  std::string model;
  json media_refs = json::array();  // media references only
};

// Stores the snapshot object of `version` of the item and returns its reference.
json store_snapshot(Connection& conn, const std::string& user_id, const std::string& content_id,
                    std::int64_t version, const VersionContent& content, std::int64_t at_ms);

struct SnapshotReplay {
  json snapshot;           // the stored object, parsed
  std::string path;        // the object key it was read from
  bool hash_matched = false;
};

// The stored snapshot behind the item's reference `artifact_id`: 404 "快照不存在或已被清理"
// when the item has no such reference or its object is gone; 409 when the stored
// bytes are no longer a snapshot object at all.
SnapshotReplay replay_snapshot(Connection& conn, const std::string& user_id, const json& item,
                               const std::string& artifact_id);

// Saves `content` as the next version of `item` (the wire record): version + 1, back
// to draft with no gate report and no approval, a new snapshot first in media_refs.
// 409 for a published item. Returns nothing; the caller reads the item back.
void save_new_version(Connection& conn, const std::string& user_id, const json& item, const VersionContent& content,
                      std::int64_t now_ms);

// The current snapshot reference of an item (the first one), if it has any.
std::optional<json> current_snapshot_ref(Connection& conn, const std::string& content_id);

}  // namespace orvane
