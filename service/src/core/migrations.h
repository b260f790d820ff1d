#pragma once

#include <string>
#include <vector>

namespace orvane {

class Connection;

struct Migration {
  int version;
  std::string name;
  std::string sql;
};

// The schema history, oldest first. Append new migrations; never edit applied ones.
const std::vector<Migration>& schema_migrations();

// Applies each pending migration once, in its own transaction. Returns true when
// the database was new (no migration had been applied before).
bool apply_migrations(Connection& conn, const std::vector<Migration>& migrations);

}  // namespace orvane
