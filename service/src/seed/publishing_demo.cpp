/*
 * Seeds one user's publishing history for a given salt: publish records in several states, three
 * gzh publications queued through queue_platform_publication, and a content calendar of schedules
 * and holidays. seed_publishing_demo marks item 12 with the platform refusal and inserts each
 * kRecords entry through insert_record. It gives the canceled item 5 record a past schedule and
 * calendar entry, then calls seed_records_with_tasks and seed_calendar. The caller supplies the
 * connection, user, time and salt, and this code neither checks nor writes a service_meta marker.
 * Content ids come from demo_content_id(salt, item), and titles fall back to kFallbackTitles when
 * the content row is missing.
 */
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/time_util.h"
#include "publishing/publishing.h"
#include "seed/content_demo.h"

namespace orvane {

using json = nlohmann::json;

namespace {

constexpr const char* kRefusal = "内容含有绝对化用语「全网最低价」，违反《广告法》第九条，平台拒绝发布";
constexpr const char* kPostGone = "平台作品不存在或已删除";

// Lets the nullptr fields of RecordDef bind as absent values.
std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

struct Account {
  std::optional<std::string> id;
  std::string name;
};

// The user's n-th account of a platform (by age), else their first, else none.
Account account_of(Connection& conn, const std::string& user_id, const std::string& platform, int nth = 0) {
  // Rows come oldest first; with nth 1 and only one active account the loop ends and the first is
  // returned, and with none both fields stay empty.
  auto st = conn.query("SELECT id, account_name FROM platform_accounts WHERE user_id = ? AND platform_code = ? "
                       "AND status = 'active' ORDER BY created_at, id",
                       user_id, platform);
  Account first;
  for (int i = 0; st.step(); ++i) {
    Account a{st.text(0), st.text(1)};
    if (i == 0) first = a;
    if (i == nth) return a;
  }
  return first;
}

// Returns the stored title, or fallback when no content row has this id.
std::string title_of(Connection& conn, const std::string& content_id, const std::string& fallback) {
  auto st = conn.query("SELECT title FROM content_items WHERE id = ?", content_id);
  return st.step() ? st.text(0) : fallback;
}

// One seeded publish record; item is the demo content number, and snapshot decides whether
// snapshot_version and snapshot_artifact_id get set.
struct RecordDef {
  int item;
  const char* platform;
  const char* mode;
  const char* status;
  const char* post_id;  // the salt's digit is appended
  const char* url;      // the post id is appended
  const char* last_error;
  int metrics_scale;  // 0: never read back
  std::int64_t age_ms;
  bool snapshot;
  const char* metrics_error;
};

// Published, failed, queued, revoked and canceled records in all three modes; the
// running, scheduled and waiting ones are made below with their tasks.
const RecordDef kRecords[] = {
    {1, "gzh", "platform", "published", "224748392", "https://mp.weixin.qq.com/s/Qm3vX8kLd2", nullptr, 12,
     2 * kDayMs, true, nullptr},
    {2, "zhihu", "local_executor", "published", "p/68291345", "https://zhuanlan.zhihu.com/", nullptr, 5, kDayMs,
     true, nullptr},
    {2, "zhihu", "local_executor", "failed", nullptr, nullptr, "知乎登录已失效，请在执行器窗口重新扫码登录", 0,
     3 * kDayMs, true, nullptr},
    // Deleted on X since its last read-back: the next one fails for this post alone.
    {3, "x_twitter", "manual", "published", "186820334912", "https://x.com/orvane_global/status/", nullptr, 3,
     4 * kDayMs, false, kPostGone},
    // The chat's publish road hands this one to the local executor.
    {4, "zhihu", "local_executor", "queued", nullptr, nullptr, nullptr, 0, 20 * kMinuteMs, false, nullptr},
    {5, "gzh", "platform", "canceled", nullptr, nullptr, "排期已取消", 0, 5 * kDayMs, false, nullptr},
    {12, "gzh", "platform", "failed", nullptr, nullptr, kRefusal, 0, kDayMs + 3 * kHourMs, true, nullptr},
    {14, "zhihu", "platform", "revoked", "p/68271904", "https://zhuanlan.zhihu.com/", nullptr, 5, 6 * kDayMs, true,
     nullptr},
    {14, "zhihu", "platform", "published", "p/68301277", "https://zhuanlan.zhihu.com/", nullptr, 8,
     3 * kDayMs, true, nullptr},
};

// Titles for the calendar when the content items are not there.
const char* kFallbackTitles[] = {"",         "冬季热饮选品指南", "知乎专栏：咖啡豆怎么选", "New winter menu thread",
                                 "门店咖啡师的一天", "双十二会员日玩法全解", "Holiday gift guide",
                                 "年货节开箱视频", "手冲入门十问", "双十二爆款清单", "Latte art tips",
                                 "冬季养生茶饮合集", "全网最低价囤货攻略", "冬季医美护肤避坑指南",
                                 "咖啡因与睡眠的关系"};

std::string insert_record(Connection& conn, const std::string& user_id, int salt, const RecordDef& d,
                          const std::optional<std::string>& account_id, std::int64_t now) {
  // Shifting by salt minutes keeps different salts apart: age 2 days with salt 3 gives now minus 2
  // days minus 3 minutes.
  const std::int64_t created = now - d.age_ms - salt * kMinuteMs;
  const std::string content_id = demo_content_id(salt, d.item);
  std::optional<std::string> post_id;
  std::optional<std::string> url;
  if (d.post_id) {
    // Salt 2, item 1 on gzh gives "224748392" + "8" + "_1"; salt 2, item 2 on zhihu gives
    // "p/68291345" + "14".
    post_id = std::string(d.post_id) + std::to_string(salt + 6 * (d.item % 3)) + (d.platform == std::string("gzh") ? "_1" : "");
    url = std::string(d.url);
    // gzh keeps the fixed url, while other platforms end their url with the post id.
    if (d.platform != std::string("gzh")) *url += *post_id;
  }
  // Scale 0 leaves metrics as an empty object.
  json metrics = json::object();
  if (d.metrics_scale > 0) {
    // With scale 12 and salt 2: impressions 830*12+34 = 9994, likes 492, replies 72, reposts 36,
    // read back six hours after creation.
    metrics = {{"impressions", 830 * d.metrics_scale + 17 * salt},
               {"likes", 41 * d.metrics_scale},
               {"replies", 6 * d.metrics_scale},
               {"reposts", 3 * d.metrics_scale},
               {"fetched_at", created + 6 * kHourMs}};
  }
  NewPublishRecord r;
  r.user_id = user_id;
  r.content_id = content_id;
  r.platform = d.platform;
  r.mode = d.mode;
  r.status = d.status;
  r.platform_post_id = post_id;
  r.publish_url = url;
  r.account_id = account_id;
  // Only records with a post id get a publish time, one hour after creation.
  if (post_id) r.publish_time = created + kHourMs;
  std::string id = insert_publish_record(conn, r, created);
  // The fields NewPublishRecord doesn't set are filled by this follow-up update on the returned
  // id; snapshot_version cycles 1 to 3 with item % 3.
  conn.run("UPDATE publish_records SET last_error = ?, metrics = ?, metrics_error = ?, snapshot_version = ?, "
           "snapshot_artifact_id = ? WHERE id = ?",
           opt(d.last_error), metrics.dump(), opt(d.metrics_error),
           d.snapshot ? std::optional<std::int64_t>(d.item % 3 + 1) : std::nullopt,
           d.snapshot ? std::optional<std::string>("snap_" + new_id().substr(0, 10)) : std::nullopt, id);
  return id;
}

void add_calendar_entry(Connection& conn, const std::string& user_id, const char* kind, const char* status,
                        std::int64_t at, const std::string& title, const std::optional<std::string>& platform,
                        const std::optional<std::string>& event_type, const std::optional<std::string>& content_id,
                        const std::optional<std::string>& record_id, std::int64_t created) {
  conn.run("INSERT INTO content_calendar(id, user_id, kind, status, scheduled_at, title, platform_code, event_type, "
           "content_id, record_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           new_id(), user_id, std::string(kind), std::string(status), at, title, platform, event_type, content_id,
           record_id, created);
}

// The records that come with a task: a second official account still uploading the
// first article, the scheduled publication, and the medical-beauty one waiting for
// its approval.
void seed_records_with_tasks(Connection& conn, const std::string& user_id, std::int64_t now, int salt) {
  // Builds a gzh publication for the item with the user's account_nth-th gzh account, paired with
  // a creation time age plus salt minutes back.
  auto queue = [&](int item, const char* fallback_title, int account_nth, std::int64_t age) {
    PlatformPublication p;
    p.user_id = user_id;
    p.content_id = demo_content_id(salt, item);
    p.title = title_of(conn, p.content_id, fallback_title);
    p.platform = "gzh";
    Account account = account_of(conn, user_id, "gzh", account_nth);
    // Without any active gzh account, the id is an empty string and the name is empty.
    p.account_id = account.id.value_or("");
    p.account_name = account.name;
    return std::make_pair(p, now - age - salt * kMinuteMs);
  };
  {
    // account_nth 1 asks for the second gzh account; with only one, account_of falls back to the
    // first.
    auto [p, at] = queue(1, kFallbackTitles[1], 1, 2 * kHourMs);
    // A long video upload: still running when anyone looks during the demo.
    p.stages = {{"连接平台", 5 * kMinuteMs}, {"上传素材", 3 * kDayMs}, {"提交发布", 5 * kMinuteMs}};
    queue_platform_publication(conn, p, at);
  }
  {
    auto [p, at] = queue(5, kFallbackTitles[5], 0, 3 * kHourMs);
    // Days ahead: once it goes out the item is published and can no longer be published
    // at once, which the browser tests do late in a long run on their fast clock.
    p.scheduled_at = now + 5 * kDayMs;
    queue_platform_publication(conn, p, at);
  }
  {
    auto [p, at] = queue(13, kFallbackTitles[13], 0, 2 * kHourMs);
    p.needs_approval = true;
    queue_platform_publication(conn, p, at);
  }
}

struct HolidayDef {
  int month, day;
  const char* title;
  const char* type;
  bool canceled;
};

// Fixed month and day events, placed at midnight Shanghai time in each month of the three-month
// window; the canceled flag stores status canceled.
const HolidayDef kHolidays[] = {
    {1, 1, "元旦", "节日", false},           {2, 14, "情人节", "节日", false},
    {3, 8, "妇女节", "节日", false},         {5, 1, "劳动节", "节日", false},
    {6, 18, "618 年中大促", "大促", false},  {9, 10, "教师节", "节日", false},
    {10, 1, "国庆节", "节日", false},        {11, 11, "双十一大促", "大促", false},
    {12, 12, "双十二大促", "大促", false},   {12, 25, "圣诞节", "节日", true},
};

struct SlotDef {
  int month_offset;  // from the current month in Asia/Shanghai
  int day;
  int hour, minute;
  int item;
  const char* platform;
  bool canceled;
};

// One day with seven schedules and one with three in the current month, a few in the
// months either side; past ones went out, later ones are planned.
const SlotDef kSlots[] = {
    {0, 8, 9, 0, 1, "gzh", false},      {0, 8, 10, 30, 2, "zhihu", false}, {0, 8, 12, 0, 3, "x_twitter", false},
    {0, 8, 14, 0, 14, "zhihu", true},   {0, 8, 16, 30, 6, "x_twitter", false}, {0, 8, 19, 0, 12, "gzh", false},
    {0, 8, 21, 0, 4, "zhihu", false},   {0, 22, 10, 0, 6, "x_twitter", false}, {0, 22, 15, 0, 8, "zhihu", false},
    {0, 22, 20, 0, 13, "gzh", false},   {-1, 10, 12, 0, 1, "gzh", false}, {-1, 18, 20, 0, 2, "zhihu", false},
    {-1, 25, 9, 30, 3, "x_twitter", true}, {1, 5, 10, 0, 7, "gzh", false}, {1, 15, 19, 30, 11, "zhihu", false},
};


void seed_calendar(Connection& conn, const std::string& user_id, std::int64_t now, int salt) {
  const ShanghaiTime today = shanghai_time_of(now);
  auto month_of = [&](int offset, int& y, int& m) {
    // Months are counted as year*12 + month-1 so offsets cross year ends: month 1 with offset -1
    // gives (year-1)*12 + 11, which is month 12 of the year before.
    int index = today.year * 12 + (today.month - 1) + offset;
    y = index / 12;
    m = index % 12 + 1;
  };
  for (const SlotDef& s : kSlots) {
    int y, m;
    month_of(s.month_offset, y, m);
    const std::int64_t at = shanghai_epoch_ms(y, m, s.day, s.hour, s.minute);
    const std::string content_id = demo_content_id(salt, s.item);
    // canceled wins; otherwise a slot at or before now counts as published and a later one as
    // planned.
    const char* status = s.canceled ? "canceled" : at <= now ? "published" : "planned";
    add_calendar_entry(conn, user_id, "publication", status, at, title_of(conn, content_id, kFallbackTitles[s.item]),
                       std::string(s.platform), std::nullopt, content_id, std::nullopt, now - 20 * kDayMs);
  }
  // Only holidays whose month is the previous, current or next month get an entry.
  for (int offset = -1; offset <= 1; ++offset) {
    int y, m;
    month_of(offset, y, m);
    for (const HolidayDef& h : kHolidays) {
      if (h.month != m) continue;
      add_calendar_entry(conn, user_id, "event", h.canceled ? "canceled" : "planned",
                         shanghai_epoch_ms(y, m, h.day, 0, 0), h.title, std::nullopt, std::string(h.type),
                         std::nullopt, std::nullopt, now - 30 * kDayMs);
    }
  }
}

}  // namespace

void seed_publishing_demo(Connection& conn, const std::string& user_id, std::int64_t now, int salt) {
  // Item 12 carries the same refusal text that its failed gzh record stores as last_error.
  conn.run("UPDATE content_items SET platform_refusal = ? WHERE id = ?", std::string(kRefusal),
           demo_content_id(salt, 12));
  for (const RecordDef& d : kRecords) {
    std::optional<std::string> account;
    // Only platform-mode records get an account, always the user's first active one for that
    // platform; local_executor and manual records stay without.
    if (std::string(d.mode) == "platform") account = account_of(conn, user_id, d.platform).id;
    std::string id = insert_record(conn, user_id, salt, d, account, now);
    // The canceled item 5 record gets a schedule three days back and a canceled calendar entry
    // linked to it through record_id.
    if (d.item == 5) {
      const std::int64_t was = now - 3 * kDayMs;
      conn.run("UPDATE publish_records SET scheduled_at = ? WHERE id = ?", was, id);
      add_calendar_entry(conn, user_id, "publication", "canceled", was,
                         title_of(conn, demo_content_id(salt, 5), kFallbackTitles[5]), std::string("gzh"),
                         std::nullopt, demo_content_id(salt, 5), id, now - 5 * kDayMs);
    }
  }
  seed_records_with_tasks(conn, user_id, now, salt);
  seed_calendar(conn, user_id, now, salt);
}

}  // namespace orvane
