#pragma once

// The agent's skills and runtime tools, and the rules between their switches: a skill
// needs its tools on before it can be switched on, a tool stays on while enabled skills
// need it, and fixed generation skills stay on.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

using json = nlohmann::json;

class Connection;

// GET /skills: items plus total, enabled_total and scripted_total.
json skill_index_json(Connection& conn);
// GET /tools: items plus total and enabled_total, with the dependent skills worked out.
json tool_list_json(Connection& conn);

// Switch one skill or tool inside the caller's write transaction. Throws ApiError (404
// unknown, 409 a rule refuses) and returns the record as the next read shows it.
json switch_skill(Connection& conn, const std::string& name, bool enabled);
json switch_tool(Connection& conn, const std::string& code, bool enabled);

// Whether a runtime tool is on. An unknown code counts as on: only a registered tool
// that an administrator switched off refuses work.
bool tool_enabled(Connection& conn, const std::string& code);

}  // namespace orvane
