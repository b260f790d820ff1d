/*
 * Reads content items and their tracking codes as JSON wire records limited to the owning user,
 * and applies the status changes of publishing and revoking. The readers turn stored JSON text,
 * optional cells and millisecond times into JSON values, nulls and ISO UTC strings. The two
 * markers change items, codes and topics by item id alone, with no user filter.
 */
#include "content/content_items.h"

#include "core/db.h"
#include "core/time_util.h"

namespace orvane {

namespace {

// Stored JSON columns come back as values; a damaged cell reads as the fallback rather
// than failing the whole list.
json parsed_or(const std::optional<std::string>& text, json fallback) {
  // A null cell gives the fallback. Parsing runs without exceptions, so broken text gives the
  // fallback too.
  if (!text) return fallback;
  json v = json::parse(*text, nullptr, false);
  return v.is_discarded() ? fallback : v;
}

json optional_time(const std::optional<std::int64_t>& ms) { return ms ? json(iso_utc(*ms)) : json(nullptr); }

json optional_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

}  // namespace

// Filtering by both id and user_id makes another user's item indistinguishable from a missing one.
std::optional<json> content_item_json(Connection& conn, const std::string& user_id,
                                      const std::string& item_id) {
  auto st = conn.query(
      "SELECT id, topic_id, title, body, brief, platform_code, content_type, industry_pack_code, "
      "target_language, version, status, gate_report, cover, factual_review_enabled, ai_generated, "
      "media_refs, created_at, approved_at, updated_at FROM content_items WHERE id = ? AND user_id = ?",
      item_id, user_id);
  if (!st.step()) return std::nullopt;
  // A gate report that parses but is not an object, such as an array or a number, is sent as null.
  json gate = parsed_or(st.opt_text(11), nullptr);
  json refs = parsed_or(st.opt_text(15), json::array());
  return json{{"id", st.text(0)},
              {"topic_id", optional_text(st.opt_text(1))},
              {"title", st.text(2)},
              {"body", st.text(3)},
              {"brief", st.text(4)},
              {"platform_code", st.text(5)},
              {"content_type", st.text(6)},
              {"industry_pack_code", optional_text(st.opt_text(7))},
              {"target_language", st.text(8)},
              {"version", st.int64(9)},
              {"status", st.text(10)},
              {"gate_report", gate.is_object() ? gate : json(nullptr)},
              {"cover", optional_text(st.opt_text(12))},
              {"factual_review_enabled", st.int64(13) != 0},
              {"ai_generated", st.int64(14) != 0},
              {"media_refs", refs.is_array() ? refs : json::array()},
              {"created_at", iso_utc(st.int64(16))},
              {"approved_at", optional_time(st.opt_int64(17))},
              {"updated_at", iso_utc(st.int64(18))}};
}

std::optional<json> content_code_json(Connection& conn, const std::string& user_id,
                                      const std::string& item_id) {
  auto st = conn.query(
      "SELECT content_id, code, status, target_url, utm_params, created_at, updated_at FROM content_codes "
      "WHERE content_id = ? AND user_id = ?",
      item_id, user_id);
  if (!st.step()) return std::nullopt;
  json utm = parsed_or(st.opt_text(4), json::object());
  // short_url is a relative path built from the code, for example "/r/abc".
  return json{{"content_id", st.text(0)},
              {"code", st.text(1)},
              {"status", st.text(2)},
              {"target_url", st.text(3)},
              {"short_url", "/r/" + st.text(1)},
              {"utm_params", utm.is_object() ? utm : json::object()},
              {"created_at", iso_utc(st.int64(5))},
              {"updated_at", iso_utc(st.int64(6))}};
}

// An item with no topic makes the subquery yield NULL, and "id = NULL" matches no topic, so the
// third update does nothing.
void mark_content_published(Connection& conn, const std::string& item_id, std::int64_t now_ms) {
  // Unlike revocation, this sets published from any status.
  conn.run("UPDATE content_items SET status = 'published', updated_at = ? WHERE id = ?", now_ms, item_id);
  // An archived code was retired on purpose; a publication does not bring it back.
  conn.run("UPDATE content_codes SET status = 'active', updated_at = ? WHERE content_id = ? AND status <> 'archived'",
           now_ms, item_id);
  conn.run(
      "UPDATE content_topics SET status = 'published' WHERE id = (SELECT topic_id FROM content_items WHERE id = ?)",
      item_id);
}

// Only a published item goes back to approved, and only an active code expires; archived codes
// stay archived. The topic keeps its published status.
void mark_content_revoked(Connection& conn, const std::string& item_id, std::int64_t now_ms) {
  conn.run("UPDATE content_items SET status = 'approved', updated_at = ? WHERE id = ? AND status = 'published'",
           now_ms, item_id);
  conn.run("UPDATE content_codes SET status = 'expired', updated_at = ? WHERE content_id = ? AND status = 'active'",
           now_ms, item_id);
}

}  // namespace orvane
