// /content publishing: publish records, publications, metrics read-back, revocation,
// the content calendar, and the calls the local executor makes for its record.
#include <algorithm>
#include <cctype>

#include "approvals/forms.h"
#include "compliance/publish_policies.h"
#include "content/content_items.h"
#include "core/app.h"
#include "core/audit.h"
#include "core/auth.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/task_runner.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "publishing/publishing.h"
#include "routes/families.h"

namespace orvane {

namespace {

// These limits are compared against `code_points`, so they count characters, not bytes.
constexpr std::size_t kMaxUrlChars = 2048;
constexpr std::size_t kMaxPostIdChars = 128;
constexpr std::size_t kMaxTitleChars = 200;
constexpr std::size_t kMaxErrorChars = 500;

constexpr const char* kRecordNotFound = "发布记录不存在";
constexpr const char* kItemNotFound = "内容不存在";

// The lookup is scoped to the caller, so another user's record gives the same 404 as a missing
// one.
json record_or_404(Connection& conn, const std::string& user_id, const std::string& id) {
  auto record = publish_record_json(conn, user_id, id);
  if (!record) throw ApiError(404, kRecordNotFound);
  return *record;
}

// The optional text field `name`: absent and null give nothing, anything else but text is refused.
std::optional<std::string> optional_text(const json& body, const char* name, const char* refusal) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  // An empty string is still returned as a value; each caller decides whether blank text is
  // acceptable.
  if (!it->is_string()) throw ApiError(400, refusal);
  return it->get<std::string>();
}

bool starts_with_ci(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A public address of a post: trimmed, http(s) with a host, no spaces, at most 2048 characters.
std::string publish_url_of(const std::string& raw) {
  std::string url = trim(raw);
  if (url.empty()) throw ApiError(400, "请填写平台发布后的链接");
  if (code_points(url) > kMaxUrlChars) throw ApiError(400, "发布链接不能超过 2048 个字符");
  // `scheme` is the prefix length, or 0 when the prefix is neither scheme.
  std::size_t scheme = starts_with_ci(url, "https://") ? 8 : starts_with_ci(url, "http://") ? 7 : 0;
  bool spaced = std::any_of(url.begin(), url.end(), [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20;
  });
  if (scheme == 0 || url.size() == scheme || url[scheme] == '/' || spaced) {
    throw ApiError(400, "发布链接必须是以 http:// 或 https:// 开头的完整网址");
  }
  return url;
}

// A post id: trimmed; empty clears it.
std::optional<std::string> post_id_of(const std::optional<std::string>& raw) {
  // Absent, null and blank all yield no id. `set_post_id` then stores NULL, which clears a stored
  // id.
  if (!raw) return std::nullopt;
  std::string id = trim(*raw);
  if (id.empty()) return std::nullopt;
  if (code_points(id) > kMaxPostIdChars) throw ApiError(400, "作品 ID 不能超过 128 个字符");
  return id;
}

// The field is required: absent, null, non-text and unparsable values all raise the same refusal.
// The text is trimmed before it is parsed.
std::int64_t time_field(const json& body, const char* name, const char* refusal) {
  auto text = optional_text(body, name, refusal);
  auto at = text ? parse_iso_timestamp(trim(*text)) : std::nullopt;
  if (!at) throw ApiError(400, refusal);
  return *at;
}

// --- Records ---

Reply list_records(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  // The task runner advances first, so `sync_records_with_tasks` copies the latest task states
  // into the records before they are listed.
  ctx.app.tasks().advance();
  auto conn = ctx.app.db().acquire();
  sync_records_with_tasks(*conn, me);
  return list_publish_records(*conn, me);
}

json publish_manually(Connection& conn, const std::string& me, const PublishableItem& item, const json& body,
                      std::int64_t now) {
  auto raw = optional_text(body, "publish_url", "发布链接必须是文本");
  // A missing URL becomes "" and is refused by `publish_url_of`, so a manual publication always
  // carries a valid link.
  std::string url = publish_url_of(raw.value_or(""));
  NewPublishRecord r;
  r.user_id = me;
  r.content_id = item.id;
  r.platform = item.platform_code;
  // A manual record is published at once, with `publish_time` set to now and the content item
  // marked published. No task is created, which is why `task_id` is null.
  r.mode = "manual";
  r.status = "published";
  r.publish_url = url;
  r.publish_time = now;
  std::string id = insert_publish_record(conn, r, now);
  mark_content_published(conn, item.id, now);
  return json{{"mode", "manual"}, {"task_id", nullptr}, {"record", *publish_record_json(conn, me, id)}};
}

json publish_on_platform(Connection& conn, const std::string& me, const PublishableItem& item,
                         const json& body, std::int64_t now) {
  auto account_id = optional_text(body, "account_id", "发布账号必须是文本");
  if (!account_id || trim(*account_id).empty()) throw ApiError(400, "请选择发布账号");
  // The account is matched on both id and user, so another user's account answers 404 like a
  // missing one.
  auto st = conn.query(
      "SELECT platform_code, status, account_name, health FROM platform_accounts WHERE id = ? AND user_id = ?",
      trim(*account_id), me);
  if (!st.step()) throw ApiError(404, "发布账号不存在");
  const std::string account = st.text(2);
  if (st.text(0) != item.platform_code) {
    throw ApiError(400, "账号「" + account + "」不是" + platform_name(conn, item.platform_code) +
                            "账号，不能发布这篇内容");
  }
  if (st.text(1) != "active") throw ApiError(400, "账号「" + account + "」当前不可用，请先在「账号」重新授权");
  std::optional<std::int64_t> scheduled_at;
  // An absent or null `scheduled_at` leaves the publication unscheduled. This check is needed
  // because `time_field` itself refuses null.
  if (body.contains("scheduled_at") && !body["scheduled_at"].is_null()) {
    scheduled_at = time_field(body, "scheduled_at", "定时发布时间格式不正确");
  }
  PlatformPublication p;
  p.user_id = me;
  p.content_id = item.id;
  p.title = item.title;
  p.platform = item.platform_code;
  p.account_id = trim(*account_id);
  p.account_name = account;
  // The compliance rules and the publish policy matrix decide; a platform publication
  // goes out through the account, its risk read from the account's health.
  PublicationFacts facts;
  facts.platform_code = item.platform_code;
  auto type = conn.query("SELECT content_type FROM content_items WHERE id = ?", item.id);
  // When the content row is not found, `content_type` keeps its default value.
  if (type.step()) facts.content_type = type.text(0);
  facts.channel = "platform";
  facts.account_risk = account_risk_of_health(st.text(3));
  facts.industry_pack_code = item.industry_pack_code;
  const PublishDecision decision = decide_publication(conn, facts);
  p.needs_approval = decision.needs_approval;
  p.approval_reason = decision.reason;
  p.scheduled_at = scheduled_at;
  const auto [record_id, task_id] = queue_platform_publication(conn, p, now);
  return json{{"mode", "queued"}, {"task_id", task_id}, {"record", *publish_record_json(conn, me, record_id)}};
}

// The mode is checked before the database is touched. Loading, compliance, publishing and the
// audit entry all share one transaction, so a failing audit write also undoes the record.
Reply publish(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  json body = json_body(ctx);
  auto mode = optional_text(body, "mode", "发布方式只能是 manual 或 platform");
  if (!mode || (*mode != "manual" && *mode != "platform")) throw ApiError(400, "发布方式只能是 manual 或 platform");
  std::int64_t now = ctx.app.now_ms();
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  auto item = load_publishable_item(*conn, me, ctx.param("id"));
  if (!item) throw ApiError(404, kItemNotFound);
  // Only items in status "approved" may be published; the check runs before
  // `require_compliance_enabled`.
  if (item->status != "approved") throw ApiError(409, "只有已通过审核的内容可以发布");
  require_compliance_enabled(*conn);
  json result = *mode == "manual" ? publish_manually(*conn, me, *item, body, now)
                                  : publish_on_platform(*conn, me, *item, body, now);
  // The audit entry pairs the item's status before the change with the new record's status after
  // it.
  record_audit(*conn, ctx,
               AuditEntry{"content:publish", "content_item", item->id, true, std::nullopt,
                          result["record"]["status"].get<std::string>(), json{{"status", item->status}},
                          json{{"mode", result["mode"]}, {"record_id", result["record"]["id"]},
                               {"record_status", result["record"]["status"]}}});
  tx.commit();
  return result;
}

Reply set_post_id(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  json body = json_body(ctx);
  // The key must be present even to clear the id, which separates "clear" (null) from an omitted
  // field.
  if (!body.contains("platform_post_id")) throw ApiError(400, "请填写平台作品 ID（留空请传 null）");
  auto post_id = post_id_of(optional_text(body, "platform_post_id", "作品 ID 必须是文本"));
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json record = record_or_404(*conn, me, ctx.param("id"));
  // A platform's answer about a post says nothing about another one.
  conn->run("UPDATE publish_records SET metrics_error = CASE WHEN platform_post_id IS ?1 THEN metrics_error END, "
            "platform_post_id = ?1 WHERE id = ?2",
            post_id, record["id"].get<std::string>());
  // The receipt the local executor could not deliver: the post went out, so the record
  // is complete once its id is known.
  const std::string status = record["status"];
  // `record` is the snapshot taken before the update, so these checks see the status as it was. A
  // local-executor record that is running or failed is completed once an id arrives; clearing the
  // id does not complete it.
  if (post_id && record["publish_mode"] == "local_executor" && (status == "running" || status == "failed")) {
    complete_publication(*conn, record["id"], post_id, std::nullopt, ctx.app.now_ms());
  }
  tx.commit();
  // The record is read again after the commit so the response shows the stored id and any
  // completion.
  return record_or_404(*conn, me, ctx.param("id"));
}

// Both read-back and revocation need a published record with a text post id.
void require_live_post(const json& record, const char* refusal) {
  if (record["status"] != "published" || !record["platform_post_id"].is_string()) throw ApiError(409, refusal);
}

Reply read_back(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json record = record_or_404(*conn, me, ctx.param("id"));
  require_live_post(record, "只有已发布且登记了作品 ID 的记录可以回读数据");
  // The base time falls back to `created_at` when `publish_time` is NULL. A stored `metrics_error`
  // is returned as a 409 message instead of new metrics.
  auto st = conn->query("SELECT metrics, metrics_error, COALESCE(publish_time, created_at) FROM publish_records "
                        "WHERE id = ?",
                        record["id"].get<std::string>());
  st.step();
  if (auto error = st.opt_text(1)) throw ApiError(409, *error);
  // With exceptions disabled, unparsable stored metrics give nlohmann's discarded value rather
  // than throwing; `next_metrics` receives that value.
  json next = next_metrics(json::parse(st.text(0), nullptr, false), record["id"], st.int64(2), ctx.app.now_ms());
  conn->run("UPDATE publish_records SET metrics = ? WHERE id = ?", next.dump(), record["id"].get<std::string>());
  tx.commit();
  return record_or_404(*conn, me, ctx.param("id"));
}

// This only queues a "metrics" task and returns its JSON, without touching the database here. The
// plan's queue, dispatch and two stages add up to six `kSecondMs`.
Reply sync_metrics(RequestContext& ctx) {
  NewTask task;
  task.user_id = ctx.user().user_id;
  task.task_type = "metrics";
  task.business_key = "发布记录平台数据批量回读";
  task.payload = {{"scope", "publish_records"}};
  task.plan.queue_ms = kSecondMs;
  task.plan.dispatch_ms = kSecondMs;
  task.plan.stages = {{"拉取平台数据", 3 * kSecondMs}, {"写入回读结果", kSecondMs}};
  return ctx.app.tasks().create(task).to_json();
}

Reply revoke(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json record = record_or_404(*conn, me, ctx.param("id"));
  require_live_post(record, "只有已发布且登记了作品 ID 的记录可以撤回");
  // The record and its content item are marked revoked in one transaction.
  conn->run("UPDATE publish_records SET status = 'revoked' WHERE id = ?", record["id"].get<std::string>());
  mark_content_revoked(*conn, record["content_id"], ctx.app.now_ms());
  tx.commit();
  return record_or_404(*conn, me, ctx.param("id"));
}

// --- Calendar ---

json calendar_entry_from_row(const Statement& st) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return json{{"id", st.text(0)},
              {"kind", st.text(1)},
              {"status", st.text(2)},
              {"scheduled_at", iso_utc(st.int64(3))},
              {"title", opt(st.opt_text(4))},
              {"platform_code", opt(st.opt_text(5))},
              {"event_type", opt(st.opt_text(6))},
              {"content_id", opt(st.opt_text(7))},
              {"record_id", opt(st.opt_text(8))}};
}

constexpr const char* kCalendarColumns =
    "id, kind, status, scheduled_at, title, platform_code, event_type, content_id, record_id";

// The lookup is scoped to the caller; another user's entry reads as absent.
std::optional<json> calendar_entry(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kCalendarColumns + " FROM content_calendar WHERE id = ? AND user_id = ?",
                       id, user_id);
  if (!st.step()) return std::nullopt;
  return calendar_entry_from_row(st);
}

Reply list_calendar(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  // A missing `month` becomes "", which fails to parse and gives the 400. The range is half-open,
  // from the first bound inclusive to the second exclusive.
  auto range = shanghai_month_range(ctx.query_value("month").value_or(""));
  if (!range) throw ApiError(400, "月份格式应为 yyyy-MM，例如 2026-12");
  ctx.app.tasks().advance();
  auto conn = ctx.app.db().acquire();
  sync_records_with_tasks(*conn, me);
  // `created_at` and `id` break ties between entries with the same time, so the order is stable.
  auto st = conn->query(std::string("SELECT ") + kCalendarColumns +
                            " FROM content_calendar WHERE user_id = ? AND scheduled_at >= ? AND scheduled_at < ? "
                            "ORDER BY scheduled_at, created_at, id",
                        me, range->first, range->second);
  json out = json::array();
  while (st.step()) out.push_back(calendar_entry_from_row(st));
  return out;
}

Reply create_calendar_entry(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  json body = json_body(ctx);
  auto content_id = optional_text(body, "content_id", "请选择内容");
  // An empty `content_id` is refused, but the id is not trimmed before the lookup.
  if (!content_id || content_id->empty()) throw ApiError(400, "请选择内容");
  std::string title = trim(optional_text(body, "title", "排期标题必须是文本").value_or(""));
  if (title.empty()) throw ApiError(400, "请填写排期标题");
  if (code_points(title) > kMaxTitleChars) throw ApiError(400, "排期标题不能超过 200 个字符");
  auto platform = optional_text(body, "platform_code", "平台必须是文本");
  std::int64_t at = time_field(body, "scheduled_at", "排期时间格式不正确");
  auto conn = ctx.app.db().acquire();
  auto item = load_publishable_item(*conn, me, *content_id);
  if (!item) throw ApiError(404, kItemNotFound);
  // A platform that is absent or blank falls back to the item's own platform.
  std::string platform_code = platform && !trim(*platform).empty() ? trim(*platform) : item->platform_code;
  std::string id = new_id();
  // New entries are always a planned publication with no linked record. The single insert runs
  // without an explicit transaction.
  conn->run("INSERT INTO content_calendar(id, user_id, kind, status, scheduled_at, title, platform_code, content_id, "
            "created_at) VALUES (?, ?, 'publication', 'planned', ?, ?, ?, ?, ?)",
            id, me, at, title, platform_code, item->id, ctx.app.now_ms());
  return *calendar_entry(*conn, me, id);
}

Reply cancel_calendar_entry(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  auto entry = calendar_entry(*conn, me, ctx.param("id"));
  if (!entry) throw ApiError(404, "排期不存在");
  // Only planned entries can be canceled; the second cancel of the same entry therefore gets 409.
  if ((*entry)["status"] != "planned") throw ApiError(409, "只有待发布的排期可以取消");
  const std::string id = (*entry)["id"];
  conn->run("UPDATE content_calendar SET status = 'canceled' WHERE id = ?", id);
  // A linked record is canceled only while it is queued or running. A record in any other status,
  // or a link to a record the caller cannot see, is left as it is.
  if ((*entry)["record_id"].is_string()) {
    const std::string record_id = (*entry)["record_id"];
    auto record = publish_record_json(*conn, me, record_id);
    if (record && ((*record)["status"] == "queued" || (*record)["status"] == "running")) {
      cancel_record(*conn, record_id, "排期已取消", ctx.app.now_ms());
    }
  }
  tx.commit();
  return *calendar_entry(*conn, me, id);
}

// --- The local executor's calls ---

Reply executor_record(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  json record = record_or_404(*conn, me, ctx.param("id"));
  // `content` stays null when the record's item cannot be loaded for this user. The record itself
  // is still returned.
  json content = nullptr;
  if (auto item = load_publishable_item(*conn, me, record["content_id"])) {
    content = {{"id", item->id},
               {"title", item->title},
               {"body", item->body},
               {"platform_code", item->platform_code},
               {"cover", item->cover ? json(*item->cover) : json(nullptr)}};
  }
  return json{{"record", std::move(record)}, {"content", std::move(content)}};
}

Reply executor_start(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json record = record_or_404(*conn, me, ctx.param("id"));
  const std::string status = record["status"];
  // Any status other than the four refused here can start, for example "failed". Starting also
  // clears `last_error`, so a retry begins clean.
  if (record["publish_mode"] != "local_executor") throw ApiError(409, "该发布记录不是本机执行器发布，不能由执行器执行");
  if (status == "published") throw ApiError(409, "该发布记录已发布，无需重复发布");
  if (status == "running") throw ApiError(409, "该发布记录正在发布中，请等待本次发布结束");
  if (status == "revoked") throw ApiError(409, "该发布记录已撤回，不能再次发布");
  if (status == "canceled") throw ApiError(409, "该发布记录已取消，不能发布");
  conn->run("UPDATE publish_records SET status = 'running', last_error = NULL WHERE id = ?",
            record["id"].get<std::string>());
  tx.commit();
  return record_or_404(*conn, me, ctx.param("id"));
}

Reply executor_receipt(RequestContext& ctx) {
  const std::string& me = ctx.user().user_id;
  json body = json_body(ctx);
  // The body is fully validated before the database is opened. A published receipt may omit both
  // the post id and the URL, and a blank URL is ignored.
  auto status = optional_text(body, "status", "回执状态只能是 published 或 failed");
  if (!status || (*status != "published" && *status != "failed")) {
    throw ApiError(400, "回执状态只能是 published 或 failed");
  }
  std::optional<std::string> post_id;
  std::optional<std::string> url;
  std::string reason;
  if (*status == "published") {
    post_id = post_id_of(optional_text(body, "platform_post_id", "作品 ID 必须是文本"));
    auto raw_url = optional_text(body, "publish_url", "发布链接必须是文本");
    if (raw_url && !trim(*raw_url).empty()) url = publish_url_of(*raw_url);
  } else {
    reason = trim(optional_text(body, "last_error", "失败原因必须是文本").value_or(""));
    if (reason.empty()) throw ApiError(400, "请填写失败原因");
    if (code_points(reason) > kMaxErrorChars) throw ApiError(400, "失败原因不能超过 500 个字符");
  }
  auto conn = ctx.app.db().acquire();
  Transaction tx(*conn);
  json record = record_or_404(*conn, me, ctx.param("id"));
  // A receipt is accepted only while the record is running, so `executor_start` must come first; a
  // second receipt for the same run gets 409.
  if (record["status"] != "running") throw ApiError(409, "该发布记录不在发布中，不能提交回执");
  const std::string id = record["id"];
  if (*status == "published") {
    complete_publication(*conn, id, post_id, url, ctx.app.now_ms());
  } else {
    // A failure keeps the record and stores the reason; `executor_start` can then run it again.
    conn->run("UPDATE publish_records SET status = 'failed', last_error = ? WHERE id = ?", reason, id);
  }
  tx.commit();
  return record_or_404(*conn, me, id);
}

}  // namespace

void install_publishing_routes(App& app) {
  Routes r = app.routes();
  // The content page has no write permission of its own: whoever may see content may
  // publish it, and the local executor calls with its user's token.
  const Guard content = Guard::needs("content:read");
  // Every route here uses the same "content:read" guard. The publishing hooks are installed after
  // the routes.
  r.get("/content/publish-records", content, list_records);
  r.get("/content/publish-records/{id}", content, executor_record);
  r.patch("/content/publish-records/{id}", content, set_post_id);
  r.post("/content/publish-records/{id}/metrics", content, read_back);
  r.post("/content/publish-records/{id}/revoke", content, revoke);
  r.post("/content/publish-records/{id}/start", content, executor_start);
  r.post("/content/publish-records/{id}/receipt", content, executor_receipt);
  r.post("/content/publish-metrics/sync", content, sync_metrics);
  r.post("/content/items/{id}/publish", content, publish);
  r.get("/content/calendar", content, list_calendar);
  r.post("/content/calendar", content, create_calendar_entry);
  r.post("/content/calendar/{id}/cancel", content, cancel_calendar_entry);
  install_publishing_hooks(app);
}

}  // namespace orvane
