#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

class Connection;

struct PermissionDef {
  std::string code;
  std::string name;
  std::string module;
  std::string module_name;
};

struct BuiltinRoleDef {
  std::string code;
  std::string name;
  std::string description;
  bool all_permissions;
  std::vector<std::string> permissions;
};

// The service's own permission catalogue: every code the page checks.
const std::vector<PermissionDef>& permission_catalog();
const std::vector<BuiltinRoleDef>& builtin_roles();

// Brings the stored catalogue and built-in roles in line with the definitions above.
// Runs on every start, inside one transaction.
void sync_permission_catalog(Connection& conn, std::int64_t now_ms);

}  // namespace orvane
