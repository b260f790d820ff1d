#include "seed/attribution_demo.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/clock.h"
#include "core/db.h"
#include "seed/content_demo.h"

namespace orvane {

namespace {

constexpr int kDays = 90;

// The demo items that carry a content code, with the channel most of their audience
// comes through and the ones that joined in older weeks.
struct Tracked {
  int item;
  const char* channel;
  const char* older_channel;   // days 7-29 and before
  const char* oldest_channel;  // days 30-89 only
};
const Tracked kTracked[] = {
    {1, "organic", "wecom", "paid"},          {2, "zhihu", "organic", "landing_page"},
    {3, "x_twitter", "paid", "organic"},      {4, "zhihu", "paid", "offline"},
    {5, "organic", "landing_page", "wecom"},  {8, "organic", "paid", "offline"},
    {9, "organic", "wecom", "landing_page"},  {10, "x_twitter", "organic", "paid"},
    {12, "paid", "organic", "wecom"},         {13, "landing_page", "organic", "offline"},
    {14, "zhihu", "wecom", "paid"},
};

// Values strangers can put into tracked sources, titles and addresses.
const char* const kHostileImg = "<img src=x onerror=\"window.__xss=1\">";
const char* const kHostileScript = "<script>window.__xss=1</script>";

std::string long_run(int salt) {
  std::string s = "超长来源" + std::to_string(salt);
  while (s.size() < 330) s += "utm_campaign_without_any_spaces_";
  return s;
}

struct Seeder {
  Connection& conn;
  std::string user_id;
  int salt;
  std::int64_t now;
  int next = 0;

  void event(const char* type, const std::optional<std::string>& content_id, const std::optional<std::string>& code,
             const std::string& channel, const std::string& source, std::int64_t quantity, std::int64_t at) {
    char id[48];
    std::snprintf(id, sizeof id, "te_attr_%d_%05d", salt, ++next);
    conn.run("INSERT INTO tracking_events(id, user_id, event_type, content_id, code, channel, source, quantity, "
             "occurred_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             std::string(id), user_id, std::string(type), content_id, code, channel, source, quantity, at);
  }

  // A moment of day `d` back (0 = today) that is never later than now.
  std::int64_t at(int d, int spread) const {
    const std::int64_t day_start = now - ((now % kDayMs) + kDayMs) % kDayMs - d * kDayMs;
    return std::min(now - kMinuteMs, day_start + (spread % 22) * kHourMs + (spread * 7 % 60) * kMinuteMs);
  }

  void code(const std::string& code, const std::string& content_id, std::optional<std::string> title,
            const char* platform, const char* channel, const char* status, const std::string& target, int age_days) {
    const std::int64_t created = now - age_days * kDayMs - salt * kMinuteMs;
    conn.run("INSERT INTO attribution_codes(code, user_id, content_id, content_title, platform, channel, status, "
             "target_url, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             code, user_id, content_id, title, std::string(platform), std::string(channel), std::string(status),
             target, created, created);
  }

  void run() {
    for (const auto& t : kTracked) {
      const std::string content = demo_content_id(salt, t.item);
      const std::string code = demo_code(salt, t.item);
      for (int d = 0; d < kDays; ++d) {
        const int n = t.item * 31 + d * 17 + salt * 5;
        auto batch = [&](const char* channel, int scale) {
          const std::int64_t impressions = (40 + n % 160) * scale;
          const std::int64_t clicks = std::max<std::int64_t>(1, impressions * (3 + n % 7) / 100);
          event("content_impression", content, std::nullopt, channel, "平台推荐流", impressions, at(d, n));
          event("link_click", content, code, channel, "短链", clicks, at(d, n + 3));
        };
        // Some items travel much further than others.
        batch(t.channel, 1 + (t.item * 7) % 5);
        if (d >= 7) batch(t.older_channel, 1);
        if (d >= 30) batch(t.oldest_channel, 1);
        if (n % 11 == 0) event("consultation_started", content, code, t.channel, "在线咨询", 1, at(d, n + 5));
        if (n % 13 == 0) event("wechat_added", content, code, t.channel, "企微名片", 1, at(d, n + 6));
        if (n % 17 == 0) event("email_event", content, std::nullopt, t.channel, "邮件周报", 1, at(d, n + 7));
      }
    }
    // Offline flyers and an unmarked mini-program entry: actions no content can claim.
    for (int d = 0; d < kDays; d += 3) {
      event("content_impression", std::nullopt, std::nullopt, "offline", "门店海报", 30 + d % 20, at(d, d + 1));
      if (d % 6 == 0) event("link_click", std::nullopt, std::nullopt, "organic", "小程序直达", 2 + d % 5, at(d, d + 2));
    }
    event("consultation_started", std::nullopt, std::nullopt, "wecom", "企微客服", 1, at(1, 9));
    event("wechat_added", std::nullopt, std::nullopt, "wecom", "门店二维码", 1, at(2, 10));

    // An old campaign's identifier: its content is not a stored item, so the report
    // has a row without a title.
    const std::string legacy_content = "ct_legacy_" + std::to_string(salt) + "_01";
    const std::string legacy_code = "Lgc" + std::to_string(salt) + "camp";
    code(legacy_code, legacy_content, std::string("双11 老活动落地页"), "douyin", "paid", "active",
         "https://www.orvane.cn/campaign/1111", 40);
    for (int d = 0; d < 20; ++d) {
      event("content_impression", legacy_content, std::nullopt, "paid", "抖音信息流", 120 + d * 3, at(d, d + 4));
      event("link_click", legacy_content, legacy_code, "paid", "短链", 6 + d % 4, at(d, d + 8));
    }
    // A reporting integration that sends a channel code the service does not know.
    for (int d = 0; d < 10; d += 2) {
      event("content_impression", demo_content_id(salt, 1), std::nullopt, "douyin_ads", "第三方投放回传", 25 + d,
            at(d, d + 11));
    }
    // Sources and addresses from strangers, shown in the drill-down of item 1.
    const std::string hostile_content = demo_content_id(salt, 1);
    event("link_click", hostile_content, demo_code(salt, 1), "organic", kHostileImg, 1, at(0, 2));
    event("link_click", hostile_content, demo_code(salt, 1), "organic", kHostileScript, 1, at(0, 3));
    event("link_click", hostile_content, demo_code(salt, 1), "organic", long_run(salt), 1, at(0, 4));
    event("link_click", hostile_content, demo_code(salt, 1), "organic", "\u202e\u0645\u0631\u062d\u0628\u0627 gnp.exe",
          1, at(0, 5));

    // Identifiers in every status, the private channel that has no shared label, and
    // titles and addresses as strangers wrote them.
    const std::string s = std::to_string(salt);
    code("Pnd" + s + "xhs01", demo_content_id(salt, 6), std::nullopt, "xiaohongshu", "organic", "pending",
         "https://www.orvane.cn/store/opening-week", 1);
    code("Prv" + s + "mp002", demo_content_id(salt, 2), std::string("私域社群转发版"), "wechat_mp", "private", "active",
         "https://www.orvane.cn/zhihu/lemon-tea?utm_medium=private", 6);
    code("Exp" + s + "dy003", demo_content_id(salt, 7), std::string("抖音冷启动短视频"), "douyin", "paid", "expired",
         "https://www.orvane.cn/x/cold-start", 12);
    code("Arc" + s + "tk004", demo_content_id(salt, 3), std::string("TikTok 旧版视频"), "tiktok", "offline", "archived",
         "https://global.orvane.cn/lemon-tea/tiktok", 30);
    code("Xss" + s + "img05", "ct_ugc_" + s + "_img", std::string(kHostileImg), "xiaohongshu", "organic", "pending",
         "https://www.orvane.cn/?utm_source=" + std::string(kHostileScript), 2);
    code("Xss" + s + "url06", "ct_ugc_" + s + "_url", long_run(salt), "amazon", "paid", "pending",
         "javascript:alert(1)//https://www.orvane.cn/", 3);
    code("Rtl" + s + "mk007", "ct_ugc_" + s + "_rtl", std::string("\u202e\u0645\u0631\u062d\u0628\u0627 txt.exe"),
         "wechat_channels", "organic", "pending", "https://www.orvane.cn/\u202eevil", 4);
    // The expired identifier still gets clicks from copies of the old link.
    for (int d = 0; d < 5; ++d) {
      event("link_click", demo_content_id(salt, 7), "Exp" + s + "dy003", "paid", "短链", 2 + d, at(d, d + 12));
    }
  }
};

}  // namespace

void seed_attribution_demo(App& app) {
  auto conn = app.db().acquire();
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'attribution_seeded'") > 0) return;
  // The demo content and its codes come first (the sessions family seeds them).
  if (conn->scalar("SELECT COUNT(*) FROM service_meta WHERE key = 'chat_seeded'") == 0) return;
  const std::int64_t now = app.now_ms();
  Transaction tx(*conn);
  for_each_demo_content_user(*conn, [&](const std::string& user_id, int salt) {
    if (conn->scalar("SELECT COUNT(*) FROM content_items WHERE id = ?", demo_content_id(salt, 1)) == 0) return;
    Seeder{*conn, user_id, salt, now}.run();
  });
  conn->run("INSERT INTO service_meta(key, value) VALUES ('attribution_seeded', ?)", std::to_string(now));
  tx.commit();
}

}  // namespace orvane
