/*
 * Renders two self-contained HTML reports from a user's last seven days: an operations week and
 * lead sources by tracking code. create_weekly_reports builds each page through weekly_report or
 * lead_source_report, both of which read publish records through week_publish_records and wrap
 * their body with page. keep_report then stores each page in report_artifacts. Every query and
 * insert runs on the one Connection passed in, and replies_report wraps the call in a transaction.
 * Times shown in the pages are Shanghai wall clock.
 */
#include "agent/reports.h"

#include <ctime>
#include <map>

#include "core/auth.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/html.h"
#include "core/time_util.h"

namespace orvane {

namespace {

constexpr std::int64_t kWeekMs = 7 * kDayMs;

// Users read times in Asia/Shanghai, which keeps UTC+8 all year.
std::string shanghai_time(std::int64_t ms, const char* format = "%Y-%m-%d %H:%M") {
  // Shifting by 8 hours before gmtime_r gives Shanghai wall time; for example, ms 0 renders as
  // 1970-01-01 08:00.
  std::time_t t = static_cast<std::time_t>(ms / 1000 + 8 * 3600);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  // The buffer is far larger than the 16 characters of the default format.
  return buf;
}

std::string label_of(const std::map<std::string, std::string>& labels, const std::string& code) {
  auto it = labels.find(code);
  // Unknown codes are shown as they stand rather than dropped.
  return it == labels.end() ? code : it->second;
}

const std::map<std::string, std::string> kPlatforms = {
    {"zhihu", "知乎"}, {"gzh", "公众号"}, {"wechat_mp", "公众号"}, {"x_twitter", "X"}, {"xiaohongshu", "小红书"}};
const std::map<std::string, std::string> kPublishStatus = {
    {"queued", "排队中"}, {"running", "发布中"}, {"published", "已发布"},
    {"failed", "失败"},   {"revoked", "已撤回"}, {"canceled", "已取消"}};
const std::map<std::string, std::string> kPublishModes = {
    {"platform", "平台直发"}, {"local_executor", "本机发布"}, {"manual", "手动登记"}};
const std::map<std::string, std::string> kTaskStatus = {
    {"queued", "排队中"},    {"dispatched", "已派发"}, {"running", "进行中"}, {"waiting_human", "待人工处理"},
    {"succeeded", "已完成"}, {"failed", "失败"},       {"canceled", "已取消"}, {"expired", "已过期"}};
const std::map<std::string, std::string> kTaskTypes = {
    {"generate", "选题生成"}, {"content", "内容生成"},  {"catch", "获客"},     {"export", "导出"},
    {"publish", "发布"},      {"metrics", "数据回读"},  {"skill_script", "技能脚本"}, {"media", "素材生成"},
    {"material", "素材采集"}, {"billing", "计费"}};

// Embedded in every page, so a stored report needs no external stylesheet.
constexpr const char* kStyle = R"CSS(
body{margin:0;background:#f5f6f8;color:#1f2329;font:14px/1.7 "Noto Sans CJK SC","PingFang SC","Microsoft YaHei",sans-serif}
main{max-width:960px;margin:0 auto;padding:32px 24px 48px}
header{border-bottom:2px solid #1f6feb;margin-bottom:24px;padding-bottom:12px}
h1{margin:0;font-size:24px}h2{margin:28px 0 12px;font-size:18px}
.meta{margin:4px 0 0;color:#5c6370;font-size:13px}
.kpis{display:grid;grid-template-columns:repeat(auto-fit,minmax(150px,1fr));gap:12px}
.kpi{background:#fff;border:1px solid #e3e5e8;border-radius:10px;padding:14px 16px}
.kpi b{display:block;font-size:22px}.kpi span{color:#5c6370;font-size:13px}
table{width:100%;border-collapse:collapse;background:#fff;border:1px solid #e3e5e8}
th,td{padding:8px 10px;border-bottom:1px solid #eceef1;text-align:left;vertical-align:top}
th{background:#f0f3f8;font-weight:600}td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}
.empty{color:#5c6370}footer{margin-top:32px;color:#8a919c;font-size:12px}
)CSS";

std::string page(const std::string& title, const std::string& subtitle, const std::string& body,
                 std::int64_t now_ms) {
  // Title and subtitle are escaped here, but body is inserted as is; callers build it from escaped
  // cells.
  return "<!doctype html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
         html_escape(title) + "</title><style>" + kStyle + "</style></head><body><main><header><h1>" +
         html_escape(title) + "</h1><p class=\"meta\">" + html_escape(subtitle) + "</p></header>" + body +
         "<footer>由 Orvane 主理人生成于 " + html_escape(shanghai_time(now_ms)) +
         "（北京时间）</footer></main></body></html>\n";
}

// 12,345: counts read at a glance.
std::string grouped(std::int64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t left = digits.size() - i;  // digits from here to the end
    // Puts a comma where the remaining digit count is a multiple of 3: 1234567 becomes 1,234,567.
    // The '-' check keeps -123 from becoming -,123.
    if (i > 0 && digits[i - 1] != '-' && left % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string cell(const std::string& text) { return "<td>" + html_escape(text) + "</td>"; }
std::string num_cell(std::int64_t n) { return "<td class=\"num\">" + grouped(n) + "</td>"; }

std::string table(const std::vector<std::string>& heads, const std::vector<bool>& numeric,
                  const std::string& rows, std::size_t row_count, const char* empty_text) {
  // empty_text goes in unescaped, so callers pass fixed literals only.
  if (row_count == 0) return std::string("<p class=\"empty\">") + empty_text + "</p>";
  std::string html = "<table><thead><tr>";
  for (std::size_t i = 0; i < heads.size(); ++i) {
    // A numeric list shorter than heads, such as the empty list for the task table, leaves the
    // extra columns left-aligned.
    html += (i < numeric.size() && numeric[i] ? "<th class=\"num\">" : "<th>") + html_escape(heads[i]) + "</th>";
  }
  return html + "</tr></thead><tbody>" + rows + "</tbody></table>";
}

std::string kpi(const std::string& label, std::int64_t value) {
  return "<div class=\"kpi\"><b>" + grouped(value) + "</b><span>" + html_escape(label) + "</span></div>";
}

struct PublishRow {
  std::string platform, mode, status, unique_code, short_link, url, last_error;
  std::int64_t created_at = 0;
  // Unset when the record has no publish time; it is rendered as "—".
  std::optional<std::int64_t> publish_time;
  // Stay 0 unless the stored metrics JSON provides them.
  std::int64_t impressions = 0, likes = 0, replies = 0, reposts = 0;
};

std::int64_t metric(const json& m, const char* key) {
  auto it = m.find(key);
  // A missing key or a non-integer value, including a float, counts as 0.
  return it != m.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::vector<PublishRow> week_publish_records(Connection& conn, const std::string& user_id, std::int64_t since,
                                             std::int64_t until) {
  // COALESCE turns NULL text into empty strings, which the renderers show as "—". The time window
  // includes both ends, and rows come newest first.
  auto st = conn.query(
      "SELECT platform, publish_mode, status, COALESCE(unique_code, ''), COALESCE(short_link, ''), "
      "COALESCE(publish_url, ''), COALESCE(last_error, ''), created_at, publish_time, metrics "
      "FROM publish_records WHERE user_id = ? AND created_at >= ? AND created_at <= ? ORDER BY created_at DESC, id",
      user_id, since, until);
  std::vector<PublishRow> rows;
  while (st.step()) {
    // Positional initialisation: column order must match the struct's field order, with
    // publish_time ninth after created_at.
    PublishRow r{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6),
                 st.int64(7), st.opt_int64(8)};
    // Parsing without exceptions yields a non-object on bad JSON, so a malformed metrics value
    // leaves all counts at 0 rather than failing the report.
    json m = json::parse(st.text(9), nullptr, false);
    if (m.is_object()) {
      r.impressions = metric(m, "impressions");
      r.likes = metric(m, "likes");
      r.replies = metric(m, "replies");
      r.reposts = metric(m, "reposts");
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// "运营小林 · 统计区间 2026-12-09 至 2026-12-16"
std::string whose_week(Connection& conn, const std::string& user_id, std::int64_t now) {
  // The same 7-day window the queries use, shown as Shanghai dates.
  return user_display_name(conn, user_id) + " · 统计区间 " + shanghai_time(now - kWeekMs, "%Y-%m-%d") + " 至 " +
         shanghai_time(now, "%Y-%m-%d");
}

std::string weekly_report(Connection& conn, const std::string& user_id, std::int64_t now) {
  const std::int64_t since = now - kWeekMs;
  const auto records = week_publish_records(conn, user_id, since, now);
  std::int64_t published = 0, failed = 0, impressions = 0;
  std::string rows;
  for (const auto& r : records) {
    if (r.status == "published") ++published;
    if (r.status == "failed") ++failed;
    impressions += r.impressions;
    // An error takes precedence over the link in the last column.
    const std::string note = !r.last_error.empty() ? r.last_error : r.url;
    rows += "<tr>" + cell(label_of(kPlatforms, r.platform)) + cell(r.unique_code.empty() ? "—" : r.unique_code) +
            cell(label_of(kPublishModes, r.mode)) +
            cell(label_of(kPublishStatus, r.status)) +
            cell(r.publish_time ? shanghai_time(*r.publish_time) : "—") + num_cell(r.impressions) +
            num_cell(r.likes + r.replies + r.reposts) + cell(note.empty() ? "—" : note) + "</tr>";
  }

  std::string task_rows;
  std::size_t task_count = 0;
  {
    // Only the 12 newest tasks are listed, and task_count counts only those listed rows.
    auto st = conn.query(
        "SELECT business_key, task_type, status, created_at FROM tasks WHERE user_id = ? AND created_at >= ? "
        "AND created_at <= ? ORDER BY created_at DESC, id LIMIT 12",
        user_id, since, now);
    while (st.step()) {
      ++task_count;
      task_rows += "<tr>" + cell(st.text(0)) + cell(label_of(kTaskTypes, st.text(1))) +
                   cell(label_of(kTaskStatus, st.text(2))) + cell(shanghai_time(st.int64(3))) + "</tr>";
    }
  }
  // Counts sessions that overlap the window: touched after its start and created before its end.
  const std::int64_t chats =
      conn.scalar("SELECT COUNT(*) FROM chat_sessions WHERE user_id = ? AND updated_at >= ? AND created_at <= ?",
                  user_id, since, now);
  const std::int64_t assets = conn.scalar(
      "SELECT COUNT(*) FROM media_assets WHERE user_id = ? AND in_library = 1 AND created_at >= ? AND created_at <= ?",
      user_id, since, now);

  // The first KPI counts every record in the window, whatever its status.
  std::string body = "<section><h2>一、本周概览</h2><div class=\"kpis\">" + kpi("发布记录", std::int64_t(records.size())) +
                     kpi("已发布", published) + kpi("发布失败", failed) + kpi("总曝光", impressions) +
                     kpi("活跃会话", chats) + kpi("新增素材", assets) + "</div></section>";
  body += "<section><h2>二、发布记录</h2>" +
          table({"平台", "来源标识", "发布方式", "状态", "发布时间", "曝光", "互动", "链接或原因"},
                {false, false, false, false, false, true, true, false}, rows, records.size(), "本周没有发布记录。") +
          "</section>";
  body += "<section><h2>三、后台任务</h2>" +
          table({"任务", "类型", "状态", "创建时间"}, {}, task_rows, task_count, "本周没有后台任务。") +
          "</section>";
  return page("本周内容运营周报", whose_week(conn, user_id, now), body, now);
}

std::string lead_source_report(Connection& conn, const std::string& user_id, std::int64_t now) {
  const std::int64_t since = now - kWeekMs;
  struct Totals {
    std::int64_t sources = 0, impressions = 0, interactions = 0;
  };
  // std::map orders the summary rows by label string.
  std::map<std::string, Totals> by_platform;
  std::string rows;
  std::size_t count = 0;
  for (const auto& r : week_publish_records(conn, user_id, since, now)) {
    // Only records with a tracking code can be told apart as a lead source.
    if (r.unique_code.empty()) continue;
    ++count;
    const std::int64_t interactions = r.likes + r.replies + r.reposts;
    // Keyed by display label, not platform code.
    Totals& t = by_platform[label_of(kPlatforms, r.platform)];
    ++t.sources;
    t.impressions += r.impressions;
    t.interactions += interactions;
    rows += "<tr>" + cell(r.unique_code) + cell(r.short_link.empty() ? "—" : r.short_link) +
            cell(label_of(kPlatforms, r.platform)) + cell(label_of(kPublishStatus, r.status)) +
            num_cell(r.impressions) + num_cell(interactions) + num_cell(r.replies) + "</tr>";
  }
  std::string total_rows;
  for (const auto& [platform, t] : by_platform) {
    total_rows += "<tr>" + cell(platform) + num_cell(t.sources) + num_cell(t.impressions) +
                  num_cell(t.interactions) + "</tr>";
  }
  std::string body = "<section><h2>一、按平台汇总</h2>" +
                     table({"平台", "来源数", "曝光", "互动"}, {false, true, true, true}, total_rows,
                           by_platform.size(), "本周没有带来源标识的发布。") +
                     "</section>";
  body += "<section><h2>二、来源明细</h2>" +
          table({"来源标识", "短链", "平台", "状态", "曝光", "互动", "评论咨询"},
                {false, false, false, false, true, true, true}, rows, count, "本周没有带来源标识的发布。") +
          "</section>";
  return page("线索来源明细", whose_week(conn, user_id, now) + " · 按发布记录的来源标识统计", body, now);
}

ReportArtifact keep_report(Connection& conn, const std::string& user_id, const std::optional<std::string>& session_id,
                           const std::string& file_name, const std::string& html, std::int64_t now) {
  // size_bytes is the byte length of the UTF-8 HTML, not its character count.
  ReportArtifact a{new_id(), file_name, static_cast<std::int64_t>(html.size()), now};
  conn.run("INSERT INTO report_artifacts(id, user_id, session_id, file_name, content, size_bytes, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           a.id, user_id, session_id, a.file_name, html, a.size_bytes, now);
  return a;
}

}  // namespace

// created_at goes out as ISO UTC, while the pages themselves show Shanghai time.
json report_artifact_json(const ReportArtifact& a) {
  return json{{"artifact_id", a.id},
              {"file_name", a.file_name},
              {"size_bytes", a.size_bytes},
              {"created_at", iso_utc(a.created_at)}};
}

std::vector<ReportArtifact> create_weekly_reports(Connection& conn, const std::string& user_id,
                                                  const std::optional<std::string>& session_id,
                                                  std::int64_t now_ms) {
  // Both reports use the same now_ms, so their windows and stored timestamps match. The weekly
  // report is always first in the result.
  return {keep_report(conn, user_id, session_id, "本周内容运营周报.html", weekly_report(conn, user_id, now_ms), now_ms),
          keep_report(conn, user_id, session_id, "线索来源明细.html", lead_source_report(conn, user_id, now_ms),
                      now_ms)};
}

}  // namespace orvane
