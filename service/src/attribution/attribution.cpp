/*
 * Builds a user's attribution figures from raw tracking_events rows over a window of whole UTC
 * days. It also manages the identifier codes whose short links record clicks into that same table.
 * The report, the per-content drill-down and the CSV export all pick their events through
 * window_of. The report and the export also share content_rows, so their numbers agree for the
 * same window. Codes live in two tables, content_codes and attribution_codes; single-code lookups
 * union both and use the first row. Exports run as tasks: start_contents_export queues one, and
 * the outcome registered by install_export_outcome builds the CSV and stores it.
 */
#include "attribution/attribution.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <tuple>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/task_runner.h"
#include "core/time_util.h"

namespace orvane {

namespace {

// The five counted figures, in the order of the report's KPI cards.
enum Metric { kImpressions, kClicks, kLeads, kWechat, kConsultations, kMetricCount };
// Indexed by Metric, so kMetricNames[kLeads] is "leads". These strings are also the JSON keys
// figures_json writes.
constexpr const char* kMetricNames[kMetricCount] = {"impressions", "clicks", "leads", "wechat_added",
                                                   "consultations"};
using Figures = std::array<std::int64_t, kMetricCount>;

// Only the five counted event types map to a Metric. The report still counts any other type as an
// action, and content_rows skips it.
std::optional<Metric> metric_of(const std::string& event_type) {
  if (event_type == "content_impression") return kImpressions;
  if (event_type == "link_click") return kClicks;
  if (event_type == "lead_submitted") return kLeads;
  if (event_type == "wechat_added") return kWechat;
  if (event_type == "consultation_started") return kConsultations;
  return std::nullopt;
}

// Zero for an empty whole, so a row with no impressions or no clicks gets a rate of 0 instead of a
// division by zero. For example, 3 clicks of 40 impressions gives 0.075.
double ratio(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

json figures_json(const Figures& f) {
  json j = json::object();
  for (int m = 0; m < kMetricCount; ++m) j[kMetricNames[m]] = f[m];
  return j;
}

// The first ten characters of iso_utc's text. It labels trend days and the export file name.
std::string utc_date(std::int64_t epoch_ms) { return iso_utc(epoch_ms).substr(0, 10); }

struct Event {
  std::string type;
  std::optional<std::string> content_id;
  std::optional<std::string> code;
  std::string channel;
  std::int64_t quantity;
  std::int64_t occurred_at;
};

// Every event of the user in [start_ms, end_ms), in no set order. Because the end is exclusive, an
// event exactly at end_ms falls outside the window.
std::vector<Event> events_in(Connection& conn, const std::string& user_id, const Window& w) {
  std::vector<Event> out;
  auto st = conn.query(
      "SELECT event_type, content_id, code, channel, quantity, occurred_at FROM tracking_events "
      "WHERE user_id = ? AND occurred_at >= ? AND occurred_at < ?",
      user_id, w.start_ms, w.end_ms);
  while (st.step()) {
    out.push_back(Event{st.text(0), st.opt_text(1), st.opt_text(2), st.text(3), st.int64(4), st.int64(5)});
  }
  return out;
}

// Titles of all the user's content items by id. An event whose item is not found gets an empty
// title in its row.
std::map<std::string, std::string> titles_of(Connection& conn, const std::string& user_id) {
  std::map<std::string, std::string> out;
  auto st = conn.query("SELECT id, title FROM content_items WHERE user_id = ?", user_id);
  while (st.step()) out[st.text(0)] = st.text(1);
  return out;
}

struct ContentRow {
  std::string content_id;
  std::string title;
  std::string channel;
  Figures f{};
};

// The content rows of the window in the report's order: clicks, then leads, then the
// rest so equal rows keep one order between reads.
std::vector<ContentRow> content_rows(Connection& conn, const std::string& user_id, const std::vector<Event>& events) {
  // Keyed by (content_id, channel), so one item reached through two channels gives two rows. The
  // map's ascending key order is the order that ties keep after the stable sort.
  std::map<std::pair<std::string, std::string>, Figures> by_row;
  for (const auto& e : events) {
    auto m = metric_of(e.type);
    // Events of an uncounted type, or not linked to a content item, never make a row.
    if (!m || !e.content_id) continue;
    by_row[{*e.content_id, e.channel}][*m] += e.quantity;
  }
  auto titles = titles_of(conn, user_id);
  std::vector<ContentRow> rows;
  for (const auto& [key, f] : by_row) {
    auto t = titles.find(key.first);
    rows.push_back(ContentRow{key.first, t == titles.end() ? "" : t->second, key.second, f});
  }
  // Negating each count turns the ascending tuple compare into descending order. A row with 9
  // clicks comes before one with 5, and at equal clicks the row with more leads comes first.
  std::stable_sort(rows.begin(), rows.end(), [](const ContentRow& a, const ContentRow& b) {
    return std::make_tuple(-a.f[kClicks], -a.f[kLeads], -a.f[kImpressions]) <
           std::make_tuple(-b.f[kClicks], -b.f[kLeads], -b.f[kImpressions]);
  });
  return rows;
}

// Formats a ratio as a percentage with two decimals, e.g. 0.1234 becomes "12.34%".
std::string percent_text(double r) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", r * 100);
  return buf;
}

}  // namespace

Window window_of(std::int64_t now_ms, int days) {
  // Floors now_ms to the start of its UTC day. The double modulo keeps this a floor before the
  // epoch, where % is negative: now -1 gives -kDayMs. For days 7 and now at day 3 plus 5 hours,
  // start is day -3 and end is day 4, which is seven whole days ending with today.
  const std::int64_t today = now_ms - ((now_ms % kDayMs) + kDayMs) % kDayMs;
  return Window{days, today - static_cast<std::int64_t>(days - 1) * kDayMs, today + kDayMs};
}

std::optional<int> parse_range(const std::optional<std::string>& range) {
  if (!range) return 30;
  if (*range == "1d") return 1;
  if (*range == "7d") return 7;
  if (*range == "30d") return 30;
  if (*range == "90d") return 90;
  return std::nullopt;
}

// Every channel a code can carry (code_channels, and organic for content codes) is in this list.
// Landing-page and platform channels are also known, so they raise no anomaly.
bool is_known_channel(const std::string& channel) {
  static const char* const kKnown[] = {"landing_page", "wecom", "x_twitter", "zhihu",
                                       "organic",      "paid",  "offline",   "private"};
  return std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return channel == k; });
}

json attribution_report(Connection& conn, const std::string& user_id, std::int64_t now_ms, int days) {
  const Window w = window_of(now_ms, days);
  const auto events = events_in(conn, user_id, w);

  Figures total{};
  std::int64_t actions = 0, linked = 0;
  std::map<std::string, Figures> by_channel;
  // One Figures slot per day of the window; index 0 is the window's first day.
  std::vector<Figures> by_day(static_cast<std::size_t>(days));
  std::map<std::string, std::int64_t> unknown_channels;
  std::map<std::string, std::int64_t> clicks_by_code;
  for (const auto& e : events) {
    // Every event counts as an action, even one of a type outside the five metrics. Coverage is
    // therefore measured over all reported actions.
    actions += e.quantity;
    if (e.content_id) linked += e.quantity;
    if (!is_known_channel(e.channel)) unknown_channels[e.channel] += e.quantity;
    auto m = metric_of(e.type);
    if (!m) continue;
    total[*m] += e.quantity;
    by_channel[e.channel][*m] += e.quantity;
    // Events come only from the window, so the index lies in 0..days-1. An event 30 hours after
    // start_ms lands in slot 1.
    by_day[static_cast<std::size_t>((e.occurred_at - w.start_ms) / kDayMs)][*m] += e.quantity;
    // Clicks per code feed the check on expired and archived codes below.
    if (*m == kClicks && e.code) clicks_by_code[*e.code] += e.quantity;
  }

  json kpi = figures_json(total);
  // Null rather than 0 when nothing happened at all. For example, 7 linked actions of 10 gives
  // 0.7.
  kpi["coverage"] = actions == 0 ? json(nullptr) : json(ratio(linked, actions));

  json anomalies = json::array();
  // With 10 actions of which 7 are linked, the message reports the 3 that cannot be attributed.
  if (actions > linked) {
    anomalies.push_back(std::to_string(actions - linked) + " 次动作未关联到内容，无法归因");
  }
  for (const auto& [code, clicks] : clicks_by_code) {
    auto st = conn.query(
        "SELECT status FROM content_codes WHERE code = ? AND user_id = ? UNION ALL "
        "SELECT status FROM attribution_codes WHERE code = ? AND user_id = ?",
        code, user_id, code, user_id);
    // A code may sit in either table, and only the first row found is checked. A code found in
    // neither table is skipped.
    if (!st.step()) continue;
    const std::string status = st.text(0);
    // Only expired and archived codes are flagged; clicks on pending or active codes raise
    // nothing.
    if (status == "expired" || status == "archived") {
      anomalies.push_back("标识 " + code + " 已" + (status == "expired" ? "失效" : "归档") + "，区间内仍有 " +
                          std::to_string(clicks) + " 次点击");
    }
  }
  // Unknown channels are reported in map order, that is, sorted by channel code.
  for (const auto& [channel, n] : unknown_channels) {
    anomalies.push_back("未知渠道代码「" + channel + "」上报了 " + std::to_string(n) + " 次动作");
  }

  json contents = json::array();
  for (const auto& r : content_rows(conn, user_id, events)) {
    json row = figures_json(r.f);
    row["content_id"] = r.content_id;
    row["content_title"] = r.title;
    row["channel"] = r.channel;
    // Per-row rates are clicks over impressions and leads over clicks, each 0 when its base is 0.
    row["click_rate"] = ratio(r.f[kClicks], r.f[kImpressions]);
    row["lead_rate"] = ratio(r.f[kLeads], r.f[kClicks]);
    contents.push_back(std::move(row));
  }

  struct ChannelRow {
    std::string channel;
    Figures f;
  };
  std::vector<ChannelRow> channel_rows;
  for (const auto& [channel, f] : by_channel) {
    // Channels with only WeChat adds or consultations are left out of the channel table, though
    // they still count in the KPI totals.
    if (f[kImpressions] + f[kClicks] + f[kLeads] > 0) channel_rows.push_back({channel, f});
  }
  // Channels rank by leads, then clicks, then impressions, all descending. Ties keep the map's
  // channel-name order.
  std::stable_sort(channel_rows.begin(), channel_rows.end(), [](const ChannelRow& a, const ChannelRow& b) {
    return std::make_tuple(-a.f[kLeads], -a.f[kClicks], -a.f[kImpressions]) <
           std::make_tuple(-b.f[kLeads], -b.f[kClicks], -b.f[kImpressions]);
  });
  json channels = json::array();
  for (const auto& c : channel_rows) {
    // share is this channel's part of all leads in the window: 6 of 20 gives 0.3. Every channel
    // gets 0 when there were no leads.
    channels.push_back(json{{"channel", c.channel},
                            {"impressions", c.f[kImpressions]},
                            {"clicks", c.f[kClicks]},
                            {"leads", c.f[kLeads]},
                            {"share", ratio(c.f[kLeads], total[kLeads])}});
  }

  json trend = json::array();
  // One trend entry per day of the window, empty days included as zeros, so the series has exactly
  // days points.
  for (int d = 0; d < days; ++d) {
    const Figures& f = by_day[static_cast<std::size_t>(d)];
    trend.push_back(json{{"stat_date", utc_date(w.start_ms + d * kDayMs)},
                         {"impressions", f[kImpressions]},
                         {"clicks", f[kClicks]},
                         {"leads", f[kLeads]}});
  }

  return json{{"range_days", days}, {"kpi", kpi},         {"anomalies", anomalies},
              {"contents", contents}, {"channels", channels}, {"trend", trend}};
}

json content_performance(Connection& conn, const std::string& user_id, const std::string& content_id,
                         std::int64_t now_ms, int days) {
  const Window w = window_of(now_ms, days);
  Figures f{};
  bool any = false;
  {
    // This pass sums counts per type and also decides whether the item had any event at all. A row
    // of an uncounted type still sets any.
    auto st = conn.query(
        "SELECT event_type, SUM(quantity) FROM tracking_events WHERE user_id = ? AND content_id = ? "
        "AND occurred_at >= ? AND occurred_at < ? GROUP BY event_type",
        user_id, content_id, w.start_ms, w.end_ms);
    while (st.step()) {
      any = true;
      if (auto m = metric_of(st.text(0))) f[*m] += st.int64(1);
    }
  }
  // An item with no events in the window gives JSON null rather than zero figures.
  if (!any) return nullptr;
  json events = json::array();
  // The 50 newest events. The id breaks ties between events at the same millisecond, so the list
  // reads the same each time.
  auto st = conn.query(
      "SELECT id, event_type, code, source, occurred_at FROM tracking_events WHERE user_id = ? AND content_id = ? "
      "AND occurred_at >= ? AND occurred_at < ? ORDER BY occurred_at DESC, id DESC LIMIT 50",
      user_id, content_id, w.start_ms, w.end_ms);
  while (st.step()) {
    events.push_back(json{{"event_id", st.text(0)},
                          {"event_type", st.text(1)},
                          {"code", st.is_null(2) ? json(nullptr) : json(st.text(2))},
                          {"source", st.text(3)},
                          {"occurred_at", iso_utc(st.int64(4))}});
  }
  return json{{"kpi", figures_json(f)}, {"events", events}};
}

std::string csv_cell(const std::string& value) {
  std::string v = value;
  // Also a cell led by a tab or carriage return: some spreadsheet programs strip it
  // and then read the formula behind it.
  if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r')) {
    v.insert(v.begin(), '\'');
  }
  // Quoting happens after the prefix, so =a,b becomes '=a,b inside quotes. A quote inside the
  // value is doubled: a"b becomes "a""b".
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string quoted = "\"";
  for (char c : v) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csv_file(const std::vector<std::vector<std::string>>& rows) {
  // The output starts with the UTF-8 byte-order mark even when rows is empty.
  std::string out = "\xEF\xBB\xBF";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      out += csv_cell(row[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::vector<std::vector<std::string>> contents_rows(Connection& conn, const std::string& user_id,
                                                    std::int64_t now_ms, int days) {
  // Ten header cells: three identifying ones, the five counts in Metric order and the two rates.
  // This matches the row built below.
  std::vector<std::vector<std::string>> rows = {
      {"内容ID", "内容标题", "渠道", "曝光", "点击", "留资", "加微", "咨询", "点击率", "留资率"}};
  // Uses the report's window and row order, so the export matches the report's contents table.
  for (const auto& r : content_rows(conn, user_id, events_in(conn, user_id, window_of(now_ms, days)))) {
    std::vector<std::string> row = {r.content_id, r.title, r.channel};
    for (int m = 0; m < kMetricCount; ++m) row.push_back(std::to_string(r.f[m]));
    row.push_back(percent_text(ratio(r.f[kClicks], r.f[kImpressions])));
    row.push_back(percent_text(ratio(r.f[kLeads], r.f[kClicks])));
    rows.push_back(std::move(row));
  }
  return rows;
}

// --- Identifiers ---

const std::vector<std::string>& code_platforms() {
  static const std::vector<std::string> v = {"xiaohongshu", "douyin", "wechat_channels", "wechat_mp", "tiktok", "amazon"};
  return v;
}

const std::vector<std::string>& code_channels() {
  static const std::vector<std::string> v = {"organic", "paid", "private", "offline"};
  return v;
}

// Allowed moves are pending or expired to active, active to expired, and any non-archived status
// to archived. Staying in place is refused, so active to active becomes a 409 in
// change_code_status.
bool is_allowed_code_change(const std::string& from, const std::string& to) {
  if (from == "archived" || from == to) return false;
  if (to == "archived") return true;
  if (to == "active") return from == "pending" || from == "expired";
  if (to == "expired") return from == "active";
  return false;  // back to pending is the service's own business, never the page's
}

namespace {

// A content item's own code carries no channel: its audience arrives unpaid.
constexpr const char* kCodesQuery =
    "SELECT cc.code, cc.content_id, ci.title, ci.platform_code, 'organic', cc.status, cc.target_url, cc.created_at "
    "FROM content_codes cc LEFT JOIN content_items ci ON ci.id = cc.content_id WHERE cc.user_id = ? "
    "UNION ALL SELECT code, content_id, content_title, platform, channel, status, target_url, created_at "
    "FROM attribution_codes WHERE user_id = ? ORDER BY 8 DESC, 1";

// Reads a row with kCodesQuery's column order; create_code's read-back uses the same order. The
// title is null when a content code's item is missing from the LEFT JOIN.
json code_json(const Statement& st) {
  return json{{"code", st.text(0)},
              {"content_id", st.text(1)},
              {"content_title", st.is_null(2) ? json(nullptr) : json(st.text(2))},
              {"platform", st.text(3)},
              {"channel", st.text(4)},
              {"status", st.text(5)},
              {"target_url", st.text(6)},
              {"created_at", iso_utc(st.int64(7))}};
}

// Eight letters and digits without the ones people confuse (0/O, 1/l/I).
std::string random_code() {
  static const char kAlphabet[] = "23456789abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
  const std::string bytes = random_bytes(8);
  std::string code;
  // Each of the 8 random bytes picks one character by its remainder over the alphabet length. The
  // length excludes the terminating NUL.
  for (unsigned char b : bytes) code += kAlphabet[b % (sizeof kAlphabet - 1)];
  return code;
}

// The code is counted in both tables, because lookups and short links treat the two tables as one
// set of codes.
bool code_taken(Connection& conn, const std::string& code) {
  return conn.scalar("SELECT (SELECT COUNT(*) FROM content_codes WHERE code = ?) + "
                     "(SELECT COUNT(*) FROM attribution_codes WHERE code = ?)",
                     code, code) > 0;
}

}  // namespace

json list_codes(Connection& conn, const std::string& user_id) {
  json out = json::array();
  auto st = conn.query(kCodesQuery, user_id, user_id);
  while (st.step()) out.push_back(code_json(st));
  return out;
}

json create_code(Connection& conn, const std::string& user_id, const NewCode& c, std::int64_t now_ms) {
  std::string code = random_code();
  while (code_taken(conn, code)) code = random_code();
  conn.run("INSERT INTO attribution_codes(code, user_id, content_id, content_title, platform, channel, status, "
           "target_url, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?)",
           code, user_id, c.content_id, c.content_title, c.platform, c.channel, c.target_url, now_ms, now_ms);
  auto st = conn.query(
      "SELECT code, content_id, content_title, platform, channel, status, target_url, created_at "
      "FROM attribution_codes WHERE code = ?",
      code);
  // The row was just inserted, so the first step finds it, with status pending.
  st.step();
  return code_json(st);
}

void change_code_status(Connection& conn, const std::string& user_id, const std::string& code,
                        const std::string& status, std::int64_t now_ms) {
  // The second column names the table the code was found in. It is the only text joined into the
  // UPDATE below.
  auto st = conn.query(
      "SELECT status, 'content_codes' FROM content_codes WHERE code = ? AND user_id = ? UNION ALL "
      "SELECT status, 'attribution_codes' FROM attribution_codes WHERE code = ? AND user_id = ?",
      code, user_id, code, user_id);
  if (!st.step()) throw ApiError(404, "标识不存在");
  const std::string from = st.text(0);
  const std::string table = st.text(1);
  // An archived source gets its own message; every other refused change shares one.
  if (!is_allowed_code_change(from, status)) {
    throw ApiError(409, from == "archived" ? "标识已归档，不能再变更状态" : "当前状态下不能进行该变更");
  }
  // Filters by code alone, because ownership was already checked by the lookup above.
  conn.run("UPDATE " + table + " SET status = ?, updated_at = ? WHERE code = ?", status, now_ms, code);
}

std::vector<std::vector<std::string>> code_rows(Connection& conn, const std::string& user_id,
                                                const std::string& short_link_origin) {
  std::vector<std::vector<std::string>> rows = {
      {"标识", "短链", "内容ID", "内容标题", "平台", "渠道", "状态", "目标地址", "创建时间"}};
  auto st = conn.query(kCodesQuery, user_id, user_id);
  while (st.step()) {
    // The short link is the origin, then /r/, then the code. A missing content title becomes an
    // empty cell.
    rows.push_back({st.text(0), short_link_origin + "/r/" + st.text(0), st.text(1), st.opt_text(2).value_or(""),
                    st.text(3), st.text(4), st.text(5), st.text(6), iso_utc(st.int64(7))});
  }
  return rows;
}

std::optional<std::string> follow_short_link(Connection& conn, const std::string& code, std::int64_t now_ms) {
  // Only active codes resolve, and content codes always record the organic channel.
  auto st = conn.query(
      "SELECT user_id, content_id, 'organic', target_url FROM content_codes WHERE code = ? AND status = 'active' "
      "UNION ALL SELECT user_id, content_id, channel, target_url FROM attribution_codes "
      "WHERE code = ? AND status = 'active'",
      code, code);
  // An unknown or inactive code records nothing.
  if (!st.step()) return std::nullopt;
  // Each visit adds one link_click with quantity 1 for the code's owner, so it shows in that
  // user's report click counts.
  conn.run("INSERT INTO tracking_events(id, user_id, event_type, content_id, code, channel, source, quantity, "
           "occurred_at) VALUES (?, ?, 'link_click', ?, ?, ?, '短链', 1, ?)",
           new_id(), st.text(0), st.text(1), code, st.text(2), now_ms);
  return st.text(3);
}

// --- Exports ---

namespace {

constexpr const char* kExportType = "export";

TaskPlan export_plan() {
  TaskPlan plan;
  // Sets one second each for queueing, dispatch and the two stages.
  plan.queue_ms = kSecondMs;
  plan.dispatch_ms = kSecondMs;
  plan.stages = {{"汇总触点事件", kSecondMs}, {"生成 CSV", kSecondMs}};
  return plan;
}

}  // namespace

json start_contents_export(App& app, const std::string& user_id, int range_days) {
  NewTask t;
  t.user_id = user_id;
  t.task_type = kExportType;
  // The range is part of the business key, so exports of different ranges get different keys.
  t.business_key = "attribution:contents:" + std::to_string(range_days);
  t.payload = json{{"feature", "attribution"}, {"dataset", "contents"}, {"range_days", range_days}};
  t.plan = export_plan();
  return app.tasks().create(t).to_json();
}

void install_export_outcome(App& app) {
  const std::int64_t max_rows = app.config().attribution_export_max_rows;
  app.tasks().on_outcome(kExportType, [max_rows](Connection& conn, const Task& task,
                                                 std::int64_t at_ms) -> std::optional<TaskOutcome> {
    // Only attribution exports are handled here; for others it returns nothing.
    if (task.payload.value("feature", "") != "attribution") return std::nullopt;
    // A payload without range_days falls back to 30, the same default parse_range gives.
    const int days = task.payload.value("range_days", 30);
    // The window the user asked for: the day the task was submitted.
    auto rows = contents_rows(conn, task.user_id, task.created_at, days);
    // The header row is not counted.
    const auto data_rows = static_cast<std::int64_t>(rows.size()) - 1;
    if (data_rows > max_rows) {
      // An export over the limit fails with a message naming both counts, and no file is stored.
      return TaskOutcome::fail("导出行数 " + std::to_string(data_rows) + " 超过上限 " + std::to_string(max_rows) +
                                   "，请缩短时间范围后重试",
                               50);
    }
    // The date in the file name is the submission day, matching the window used above.
    const std::string file_name = "attribution-contents-" + utc_date(task.created_at) + ".csv";
    conn.run("INSERT OR REPLACE INTO attribution_exports(task_id, user_id, dataset, body, created_at) "
             "VALUES (?, ?, 'contents', ?, ?)",
             task.id, task.user_id, csv_file(rows), at_ms);
    return TaskOutcome::succeed(json{{"dataset", "contents"}, {"rows", data_rows}, {"file_name", file_name}});
  });
}

}  // namespace orvane
