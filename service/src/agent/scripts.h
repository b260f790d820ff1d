#pragma once

// Extra scripted replies loaded from a JSON file (--agent-scripts): a list of
//   {"keyword": "...", "steps": [step, ...]}
// where each step is one of
//   {"event": "NAME", "data": VALUE}      an event whose data is VALUE in the envelope
//   {"event": "NAME", "raw_data": "..."}  an event whose data line(s) are written as given
//   {"raw": "..."}                        bytes written verbatim
//   {"wait_ms": N}                        a pause of N milliseconds of service time
// A reply is chosen when the user's message contains its keyword; these are tried
// before the built-in replies, in file order. Nothing is added: a script without a
// done step ends the stream without one.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvane::agent {

using json = nlohmann::json;

constexpr std::int64_t kMaxScriptWaitMs = 10 * 60 * 1000;

// The reason a parsed file is not a valid list of replies (Chinese, naming the
// entry and step), or nothing when it is.
std::optional<std::string> check_scripts(const json& scripts);

// Reads and checks the file; on failure `error` holds the reason and the result is null.
json load_scripts_file(const std::string& path, std::string& error);

}  // namespace orvane::agent
