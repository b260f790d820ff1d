/*
 * Marks the visual_designer colleague role as edited once by the demo administrator. It skips when
 * the colleagues_seeded marker is already present and requires the demo_seeded one.
 */
#include "seed/colleagues_demo.h"

#include <string>

#include "core/app.h"
#include "core/db.h"

namespace orvane {

void seed_colleagues_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'colleagues_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  // Bumps the version and stamps the edit two days and three hours before now. If no such role
  // exists, no row changes, but the marker is still written.
  conn->run("UPDATE subagent_roles SET version = version + 1, updated_at = ?, updated_by = '演示管理员' "
            "WHERE role_code = 'visual_designer'",
            now - 2 * kDayMs - 3 * kHourMs);
  conn->run("INSERT INTO service_meta(key, value) VALUES ('colleagues_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
