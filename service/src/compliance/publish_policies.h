#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db.h"

namespace orvane {

// One publishing scenario: platform × content form × channel × account risk, each
// dimension a value or "*" (any).
struct PublishPolicyRule {
  std::string id;
  std::string platform_code = "*";
  std::string content_type = "*";
  std::string channel = "*";
  std::string account_risk = "*";
  std::string policy = "approval";  // "approval" or "auto"
  bool enabled = true;
  std::int64_t version = 1;  // rises whenever the row changes
};

struct PublishPolicies {
  std::int64_t version = 0;
  std::string default_policy = "auto";
  std::vector<PublishPolicyRule> rules;  // in the administrator's order
  std::optional<std::int64_t> updated_at;
  std::optional<std::string> updated_by;
};

std::optional<PublishPolicies> load_publish_policies(Connection& conn);
nlohmann::json publish_policies_json(const PublishPolicies& doc);

// The rows of a save, checked against the registered content platforms; refuses with
// 422 naming the row. A row that carries a stored row's id keeps its identity (and its
// version when nothing changed); a platform code already stored may stay although it
// is no longer registered.
PublishPolicies parse_publish_policies_save(Connection& conn, const nlohmann::json& body,
                                            const PublishPolicies& stored);

PublishPolicies replace_publish_policies(Connection& conn, const PublishPolicies& stored, const PublishPolicies& next,
                                         const std::string& actor, std::int64_t now_ms);

void insert_initial_publish_policies(Connection& conn, const PublishPolicies& doc);

// What a publication is, for the decision.
struct PublicationFacts {
  std::string platform_code;
  std::string content_type;
  std::string channel;       // how it goes out, e.g. "platform"
  std::string account_risk;  // "low", "medium" or "high"
  std::optional<std::string> industry_pack_code;
};

struct PublishDecision {
  bool needs_approval = false;
  std::string reason;  // why it needs one, for the approval form
};

// Refuses with 409 while the compliance rules are missing or disabled: then nothing
// may be published, whichever way.
void require_compliance_enabled(Connection& conn);

// Whether the publication needs an approval under the stored rules: its industry
// pack or content form always goes to a person, or the most specific enabled policy
// row matching it (none: the default policy) says "approval". Refuses with 409 while
// the compliance rules are missing or disabled.
PublishDecision decide_publication(Connection& conn, const PublicationFacts& facts);

// The enabled row that decides, by specificity (most non-"*" dimensions; the earlier
// row wins a tie); nothing when none matches.
std::optional<PublishPolicyRule> deciding_rule(const std::vector<PublishPolicyRule>& rules,
                                               const PublicationFacts& facts);

// An account's health read as its publishing risk.
std::string account_risk_of_health(const std::string& health);

}  // namespace orvane
