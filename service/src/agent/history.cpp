/*
 * Writes and reads chat data for the route, the agent and the seed. save_chat_message inserts a
 * message at the next seq of its session and bumps the session's updated_at. library_image_ids
 * lists a user's library images, newest first, up to a limit.
 */
#include "agent/history.h"

#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

std::string save_chat_message(Connection& conn, const std::string& session_id, const ChatMessage& m,
                              std::int64_t at_ms) {
  // JSON columns are dumped compactly; invalid UTF-8 inside strings is replaced rather than thrown
  // on.
  auto dump = [](const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string id = new_id();
  // One statement picks the next place, so concurrent appends cannot take the same one.
  conn.run(
      "INSERT INTO chat_messages(id, session_id, seq, role, content, finish_reason, tool_calls, "
      "interaction, skill_codes, reference_asset_ids, subagent, created_at) "
      "VALUES (?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM chat_messages WHERE session_id = ?), "
      "?, ?, ?, ?, ?, ?, ?, ?, ?)",
      id, session_id, session_id, m.role, m.content, m.finish_reason, dump(m.tool_calls),
      dump(m.interaction), dump(m.skill_codes), dump(m.reference_asset_ids),
      m.subagent.is_null() ? std::optional<std::string>() : std::optional<std::string>(dump(m.subagent)),
      at_ms);
  // MAX keeps updated_at from moving backwards when a message carries an older time.
  conn.run("UPDATE chat_sessions SET updated_at = MAX(updated_at, ?) WHERE id = ?", at_ms, session_id);
  return id;
}

std::vector<std::string> library_image_ids(Connection& conn, const std::string& user_id, int limit) {
  auto st = conn.query(
      "SELECT id FROM media_assets WHERE user_id = ? AND kind = 'image' AND in_library = 1 "
      "ORDER BY created_at DESC, id LIMIT ?",
      user_id, limit);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  return ids;
}

}  // namespace orvane
