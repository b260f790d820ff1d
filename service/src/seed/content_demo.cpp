#include "seed/content_demo.h"

#include <cstdio>

#include "core/db.h"

namespace orvane {

std::string demo_content_id(int salt, int n) {
  char id[32];
  std::snprintf(id, sizeof id, "ct_demo_%d_%02d", salt, n);
  return id;
}

void seed_content_demo(Connection&, const std::string&, std::int64_t, int) {}

}  // namespace orvane
