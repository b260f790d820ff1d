#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "seed/content_demo.h"

namespace orvane {

using json = nlohmann::json;

namespace {

struct PublishDef {
  const char* platform;
  const char* mode;
  const char* status;
  const char* post_id;    // nullptr: not published
  const char* url;
  const char* last_error;
  int metrics_scale;      // 0: never read back
  std::int64_t age_ms;    // created this long before the seed
  std::int64_t scheduled_in_ms;  // 0: not scheduled
};

// One queued local-executor record first: the chat's publish road hands it to the
// local executor. The others show the remaining modes and states.
const PublishDef kPublishRecords[] = {
    {"zhihu", "local_executor", "queued", nullptr, nullptr, nullptr, 0, 20 * kMinuteMs, 0},
    {"gzh", "platform", "published", "2247483921_1", "https://mp.weixin.qq.com/s/Qm3vX8kLd2", nullptr, 12,
     2 * kDayMs, 0},
    {"x_twitter", "manual", "published", "1868203349120", "https://x.com/orvane_global/status/1868203349120",
     nullptr, 3, 4 * kDayMs, 0},
    {"zhihu", "local_executor", "failed", nullptr, nullptr, "知乎登录已失效，请在执行器窗口重新扫码登录", 0,
     kDayMs, 0},
    {"gzh", "platform", "queued", nullptr, nullptr, nullptr, 0, 3 * kHourMs, 18 * kHourMs},
    {"zhihu", "platform", "revoked", "p/682913457", "https://zhuanlan.zhihu.com/p/682913457", nullptr, 5,
     6 * kDayMs, 0},
};

void seed_publish_records(Connection& conn, const std::string& user_id, std::int64_t now, int salt) {
  int n = 0;
  for (const auto& d : kPublishRecords) {
    ++n;
    std::int64_t created = now - d.age_ms - salt * kMinuteMs;
    json metrics = json::object();
    if (d.metrics_scale > 0) {
      metrics = {{"impressions", 830 * d.metrics_scale + 17 * salt},
                 {"likes", 41 * d.metrics_scale},
                 {"replies", 6 * d.metrics_scale},
                 {"reposts", 3 * d.metrics_scale},
                 {"fetched_at", created + 6 * kHourMs}};
    }
    bool published = d.post_id != nullptr;
    std::string content_id = "ct_demo_" + std::to_string(salt) + std::to_string(n);
    std::optional<std::string> code;
    std::optional<std::string> short_link;
    if (std::string(d.mode) != "manual") {
      code = "OV" + std::to_string(4820 + salt * 10 + n);
      short_link = "/r/" + *code;
    }
    auto opt = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
    conn.run(
        "INSERT INTO publish_records(id, user_id, content_id, platform, unique_code, short_link, "
        "platform_post_id, publish_url, publish_mode, snapshot_version, snapshot_artifact_id, status, "
        "last_error, metrics, publish_time, scheduled_at, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        new_id(), user_id, content_id, std::string(d.platform), code, short_link, opt(d.post_id),
        opt(d.url), std::string(d.mode), std::optional<std::int64_t>(n % 3 + 1),
        std::optional<std::string>("snap_" + new_id().substr(0, 10)), std::string(d.status),
        opt(d.last_error), metrics.dump(),
        published ? std::optional<std::int64_t>(created + kHourMs) : std::nullopt,
        d.scheduled_in_ms ? std::optional<std::int64_t>(now + d.scheduled_in_ms) : std::nullopt, created);
  }
}
}  // namespace

void seed_publishing_demo(Connection& conn, const std::string& user_id, std::int64_t now, int salt) {
  seed_publish_records(conn, user_id, now, salt);
}

}  // namespace orvane
