#pragma once

// The built-in scripted replies, one function each; agent.cpp picks one by keyword.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "agent/turn.h"

namespace orvane::agent {

// What the scripts look up in the caller's own data.
std::vector<std::string> own_image_ids(App& app, const std::string& user_id, int limit);
// The publish record the chat hands to the local executor: the queued local-executor
// record of the user's newest approved Zhihu item (made when it has none), else any
// queued local-executor record of the user. `title` names the item when there is one.
struct LocalPublishRecord {
  std::string record_id;
  std::optional<std::string> title;
};
std::optional<LocalPublishRecord> local_publish_record(App& app, const std::string& user_id);
// A fresh id for a tool call, choice prompt or colleague run within a turn.
std::string turn_id(const char* prefix);
// A choice prompt with a fresh id; options are {value, label, description} triples.
json choice_prompt(const std::string& kind, const std::string& question,
                   const std::vector<std::array<std::string, 3>>& options, bool allow_multi,
                   bool allow_free_text);

void reply_default(Turn& turn, const Request& req);
void reply_publish(Turn& turn, const Request& req);
void reply_local_publish(Turn& turn, const Request& req);
void reply_analysis(Turn& turn, const Request& req);
void reply_report(Turn& turn, const Request& req);
void reply_charts(Turn& turn, const Request& req);
void reply_article(Turn& turn, const Request& req);
void reply_long(Turn& turn, const Request& req);
void reply_task(Turn& turn, const Request& req);
void reply_clarify(Turn& turn, const Request& req);
void reply_multi(Turn& turn, const Request& req);
void reply_approval(Turn& turn, const Request& req);
void reply_confirm(Turn& turn, const Request& req);
void reply_error(Turn& turn, const Request& req);
void reply_disconnect(Turn& turn, const Request& req);
void reply_slow(Turn& turn, const Request& req);

}  // namespace orvane::agent
