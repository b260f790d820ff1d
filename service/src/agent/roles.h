#pragma once

// The colleague roles the principal hands work to. The chat's colleague list, the
// scripted agent's plans and colleague runs, and the role endpoints all read the
// same table, so a renamed or switched-off colleague shows the same everywhere.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Connection;
using json = nlohmann::json;

struct SubagentRole {
  std::string role_code;
  std::string label;
  std::string display_name;
  bool enabled = true;
  std::string tool_name;
  std::string provider;
  std::int64_t version = 1;
  json tools = json::array();
  json skills = json::array();
  std::optional<std::int64_t> updated_at;
  std::optional<std::string> updated_by;
};

// Every role in its fixed order.
std::vector<SubagentRole> load_subagent_roles(Connection& conn);
std::optional<SubagentRole> load_subagent_role(Connection& conn, const std::string& role_code);

// The full role record as the role endpoints answer it.
json subagent_role_json(const SubagentRole& role);

}  // namespace orvane
