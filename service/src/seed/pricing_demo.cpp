/*
 * Seeds price versions and two off-sale subscription plans once, only in a folder that has the
 * demo accounts and no pricing_seeded marker. Each PriceSeed's eight amount strings are parsed
 * into micros and written as one price_versions row with a fresh id. The two plans and the marker
 * then go in within the same transaction.
 */
#include "seed/pricing_demo.h"

#include <array>
#include <string>
#include <vector>

#include "billing/money.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

namespace {

// One price_versions row; version is stored as given rather than computed from earlier rows, and
// days_ago and status feed effective_from and status.
struct PriceSeed {
  const char* model_code;
  const char* billing_item;
  int version;
  // input, output, cached input, unit, then the same four as cost
  std::array<const char*, 8> amounts;
  int days_ago;
  const char* status;
};

// Text that parse_amount_micros rejects is stored as 0 instead of stopping the seed.
std::int64_t micros(const char* text) { return parse_amount_micros(text).value_or(0); }

}  // namespace

void seed_pricing_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'pricing_seeded'") > 0) return;
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'demo_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  const std::vector<PriceSeed> prices = {
      {"default", "dialogue", 3, {"4", "16", "1", "0", "2", "8", "0.5", "0"}, 40, "active"},
      {"default", "text", 2, {"2", "8", "0.5", "0", "1", "4", "0.2", "0"}, 40, "active"},
      {"default", "image", 2, {"0", "0", "0", "0.27", "0", "0", "0", "0.2"}, 30, "active"},
      {"default", "video", 1, {"0", "0", "0", "3.08", "0", "0", "0", "2.4"}, 30, "active"},
      {"deepseek-flash", "dialogue", 2, {"1", "4", "0.2", "0", "0.5", "2", "0.1", "0"}, 12, "active"},
      {"deepseek-flash", "text", 1, {"1", "4", "0", "0", "0.5", "2", "0", "0"}, 12, "active"},
      {"deepseek-pro", "text", 4, {"4", "16", "1", "0", "2.5", "10", "0.6", "0"}, 5, "active"},
      {"qwen-max", "dialogue", 1, {"2.4", "9.6", "0.6", "0", "1.6", "6.4", "0.4", "0"}, 20, "active"},
      {"doubao-seedream-4-0", "image", 3, {"0", "0", "0", "0.27", "0", "0", "0", "0.2"}, 8, "active"},
      {"doubao-seedance-1-0-pro", "video", 2, {"0", "0", "0", "3.08", "0", "0", "0", "2.2"}, 8, "active"},
      // Priced while the model was offered; the model was withdrawn and its price archived.
      {"glm-4-plus", "dialogue", 2, {"5", "5", "0", "0", "3.5", "3.5", "0", "0"}, 90, "archived"},
  };
  Transaction tx(*conn);
  for (const auto& p : prices) {
    std::vector<std::int64_t> m;
    // m keeps the amounts order, so m[0]..m[3] fill the sale columns and m[4]..m[7] the cost
    // columns.
    for (const char* a : p.amounts) m.push_back(micros(a));
    // effective_from lies days_ago days and two more hours back: days_ago 40 gives now minus 40
    // days minus 2 hours.
    conn->run("INSERT INTO price_versions(id, model_code, billing_item, version, input_micros, output_micros, "
              "cached_input_micros, unit_micros, cost_input_micros, cost_output_micros, cost_cached_input_micros, "
              "cost_unit_micros, effective_from, status, updated_by) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '演示管理员')",
              new_id(), p.model_code, p.billing_item, p.version, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
              now - p.days_ago * kDayMs - 2 * kHourMs, p.status);
  }
  // is_active 0 seeds both plans off sale, with sort orders 3 and 4.
  conn->run("INSERT INTO subscription_plans(code, name, cycle, price_amount, grant_amount, is_active, sort_order) "
            "VALUES ('week_lite', '轻享周卡', 'week', '19.90', '19.90', 0, 3)");
  conn->run("INSERT INTO subscription_plans(code, name, cycle, price_amount, grant_amount, is_active, sort_order) "
            "VALUES ('month_team', '团队月卡', 'month', '599.00', '599.00', 0, 4)");
  conn->run("INSERT INTO service_meta(key, value) VALUES ('pricing_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
