#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

class Connection;
using json = nlohmann::json;

// The wire record of one content item of `user_id`; nothing when the item does not
// exist or belongs to someone else.
std::optional<json> content_item_json(Connection& conn, const std::string& user_id,
                                      const std::string& item_id);

// The content code of the item (status, target_url, short_url "/r/{code}", utm_params),
// or nothing when the item has none or is not the user's.
std::optional<json> content_code_json(Connection& conn, const std::string& user_id,
                                      const std::string& item_id);

// Effects of a successful publication, run inside the caller's transaction: the item
// becomes published, its code takes effect and its topic (if any) counts as published.
void mark_content_published(Connection& conn, const std::string& item_id, std::int64_t now_ms);

// Effects of a revoked publication: the item is approved again and its code expires,
// so the old short link stops counting for the withdrawn post.
void mark_content_revoked(Connection& conn, const std::string& item_id, std::int64_t now_ms);

}  // namespace orvane
