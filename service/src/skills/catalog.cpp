/*
 * Serves the skill and tool catalog from the agent_skills and agent_tools tables: the listings for
 * the index and the tools tab, and the on/off switches. Each read loads rows into plain Skill and
 * Tool values and renders them to JSON. Skills are checked against a code-to-enabled map of
 * registered tools. The switches keep one rule between the tables. A skill switches on only when
 * every tool it requires is registered and on, and a tool switches off only when no enabled skill
 * requires it. Fixed skills also refuse to switch off, and failures raise ApiError with 404 or
 * 409.
 */
#include "skills/catalog.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/db.h"
#include "core/http.h"

namespace orvane {

namespace {

// One agent_skills row; platforms and required_tools are stored as JSON text lists.
struct Skill {
  std::string name;
  std::string display_name;
  std::string description;
  std::string layer;
  std::string stage;
  json platforms;
  std::int64_t script_count = 0;
  std::optional<std::string> execution_channel;
  std::vector<std::string> required_tools;
  bool fixed = false;
  std::int64_t version = 1;
  bool enabled = false;
};

struct Tool {
  std::string code;
  std::string display_name;
  std::optional<std::string> model_id;
  std::string description;
  std::string category;
  json capabilities;
  std::optional<std::string> credential_env;
  std::int64_t version = 1;
  bool enabled = false;
};

// Stored lists are written only by this service, but a damaged one reads as empty
// rather than failing every read of the index.
json parse_list(const std::string& text) {
  // Parsing with exceptions off turns bad text into a discarded value, which is not an array.
  // Non-string elements are dropped, e.g. ["a", 1, "b"] gives ["a", "b"].
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_array()) return json::array();
  json out = json::array();
  for (const auto& v : parsed) {
    if (v.is_string()) out.push_back(v);
  }
  return out;
}

constexpr const char* kSkillColumns =
    "SELECT name, display_name, description, layer, stage, platforms, script_count, execution_channel, "
    "required_tools, fixed, version, enabled FROM agent_skills";

// Column indexes follow the order of kSkillColumns; changing one means changing both.
Skill read_skill(Statement& st) {
  Skill s;
  s.name = st.text(0);
  s.display_name = st.text(1);
  s.description = st.text(2);
  s.layer = st.text(3);
  s.stage = st.text(4);
  s.platforms = parse_list(st.text(5));
  s.script_count = st.int64(6);
  s.execution_channel = st.opt_text(7);
  // Every element is a string after parse_list, so the conversion never meets another type.
  for (const auto& t : parse_list(st.text(8))) s.required_tools.push_back(t.get<std::string>());
  s.fixed = st.int64(9) != 0;
  s.version = st.int64(10);
  s.enabled = st.int64(11) != 0;
  return s;
}

std::vector<Skill> load_skills(Connection& conn) {
  std::vector<Skill> out;
  // Rows come in sort_order with name breaking ties, which is the order the index shows.
  auto st = conn.query(std::string(kSkillColumns) + " ORDER BY sort_order, name");
  while (st.step()) out.push_back(read_skill(st));
  return out;
}

std::optional<Skill> load_skill(Connection& conn, const std::string& name) {
  auto st = conn.query(std::string(kSkillColumns) + " WHERE name = ?", name);
  if (!st.step()) return std::nullopt;
  return read_skill(st);
}

constexpr const char* kToolColumns =
    "SELECT code, display_name, model_id, description, category, capabilities, credential_env, version, enabled "
    "FROM agent_tools";

// Column indexes follow the order of kToolColumns.
Tool read_tool(Statement& st) {
  Tool t;
  t.code = st.text(0);
  t.display_name = st.text(1);
  t.model_id = st.opt_text(2);
  t.description = st.text(3);
  t.category = st.text(4);
  t.capabilities = parse_list(st.text(5));
  t.credential_env = st.opt_text(6);
  t.version = st.int64(7);
  t.enabled = st.int64(8) != 0;
  return t;
}

std::vector<Tool> load_tools(Connection& conn) {
  std::vector<Tool> out;
  auto st = conn.query(std::string(kToolColumns) + " ORDER BY sort_order, code");
  while (st.step()) out.push_back(read_tool(st));
  return out;
}

std::optional<Tool> load_tool(Connection& conn, const std::string& code) {
  auto st = conn.query(std::string(kToolColumns) + " WHERE code = ?", code);
  if (!st.step()) return std::nullopt;
  return read_tool(st);
}

// Tool code -> on/off, for the registered tools. A required code nobody registered
// cannot be switched on by anyone, so it counts as missing.
std::map<std::string, bool> tool_states(Connection& conn) {
  std::map<std::string, bool> out;
  auto st = conn.query("SELECT code, enabled FROM agent_tools");
  while (st.step()) out[st.text(0)] = st.int64(1) != 0;
  return out;
}

// A required code is missing when it is absent from the map or mapped to off, e.g. required {a, b}
// with {a: on} gives [b].
std::vector<std::string> missing_tools(const Skill& s, const std::map<std::string, bool>& tools) {
  std::vector<std::string> out;
  for (const auto& code : s.required_tools) {
    auto it = tools.find(code);
    if (it == tools.end() || !it->second) out.push_back(code);
  }
  return out;
}

// has_scripts is derived from script_count rather than stored.
json skill_json(const Skill& s, const std::map<std::string, bool>& tools) {
  return json{{"name", s.name},
              {"display_name", s.display_name},
              {"description", s.description},
              {"layer", s.layer},
              {"stage", s.stage},
              {"platforms", s.platforms},
              {"has_scripts", s.script_count > 0},
              {"script_count", s.script_count},
              {"execution_channel", s.execution_channel ? json(*s.execution_channel) : json(nullptr)},
              {"required_tools", s.required_tools},
              {"missing_tools", missing_tools(s, tools)},
              {"version", s.version},
              {"enabled", s.enabled}};
}

bool needs(const Skill& s, const std::string& tool) {
  return std::find(s.required_tools.begin(), s.required_tools.end(), tool) != s.required_tools.end();
}

// required_by_display_names lists every skill needing the tool, whether on or off. The two enabled
// lists hold only switched-on skills, names and display names in the same order.
json tool_json(const Tool& t, const std::vector<Skill>& skills) {
  json required_by = json::array();
  json dependents = json::array();
  json dependent_names = json::array();
  for (const auto& s : skills) {
    if (!needs(s, t.code)) continue;
    required_by.push_back(s.display_name);
    if (s.enabled) {
      dependents.push_back(s.name);
      dependent_names.push_back(s.display_name);
    }
  }
  return json{{"code", t.code},
              {"display_name", t.display_name},
              {"model_id", t.model_id ? json(*t.model_id) : json(nullptr)},
              {"description", t.description},
              {"category", t.category},
              {"capabilities", t.capabilities},
              {"credential_env", t.credential_env ? json(*t.credential_env) : json(nullptr)},
              {"required_by_display_names", required_by},
              {"enabled_dependent_skills", dependents},
              {"enabled_dependent_display_names", dependent_names},
              {"version", t.version},
              {"enabled", t.enabled}};
}

// Joins with " / ", e.g. {x, y} gives "x / y"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += " / ";
    out += p;
  }
  return out;
}

std::string tool_name_of(Connection& conn, const std::string& code) {
  auto st = conn.query("SELECT display_name FROM agent_tools WHERE code = ?", code);
  // Falls back to the code itself, which is what an unregistered required tool shows in the error.
  return st.step() ? st.text(0) : code;
}

}  // namespace

json skill_index_json(Connection& conn) {
  // The tool map is read once and shared by every skill's missing_tools.
  const auto tools = tool_states(conn);
  json items = json::array();
  std::int64_t enabled = 0;
  std::int64_t scripted = 0;
  for (const auto& s : load_skills(conn)) {
    if (s.enabled) ++enabled;
    if (s.script_count > 0) ++scripted;
    items.push_back(skill_json(s, tools));
  }
  const auto total = static_cast<std::int64_t>(items.size());
  return json{{"items", items}, {"total", total}, {"enabled_total", enabled}, {"scripted_total", scripted}};
}

json tool_list_json(Connection& conn) {
  // Skills are loaded once, so every tool's dependents are computed from the same snapshot.
  const auto skills = load_skills(conn);
  json items = json::array();
  std::int64_t enabled = 0;
  for (const auto& t : load_tools(conn)) {
    if (t.enabled) ++enabled;
    items.push_back(tool_json(t, skills));
  }
  const auto total = static_cast<std::int64_t>(items.size());
  return json{{"items", items}, {"total", total}, {"enabled_total", enabled}};
}

json switch_skill(Connection& conn, const std::string& name, bool enabled) {
  auto skill = load_skill(conn, name);
  if (!skill) throw ApiError(404, "技能不存在");
  const auto tools = tool_states(conn);
  // A request that matches the current state skips every check and the write, so switching off an
  // already-off fixed skill succeeds.
  if (skill->enabled != enabled) {
    if (!enabled && skill->fixed) {
      throw ApiError(409, "「" + skill->display_name + "」是固定生成技能，不可停用");
    }
    // Only switching on checks tools; switching off a non-fixed skill needs nothing more.
    if (enabled) {
      auto missing = missing_tools(*skill, tools);
      if (!missing.empty()) {
        std::vector<std::string> names;
        // Names come from display_name where the tool is registered, and two missing tools appear
        // as "A / B" in the message.
        for (const auto& code : missing) names.push_back(tool_name_of(conn, code));
        throw ApiError(409, "缺少依赖工具：" + joined(names) + "，请先在「工具」标签开启");
      }
    }
    conn.run("UPDATE agent_skills SET enabled = ? WHERE name = ?", enabled, name);
    // The loaded copy is updated so the returned JSON shows the new state without rereading.
    skill->enabled = enabled;
  }
  return skill_json(*skill, tools);
}

json switch_tool(Connection& conn, const std::string& code, bool enabled) {
  auto tool = load_tool(conn, code);
  if (!tool) throw ApiError(404, "工具不存在");
  const auto skills = load_skills(conn);
  if (tool->enabled != enabled) {
    // Switching a tool on has no check. Switching it off is refused while any enabled skill needs
    // it, and the error lists those skills.
    if (!enabled) {
      std::vector<std::string> blocking;
      for (const auto& s : skills) {
        if (s.enabled && needs(s, code)) blocking.push_back(s.display_name);
      }
      if (!blocking.empty()) {
        throw ApiError(409, "已启用技能依赖该工具：" + joined(blocking) + "，请先停用这些技能");
      }
    }
    conn.run("UPDATE agent_tools SET enabled = ? WHERE code = ?", enabled, code);
    tool->enabled = enabled;
  }
  return tool_json(*tool, skills);
}

bool tool_enabled(Connection& conn, const std::string& code) {
  auto st = conn.query("SELECT enabled FROM agent_tools WHERE code = ?", code);
  // No row for the code reads as enabled; only a registered tool stored as off gives false.
  return !st.step() || st.int64(0) != 0;
}

}  // namespace orvane
