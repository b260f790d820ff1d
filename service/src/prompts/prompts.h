#pragma once

// The prompts that steer the principal and its colleagues. Each has a baseline from the
// agent's own sources; the editable ones (soft settings, red lines, personas) can be
// replaced by stored versions, which are only ever appended, so any earlier text can be
// brought back by appending a copy of it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Connection;
using json = nlohmann::json;

// The longest prompt text a save accepts, in characters.
constexpr std::size_t kMaxPromptChars = 20000;

struct PromptSource {
  std::string key;
  std::string subject;
  std::string kind;  // soul, redline, persona, planner, generation
  bool editable = false;
  std::string source;    // what kind of source the baseline is
  std::string location;  // where in the agent's sources it lives
  std::optional<std::string> baseline;  // nothing: the source is missing
  std::vector<std::string> gates;       // the deterministic gates behind it
};

// Every prompt in display order: the principal's, a persona per colleague role in the
// role table, then the planner and generation-chain prompts.
std::vector<PromptSource> prompt_sources(Connection& conn);
std::optional<PromptSource> find_prompt_source(Connection& conn, const std::string& key);

struct StoredPromptVersion {
  std::int64_t version = 0;
  std::string content;
  std::string digest;
  std::optional<std::string> created_by;
  std::int64_t created_at = 0;
};

// A key's stored versions, newest first.
std::vector<StoredPromptVersion> load_prompt_versions(Connection& conn, const std::string& key);

// Adds `content` as the key's newest version and returns its number. The caller holds the
// write transaction, so two saves never take the same number.
std::int64_t append_prompt_version(Connection& conn, const std::string& key, const std::string& content,
                                   const std::optional<std::string>& created_by, std::int64_t now_ms);

// The list row: the source with the state of its newest stored version, if any.
json prompt_item_json(const PromptSource& source, const StoredPromptVersion* newest);
// The row plus the text in effect and every stored version.
json prompt_detail_json(const PromptSource& source, const std::vector<StoredPromptVersion>& versions);

}  // namespace orvane
