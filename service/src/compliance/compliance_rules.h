#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db.h"

namespace orvane {

// The deterministic content gate's rules: one document, replaced whole on every save.
struct ComplianceRules {
  std::int64_t version = 0;
  bool enabled = true;
  std::optional<std::int64_t> updated_at;
  std::optional<std::string> updated_by;
  std::vector<std::string> ad_law_patterns;
  std::vector<std::string> allowed_media_sources;
  std::vector<std::string> ai_label_required_types;
  std::vector<std::string> ai_label_terms;
  std::vector<std::string> manual_content_types;
  std::vector<std::string> manual_industries;
};

// The content forms a publication can take.
const std::vector<std::string>& content_type_codes();
bool is_content_type(const std::string& code);
// "文案", "图文", "视频"; an unknown code stands for itself.
std::string content_type_label(const std::string& code);

// Nothing while the service holds no rules.
std::optional<ComplianceRules> load_compliance_rules(Connection& conn);
nlohmann::json compliance_rules_json(const ComplianceRules& rules);

// The six lists of a save, cleaned (trimmed, empty and repeated entries dropped, first
// order kept) and checked; refuses with 422 and a message naming the bad entry. Values
// the stored rules already hold are kept even where they would not be accepted anew.
ComplianceRules parse_compliance_save(const nlohmann::json& body, const ComplianceRules& stored);

// Writes the lists of `next` as the next version; `enabled` stays as stored.
ComplianceRules replace_compliance_rules(Connection& conn, const ComplianceRules& stored,
                                         const ComplianceRules& next, const std::string& actor,
                                         std::int64_t now_ms);

// Stores the first rules when none exist (a fresh data folder).
void insert_initial_compliance_rules(Connection& conn, const ComplianceRules& rules);

}  // namespace orvane
