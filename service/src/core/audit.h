#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/db.h"
#include "core/http.h"

namespace orvane {

// One decision on an audited action, as the audit log page shows it. The caller names
// what was decided; who, from where and with which device come from the request.
struct AuditEntry {
  std::string action;       // a permission-style code, e.g. "content:publish"
  std::string target_type;  // e.g. "content_item"
  std::string target_id;
  bool allowed = true;
  std::optional<std::string> error_code;  // why it was denied or failed
  std::optional<std::string> outcome;     // what happened when it went through
  std::optional<nlohmann::json> before;   // the values before and after a change
  std::optional<nlohmann::json> after;
  // How the caller reached the service; "desktop" is the page in the desktop app,
  // "agent" an action the agent took on the caller's behalf in a conversation.
  std::string channel = "desktop";
};

// Appends the entry. It runs on the caller's connection, so an entry written inside
// the change's transaction is kept exactly when the change is.
void record_audit(Connection& conn, const RequestContext& ctx, const AuditEntry& entry);

// The same without a request, for entries the service writes on its own (seeded
// history, work finished by the task runner): the actor and address are given.
struct AuditOrigin {
  std::string actor_name;
  std::string channel = "system";
  std::optional<std::string> ip_address;
  std::optional<std::string> device;
  std::optional<std::string> request_id;
};
void record_audit(Connection& conn, std::int64_t at_ms, const AuditOrigin& origin, const AuditEntry& entry);

}  // namespace orvane
