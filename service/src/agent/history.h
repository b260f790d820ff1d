#pragma once

// Stored chat messages: the route, the agent's finished turns and the demo seed all
// append through here, so every message gets the next place in its session and the
// session moves to the top of the list.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Connection;
using json = nlohmann::json;

struct ChatMessage {
  std::string role;  // user or assistant
  std::string content;
  std::optional<std::string> finish_reason;
  json tool_calls = json::array();
  json interaction = json::array();
  json skill_codes = json::array();
  json reference_asset_ids = json::array();
  json subagent = nullptr;  // {display_name, role_label} for a colleague's message
};

// Appends the message and bumps the session's updated_at; returns the message id.
// Runs in the caller's transaction, if any.
std::string save_chat_message(Connection& conn, const std::string& session_id, const ChatMessage& m,
                              std::int64_t at_ms);

// The user's library images, newest first: what replies and demo chats show.
std::vector<std::string> library_image_ids(Connection& conn, const std::string& user_id, int limit);

}  // namespace orvane
