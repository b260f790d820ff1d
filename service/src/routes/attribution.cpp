// /attribution: the report over tracked events, one content's drill-down, the CSV
// exports and the identifiers (short links) with their lifecycle; /r/{code} follows a
// short link for anyone.
#include <algorithm>
#include <cctype>

#include "attribution/attribution.h"
#include "core/app.h"
#include "core/db.h"
#include "core/task_runner.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/attribution_demo.h"

namespace orvane {

namespace {

// Registers the attribution routes and checks their input before passing each request to the
// attribution module with the caller's user id and the app's current time. Report and drill-down
// reads turn a range into a day count. Exports start a task, and its CSV is read from
// attribution_exports once that task has succeeded. Identifiers are created, listed, exported as
// CSV and moved between statuses. The open /r/{code} route resolves a code and redirects with 302,
// or answers 404 as plain text.
constexpr std::size_t kMaxContentIdChars = 100;
constexpr std::size_t kMaxTitleChars = 200;
constexpr std::size_t kMaxUrlChars = 2000;

// Any range that parse_range rejects becomes a 400, so callers always receive a day count.
int range_of(const RequestContext& ctx) {
  auto days = parse_range(ctx.query_value("range"));
  if (!days) throw ApiError(400, "时间范围须为 1d、7d、30d 或 90d");
  return *days;
}

Reply report(RequestContext& ctx) {
  const int days = range_of(ctx);
  auto conn = ctx.app.db().acquire();
  return attribution_report(*conn, ctx.user().user_id, ctx.app.now_ms(), days);
}

// content_id is passed from the path unchecked; the lookup is scoped by the caller's user id,
// which goes along with it.
Reply content(RequestContext& ctx) {
  const int days = range_of(ctx);
  auto conn = ctx.app.db().acquire();
  return content_performance(*conn, ctx.user().user_id, ctx.param("content_id"), ctx.app.now_ms(), days);
}

// Only the contents dataset and 7, 30 or 90 days pass. range_days must be a JSON integer, so "30"
// or 30.5 get the same refusal as 14. After the check the value fits in an int for the cast.
Reply start_export(RequestContext& ctx) {
  json body = json_body(ctx);
  // A missing dataset reads as JSON null, which never equals "contents".
  if (body.value("dataset", json()) != "contents") throw ApiError(400, "导出数据集须为 contents");
  auto it = body.find("range_days");
  if (it == body.end() || !it->is_number_integer()) throw ApiError(400, "导出范围须为 7、30 或 90 天");
  const auto days = it->get<std::int64_t>();
  if (days != 7 && days != 30 && days != 90) throw ApiError(400, "导出范围须为 7、30 或 90 天");
  return start_contents_export(ctx.app, ctx.user().user_id, static_cast<int>(days));
}

// RFC 5987 keeps the name readable to any client, whatever it holds.
Reply csv_reply(std::string body, const std::string& file_name) {
  // The CSV is sent as a raw UTF-8 body, not through the JSON reply path.
  Reply r = Reply::raw_body(std::move(body), "text/csv; charset=utf-8");
  r.header("Content-Disposition", "attachment; filename=\"" + file_name + "\"; filename*=UTF-8''" + file_name);
  return r;
}

// A task that has not succeeded gives 409. The export row is matched on both the task id and the
// caller's user id, and a succeeded task with no stored row gives 404. The file name comes from
// the task result and defaults to attribution-contents.csv.
Reply download_export(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  Task task = ctx.app.tasks().get(me, ctx.param("task_id"));
  if (task.status != "succeeded") throw ApiError(409, "导出任务尚未完成，完成后再下载");
  auto conn = ctx.app.db().acquire();
  auto st = conn->query("SELECT body FROM attribution_exports WHERE task_id = ? AND user_id = ?", task.id, me);
  if (!st.step()) throw ApiError(404, "导出文件不存在");
  return csv_reply(st.text(0), task.result.value("file_name", "attribution-contents.csv"));
}

Reply codes(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  return list_codes(*conn, ctx.user().user_id);
}

bool is_web_address(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t host_at = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (host_at == 0 || url.size() <= host_at || url[host_at] == '/') return false;
  return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

// A missing or null field falls back to the first allowed value, so the order of the list sets the
// default, and allowed must not be empty. A non-string or unlisted value throws 400 with the given
// refusal.
std::string choice(const json& body, const char* field, const std::vector<std::string>& allowed, const char* refusal) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return allowed.front();
  if (!it->is_string() || std::find(allowed.begin(), allowed.end(), it->get<std::string>()) == allowed.end()) {
    throw ApiError(400, refusal);
  }
  return it->get<std::string>();
}

// Absent or null reads as empty, a non-string is refused, and strings are trimmed, so
// whitespace-only input also comes back empty.
std::string text_of(const json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) throw ApiError(400, std::string(field) + " 须为文本");
  return trim(it->get<std::string>());
}

// The content id and title limits count code points, while the URL limit counts bytes with size().
// An empty title leaves content_title unset instead of storing an empty string.
Reply create(RequestContext& ctx) {
  json body = json_body(ctx);
  NewCode c;
  c.content_id = text_of(body, "content_id");
  if (c.content_id.empty()) throw ApiError(400, "请填写内容 ID");
  if (code_points(c.content_id) > kMaxContentIdChars) throw ApiError(400, "内容 ID 不能超过 100 个字符");
  std::string title = text_of(body, "content_title");
  if (code_points(title) > kMaxTitleChars) throw ApiError(400, "内容标题不能超过 200 个字符");
  if (!title.empty()) c.content_title = title;
  c.platform = choice(body, "platform", code_platforms(), "不支持的平台");
  c.channel = choice(body, "channel", code_channels(), "不支持的渠道");
  c.target_url = text_of(body, "target_url");
  if (c.target_url.empty()) throw ApiError(400, "请填写目标地址");
  if (c.target_url.size() > kMaxUrlChars || !is_web_address(c.target_url)) {
    throw ApiError(400, "目标地址须为 http:// 或 https:// 开头的网址");
  }
  auto conn = ctx.app.db().acquire();
  return create_code(*conn, ctx.user().user_id, c, ctx.app.now_ms());
}

// Only the four listed values pass here; whether the move from the current status is allowed is
// left to change_code_status. Its work commits only if it returns without throwing, and the reply
// is JSON null.
Reply change(RequestContext& ctx) {
  json body = json_body(ctx);
  auto it = body.find("status");
  static const std::vector<std::string> kStatuses = {"pending", "active", "expired", "archived"};
  if (it == body.end() || !it->is_string() ||
      std::find(kStatuses.begin(), kStatuses.end(), it->get<std::string>()) == kStatuses.end()) {
    throw ApiError(400, "标识状态须为 pending、active、expired 或 archived");
  }
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  change_code_status(*conn, ctx.user().user_id, ctx.param("code"), it->get<std::string>(), ctx.app.now_ms());
  tx.commit();
  return json(nullptr);
}

// The first ten characters of the ISO UTC timestamp give the date used in the export file name.
std::string today_utc(const App& app) { return iso_utc(app.now_ms()).substr(0, 10); }

Reply export_codes(RequestContext& ctx) {
  // The short links name this service as the caller reached it.
  const std::string origin = "http://" + ctx.header("host").value_or("127.0.0.1");
  auto conn = ctx.app.db().acquire();
  return csv_reply(csv_file(code_rows(*conn, ctx.user().user_id, origin)), "unique-codes-" + today_utc(ctx.app) + ".csv");
}

// follow_short_link gets the current time, and an empty result gives a plain-text 404. A found
// target goes out as a 302 with no-store, so each visit comes back to the service instead of being
// served from a cache.
Reply short_link(RequestContext& ctx) {
  auto conn = ctx.app.db().acquire();
  auto target = follow_short_link(*conn, ctx.param("code"), ctx.app.now_ms());
  if (!target) {
    Reply r = Reply::raw_body("短链不存在或已失效", "text/plain; charset=utf-8");
    r.status = 404;
    return r;
  }
  Reply r = Reply::raw_body("", "text/plain; charset=utf-8");
  r.status = 302;
  r.header("Location", *target);
  r.header("Cache-Control", "no-store");
  return r;
}

}  // namespace

void install_attribution_routes(App& app) {
  Routes r = app.routes();
  // The role table has one code for the report and its identifiers, reading or writing.
  const Guard read = Guard::needs("attribution:read");
  // The writes (create, export, status change) sit behind this same read guard, and /r/{code} is
  // open.
  r.get("/attribution/report", read, report);
  r.get("/attribution/contents/{content_id}", read, content);
  r.post("/attribution/export", read, start_export);
  r.get("/attribution/export/{task_id}/download", read, download_export);
  r.get("/attribution/codes", read, codes);
  r.post("/attribution/codes", read, create);
  r.get("/attribution/codes/export", read, export_codes);
  r.patch("/attribution/codes/{code}", read, change);
  r.root("GET", "/r/{code}", Guard::open(), short_link);
  // Task outcome handling for exports is installed next to the routes, and the demo data is seeded
  // when the app starts.
  install_export_outcome(app);
  app.on_start(seed_attribution_demo);
}

}  // namespace orvane
