/*
 * Reads colleague roles from the subagent_roles table and turns them into SubagentRole values and
 * the JSON record the role endpoints return. Both loaders append their own clause to the same
 * column list. read_role reads columns by position, so its indexes must follow the order in
 * kSelectRole. The tools and skills columns hold JSON text, and parse_list turns that text back
 * into arrays.
 */
#include "agent/roles.h"

#include "core/db.h"
#include "core/time_util.h"

namespace orvane {

namespace {

// The trailing space lets each caller append its ORDER BY or WHERE clause directly.
constexpr const char* kSelectRole =
    "SELECT role_code, label, display_name, enabled, tool_name, provider, version, tools, skills, "
    "updated_at, updated_by FROM subagent_roles ";

// Text that fails to parse, or parses to something other than an array, reads as an empty array. A
// bad tools or skills cell therefore does not stop the role from loading.
json parse_list(const std::string& text) {
  json v = json::parse(text, nullptr, false);
  return v.is_array() ? v : json::array();
}

SubagentRole read_role(Statement& st) {
  SubagentRole r;
  r.role_code = st.text(0);
  r.label = st.text(1);
  r.display_name = st.text(2);
  // Any nonzero stored value counts as enabled.
  r.enabled = st.int64(3) != 0;
  r.tool_name = st.text(4);
  r.provider = st.text(5);
  r.version = st.int64(6);
  r.tools = parse_list(st.text(7));
  r.skills = parse_list(st.text(8));
  r.updated_at = st.opt_int64(9);
  r.updated_by = st.opt_text(10);
  return r;
}

}  // namespace

std::vector<SubagentRole> load_subagent_roles(Connection& conn) {
  auto st = conn.query(std::string(kSelectRole) + "ORDER BY sort_order, role_code");
  std::vector<SubagentRole> roles;
  while (st.step()) roles.push_back(read_role(st));
  return roles;
}

std::optional<SubagentRole> load_subagent_role(Connection& conn, const std::string& role_code) {
  auto st = conn.query(std::string(kSelectRole) + "WHERE role_code = ?", role_code);
  if (!st.step()) return std::nullopt;
  return read_role(st);
}

json subagent_role_json(const SubagentRole& r) {
  return json{{"role_code", r.role_code},
              {"label", r.label},
              {"display_name", r.display_name},
              {"enabled", r.enabled},
              {"tool_name", r.tool_name},
              {"provider", r.provider},
              {"version", r.version},
              {"updated_at", r.updated_at ? json(iso_utc(*r.updated_at)) : json(nullptr)},
              {"updated_by", r.updated_by ? json(*r.updated_by) : json(nullptr)},
              {"tools", r.tools},
              {"skills", r.skills}};
}

}  // namespace orvane
