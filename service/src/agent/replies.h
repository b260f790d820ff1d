#pragma once

// The built-in scripted replies, one function each; agent.cpp picks one by keyword.

#include <optional>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "agent/turn.h"

namespace orvane::agent {

// What the scripts look up in the caller's own data.
std::vector<std::string> own_image_ids(App& app, const std::string& user_id, int limit);
std::optional<std::string> queued_local_publish_record(App& app, const std::string& user_id);
// A fresh id for a tool call, choice prompt or colleague run within a turn.
std::string turn_id(const char* prefix);

void reply_default(Turn& turn, const Request& req);
void reply_publish(Turn& turn, const Request& req);
void reply_local_publish(Turn& turn, const Request& req);

}  // namespace orvane::agent
