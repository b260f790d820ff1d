#pragma once

// The service's stand-in for the platform's principal agent: it answers a chat message
// with a scripted reply chosen by keywords in the message, streamed as server-sent
// events. What to type for each kind of reply is listed in service/README.md and in
// the default reply itself.

#include <string>
#include <vector>

#include "agent/turn.h"
#include "core/http.h"

namespace orvane {
class App;
}

namespace orvane::agent {

struct Request {
  std::string user_id;
  std::string session_id;
  std::string content;
  std::vector<std::string> skill_codes;
  std::vector<std::string> reference_asset_ids;
  std::string platform;
};

struct Outcome {
  bool stopped = false;  // the reader left (or the service stopped) before the end
  TurnResult result;     // what the page keeps of a reply that ran to its end
};

// Streams the reply to `req` on `out`; returns when the script has run or the reader
// has gone.
Outcome run_reply(App& app, StreamWriter& out, const Request& req);

// The built-in keywords, for the default reply and the README: keyword, alias, what
// the reply shows.
struct KeywordHelp {
  const char* keyword;
  const char* alias;
  const char* shows;
};
const std::vector<KeywordHelp>& keyword_help();

}  // namespace orvane::agent
