/*
 * Turns content items into publish records for third-party platforms and keeps each record in step
 * with the task, approval form and calendar entry tied to it. queue_platform_publication writes
 * the record, an optional calendar entry, an optional approval form and a publish task, then links
 * the task and form back onto the record. The hooks registered by install_publishing_hooks carry
 * it on from there. An approval decision cancels the record or resumes its waiting task, and the
 * publish task's end checks the form and the item before marking the record published with a
 * generated post id and URL. A metrics task refreshes the figures of published records, and
 * sync_records_with_tasks carries task cancellations and retries over to records and calendar
 * entries.
 */
#include "publishing/publishing.h"

#include <algorithm>
#include <cctype>

#include "approvals/forms.h"
#include "content/content_items.h"
#include "content/content_versions.h"
#include "core/app.h"
#include "core/auth.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"

namespace orvane {

namespace {

// Absent values become JSON null; present times are written as ISO UTC strings.
json opt_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json opt_time(const std::optional<std::int64_t>& v) { return v ? json(iso_utc(*v)) : json(nullptr); }

// The stored text is parsed without throwing, and anything that is not an object counts as empty,
// so the output always has the four counters (each null unless stored as a number) and has
// fetched_at only when it was stored as an integer.
json metrics_json(const std::string& stored) {
  json m = json::parse(stored, nullptr, false);
  if (!m.is_object()) m = json::object();
  json out = json::object();
  for (const char* key : {"impressions", "likes", "replies", "reposts"}) {
    out[key] = m.contains(key) && m[key].is_number() ? m[key] : json(nullptr);
  }
  if (m.contains("fetched_at") && m["fetched_at"].is_number_integer()) {
    out["fetched_at"] = iso_utc(m["fetched_at"].get<std::int64_t>());
  }
  return out;
}

// record_from_row reads these columns by position, so adding or reordering a column here needs the
// matching index change there.
constexpr const char* kRecordColumns =
    "id, content_id, platform, unique_code, short_link, platform_post_id, publish_url, publish_mode, "
    "snapshot_version, snapshot_artifact_id, status, last_error, metrics, publish_time, scheduled_at, created_at, "
    "task_id, account_id";

json record_from_row(const Statement& st) {
  auto snapshot_version = st.opt_int64(8);
  return json{{"id", st.text(0)},
              {"content_id", st.text(1)},
              {"platform", st.text(2)},
              {"unique_code", opt_text(st.opt_text(3))},
              {"short_link", opt_text(st.opt_text(4))},
              {"platform_post_id", opt_text(st.opt_text(5))},
              {"publish_url", opt_text(st.opt_text(6))},
              {"publish_mode", st.text(7)},
              {"snapshot_version", snapshot_version ? json(*snapshot_version) : json(nullptr)},
              {"snapshot_artifact_id", opt_text(st.opt_text(9))},
              {"status", st.text(10)},
              {"last_error", opt_text(st.opt_text(11))},
              {"metrics", metrics_json(st.text(12))},
              {"publish_time", opt_time(st.opt_int64(13))},
              {"scheduled_at", opt_time(st.opt_int64(14))},
              {"created_at", iso_utc(st.int64(15))},
              {"task_id", opt_text(st.opt_text(16))},
              {"account_id", opt_text(st.opt_text(17))}};
}

// A number drawn from the record id, so one record's figures differ from another's
// but stay the same from read to read.
int record_seed(const std::string& record_id) {
  // The first six hex digits of the id's SHA-256 are at most 0xFFFFFF, so stoul cannot overflow,
  // and the modulo leaves a seed from 0 to 99.
  return static_cast<int>(std::stoul(sha256_hex(record_id).substr(0, 6), nullptr, 16) % 100);
}

// An absent value or a non-integer one, including a floating-point count, reads as 0.
std::int64_t number_or_zero(const json& m, const char* key) {
  return m.contains(key) && m[key].is_number_integer() ? m[key].get<std::int64_t>() : 0;
}

// --- What decisions and task ends do to records ---

void set_calendar_of_record(Connection& conn, const std::string& record_id, const char* status) {
  // Only entries still planned move, so an entry already published or canceled keeps its state.
  conn.run("UPDATE content_calendar SET status = ? WHERE record_id = ? AND status = 'planned'", std::string(status),
           record_id);
}

void fail_record(Connection& conn, const std::string& record_id, const std::string& reason) {
  conn.run("UPDATE publish_records SET status = 'failed', last_error = ? WHERE id = ?", reason, record_id);
}

// Hook for content:publish forms; it handles only the first record linked to the form, and only
// while that record is still queued or running. A rejection cancels the record, putting the
// comment (or a placeholder) into the reason. An approval resumes the record's task with the
// publish stages, but only if that task is waiting for a human.
void apply_publish_decision(Connection& conn, const std::string& form_id, FormDecision decision,
                            const std::optional<std::string>& comment, std::int64_t at_ms) {
  auto st = conn.query("SELECT id, task_id, scheduled_at, status FROM publish_records WHERE approval_form_id = ?",
                       form_id);
  if (!st.step()) return;  // a form about something that is not a record of this service
  const std::string record_id = st.text(0);
  const auto task_id = st.opt_text(1);
  const auto scheduled_at = st.opt_int64(2);
  const std::string status = st.text(3);
  if (status != "queued" && status != "running") return;  // settled some other way meanwhile
  if (decision == FormDecision::Reject) {
    cancel_record(conn, record_id, "发布审批被驳回：" + comment.value_or("无"), at_ms);
    return;
  }
  if (!task_id) return;
  auto task = load_task(conn, *task_id);
  if (!task || task->status != "waiting_human") return;
  std::optional<std::int64_t> start;
  // A schedule time already past leaves start empty, so the task resumes at once instead of at
  // that time.
  if (scheduled_at && *scheduled_at > at_ms) start = scheduled_at;
  resume_task(conn, *task_id, at_ms, publish_stages(), start);
}

// Outcome hook for publish tasks. The record is matched by id and the task's user, so another
// user's record counts as missing. A record with no form has a null form status and goes straight
// to the item checks. A pending form keeps the task waiting, and any status other than approved
// fails both the record and the task.
std::optional<TaskOutcome> end_of_publish(Connection& conn, const Task& task, std::int64_t at_ms) {
  // Demo tasks of this type that stand for no record keep their scripted end.
  if (!task.payload.contains("record_id") || !task.payload["record_id"].is_string()) return std::nullopt;
  const std::string record_id = task.payload["record_id"].get<std::string>();
  auto st = conn.query(
      "SELECT r.content_id, r.platform, r.approval_form_id, COALESCE(a.account_name, ''), "
      "(SELECT status FROM approval_forms f WHERE f.id = r.approval_form_id) "
      "FROM publish_records r LEFT JOIN platform_accounts a ON a.id = r.account_id WHERE r.id = ? AND r.user_id = ?",
      record_id, task.user_id);
  if (!st.step()) return TaskOutcome::fail("发布记录不存在或已删除", 0);
  const std::string content_id = st.text(0);
  const std::string platform = st.text(1);
  const std::string account_name = st.text(3);
  const auto form_status = st.opt_text(4);
  if (form_status && *form_status == "pending") return TaskOutcome::wait_human("等待发布审批", 10);
  if (form_status && *form_status != "approved") {
    const std::string reason = "发布审批未通过，不能发布";
    fail_record(conn, record_id, reason);
    return TaskOutcome::fail(reason, 10);
  }
  // A missing item or one carrying a platform refusal also fails both the record and the task,
  // with the refusal text as the reason.
  auto item = load_publishable_item(conn, task.user_id, content_id);
  if (!item) {
    const std::string reason = "内容不存在或已删除";
    fail_record(conn, record_id, reason);
    return TaskOutcome::fail(reason, 20);
  }
  if (item->platform_refusal) {
    fail_record(conn, record_id, *item->platform_refusal);
    return TaskOutcome::fail(*item->platform_refusal, 90, "提交发布");
  }
  // An empty URL is passed on as null, so the COALESCE in complete_publication keeps any URL
  // already stored.
  auto [post_id, url] = platform_post_for(platform, account_name);
  complete_publication(conn, record_id, post_id, url.empty() ? std::nullopt : std::optional<std::string>(url),
                       at_ms);
  return TaskOutcome::succeed({{"record_id", record_id},
                               {"platform_post_id", post_id},
                               {"publish_url", url.empty() ? json(nullptr) : json(url)}});
}

// Every published record with a post id gets fresh figures; a post the platform no
// longer knows is counted as a failure and does not stop the others.
std::optional<TaskOutcome> end_of_metrics_sync(Connection& conn, const Task& task, std::int64_t at_ms) {
  // Only tasks whose payload scope is publish_records are handled here; any other metrics task
  // keeps its own end.
  if (task.payload.value("scope", "") != "publish_records") return std::nullopt;
  struct Row {
    std::string id, platform, metrics;
    std::optional<std::string> error;
    std::int64_t publish_time;
  };
  std::vector<Row> rows;
  {
    // Rows are collected and the statement closed before the updates below run on the same
    // connection; records with a null or empty post id are left out and not counted in total.
    auto st = conn.query(
        "SELECT id, platform, metrics, metrics_error, COALESCE(publish_time, created_at) FROM publish_records "
        "WHERE user_id = ? AND status = 'published' AND COALESCE(platform_post_id, '') <> '' "
        "ORDER BY created_at, id",
        task.user_id);
    while (st.step()) rows.push_back({st.text(0), st.text(1), st.text(2), st.opt_text(3), st.int64(4)});
  }
  json failures = json::array();
  for (const Row& r : rows) {
    // A stored metrics_error counts as a failure and leaves that record's figures untouched; the
    // record still counts in total, so succeeded is total minus failures.
    if (r.error) {
      failures.push_back({{"record_id", r.id}, {"platform", r.platform}, {"message", *r.error}});
      continue;
    }
    // Unparseable text yields a discarded JSON value, which next_metrics treats as an empty
    // object.
    json stored = json::parse(r.metrics, nullptr, false);
    conn.run("UPDATE publish_records SET metrics = ? WHERE id = ?",
             next_metrics(stored, r.id, r.publish_time, at_ms).dump(), r.id);
  }
  const auto total = static_cast<std::int64_t>(rows.size());
  const auto failed = static_cast<std::int64_t>(failures.size());
  return TaskOutcome::succeed(
      {{"total", total}, {"succeeded", total - failed}, {"failed", failed}, {"failures", std::move(failures)}});
}

}  // namespace

// Scoped by user_id, so another user's item reads as absent.
std::optional<PublishableItem> load_publishable_item(Connection& conn, const std::string& user_id,
                                                     const std::string& content_id) {
  auto st = conn.query(
      "SELECT id, title, body, platform_code, status, industry_pack_code, cover, platform_refusal "
      "FROM content_items WHERE id = ? AND user_id = ?",
      content_id, user_id);
  if (!st.step()) return std::nullopt;
  return PublishableItem{st.text(0),     st.text(1),     st.text(2),     st.text(3),
                         st.text(4),     st.opt_text(5), st.opt_text(6), st.opt_text(7)};
}

std::optional<json> publish_record_json(Connection& conn, const std::string& user_id, const std::string& id) {
  auto st = conn.query(std::string("SELECT ") + kRecordColumns + " FROM publish_records WHERE id = ? AND user_id = ?",
                       id, user_id);
  if (!st.step()) return std::nullopt;
  return record_from_row(st);
}

json list_publish_records(Connection& conn, const std::string& user_id) {
  auto st = conn.query(std::string("SELECT ") + kRecordColumns +
                           " FROM publish_records WHERE user_id = ? ORDER BY created_at DESC, id DESC",
                       user_id);
  json out = json::array();
  while (st.step()) out.push_back(record_from_row(st));
  return out;
}

// Order matters: first, records of retried tasks come back to running with their error cleared.
// Next, planned calendar entries of records whose tasks were canceled or expired are canceled, and
// only then those records themselves. The calendar step selects records still queued or running,
// so running it after the record step would match nothing. The first and third steps touch only
// platform-mode records.
void sync_records_with_tasks(Connection& conn, const std::string& user_id) {
  // A retried task takes its failed or canceled record along with it.
  conn.run("UPDATE publish_records SET status = 'running', last_error = NULL WHERE user_id = ? "
           "AND publish_mode = 'platform' AND status IN ('queued', 'failed', 'canceled') "
           "AND task_id IN (SELECT id FROM tasks WHERE status IN ('dispatched', 'running'))",
           user_id);
  conn.run("UPDATE content_calendar SET status = 'canceled' WHERE status = 'planned' AND record_id IN "
           "(SELECT r.id FROM publish_records r JOIN tasks t ON t.id = r.task_id WHERE r.user_id = ? "
           "AND r.status IN ('queued', 'running') AND t.status IN ('canceled', 'expired'))",
           user_id);
  // COALESCE keeps an existing error message and fills in the default only when none is set.
  conn.run("UPDATE publish_records SET status = 'canceled', last_error = COALESCE(last_error, '发布任务已取消') "
           "WHERE user_id = ? AND publish_mode = 'platform' AND status IN ('queued', 'running') "
           "AND task_id IN (SELECT id FROM tasks WHERE status IN ('canceled', 'expired'))",
           user_id);
}

// The short link comes from the item's content code, e.g. code AB12 gives /r/AB12; with no code
// both stay null. Metrics start as an empty object.
std::string insert_publish_record(Connection& conn, const NewPublishRecord& r, std::int64_t now_ms) {
  std::optional<std::string> code;
  {
    auto st = conn.query("SELECT code FROM content_codes WHERE content_id = ?", r.content_id);
    if (st.step()) code = st.text(0);
  }
  // The record names the version that went out: the item's current snapshot.
  std::optional<std::int64_t> snapshot_version;
  std::optional<std::string> snapshot_artifact_id;
  if (auto snapshot = current_snapshot_ref(conn, r.content_id)) {
    // A snapshot without a version is recorded as version 1, and one without an artifact id as an
    // empty string.
    snapshot_version = snapshot->value("version", std::int64_t{1});
    snapshot_artifact_id = snapshot->value("artifact_id", "");
  }
  std::string id = new_id();
  conn.run("INSERT INTO publish_records(id, user_id, content_id, platform, unique_code, short_link, "
           "platform_post_id, publish_url, publish_mode, status, metrics, publish_time, scheduled_at, created_at, "
           "account_id, snapshot_version, snapshot_artifact_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '{}', ?, ?, ?, "
           "?, ?, ?)",
           id, r.user_id, r.content_id, r.platform, code,
           code ? std::optional<std::string>("/r/" + *code) : std::nullopt, r.platform_post_id, r.publish_url,
           r.mode, r.status, r.publish_time, r.scheduled_at, now_ms, r.account_id, snapshot_version,
           snapshot_artifact_id);
  return id;
}

// Cancels the record and its planned calendar entry, then the linked task unless that task is
// already in a final state; an unknown record id updates nothing and cancels no task.
void cancel_record(Connection& conn, const std::string& record_id, const std::string& reason, std::int64_t at_ms) {
  std::optional<std::string> task_id;
  {
    auto st = conn.query("SELECT task_id FROM publish_records WHERE id = ?", record_id);
    if (st.step()) task_id = st.opt_text(0);
  }
  conn.run("UPDATE publish_records SET status = 'canceled', last_error = ? WHERE id = ?", reason, record_id);
  set_calendar_of_record(conn, record_id, "canceled");
  if (task_id) {
    auto task = load_task(conn, *task_id);
    if (task && !is_final_task_status(task->status)) cancel_task(conn, *task_id, at_ms);
  }
}

void complete_publication(Connection& conn, const std::string& record_id, const std::optional<std::string>& post_id,
                          const std::optional<std::string>& publish_url, std::int64_t at_ms) {
  // A null post id or URL keeps the stored one; publish_time becomes at_ms and any earlier error
  // is cleared before the item and calendar entry are marked published.
  conn.run("UPDATE publish_records SET status = 'published', platform_post_id = COALESCE(?, platform_post_id), "
           "publish_url = COALESCE(?, publish_url), publish_time = ?, last_error = NULL WHERE id = ?",
           post_id, publish_url, at_ms, record_id);
  auto st = conn.query("SELECT content_id FROM publish_records WHERE id = ?", record_id);
  if (st.step()) mark_content_published(conn, st.text(0), at_ms);
  set_calendar_of_record(conn, record_id, "published");
}

// Generates post ids and URLs from random digits or hex, chosen by platform code; an unknown
// platform gets its code, an underscore and ten digits, with an empty URL. For x_twitter the
// account name goes into the URL only when it is non-empty and all letters, digits or underscores:
// shop_01 gives x.com/shop_01/status/…, while a name with a space falls back to i/web.
std::pair<std::string, std::string> platform_post_for(const std::string& platform, const std::string& account_name) {
  if (platform == "gzh") {
    return {"2247484" + random_digits(3) + "_1", "https://mp.weixin.qq.com/s/" + random_hex(11)};
  }
  if (platform == "zhihu") {
    std::string post = "p/68" + random_digits(7);
    return {post, "https://zhuanlan.zhihu.com/" + post};
  }
  if (platform == "x_twitter") {
    std::string tweet = "18" + random_digits(17);
    bool handle = !account_name.empty() && std::all_of(account_name.begin(), account_name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    return {tweet, "https://x.com/" + (handle ? account_name : std::string("i/web")) + "/status/" + tweet};
  }
  return {platform + "_" + random_digits(10), ""};
}

// Figures grow from the record seed and elapsed hours. On the first fetch the hours since
// publication are clamped to 1–240: seed 42 and 5 hours give 400 + 294 + 5 × 37 = 879 impressions.
// Later fetches add 15 + seed%11, plus the hours since fetched_at (or publish time), clamped to
// 0–240, times 12 + seed%9, so impressions always rise.
json next_metrics(const json& stored, const std::string& record_id, std::int64_t publish_time, std::int64_t at_ms) {
  const json old = stored.is_object() ? stored : json::object();
  const int seed = record_seed(record_id);
  const std::int64_t before = number_or_zero(old, "impressions");
  std::int64_t impressions;
  if (before == 0) {
    std::int64_t hours = std::clamp<std::int64_t>((at_ms - publish_time) / kHourMs, 1, 240);
    impressions = 400 + seed * 7 + hours * (35 + seed % 20);
  } else {
    std::int64_t last = old.contains("fetched_at") && old["fetched_at"].is_number_integer()
                            ? old["fetched_at"].get<std::int64_t>()
                            : publish_time;
    std::int64_t hours = std::clamp<std::int64_t>((at_ms - last) / kHourMs, 0, 240);
    impressions = before + 15 + seed % 11 + hours * (12 + seed % 9);
  }
  // Each count is a per-mille share of impressions but never below the stored count; with seed 42,
  // likes are 47 per mille, so 879 × 47 / 1000 = 41 under integer division.
  auto share = [&](const char* key, std::int64_t per_mille) {
    return std::max(number_or_zero(old, key), impressions * per_mille / 1000);
  };
  return json{{"impressions", impressions},
              {"likes", share("likes", 30 + seed % 25)},
              {"replies", share("replies", 4 + seed % 5)},
              {"reposts", share("reposts", 2 + seed % 4)},
              {"fetched_at", at_ms}};
}

// Used for direct publications without caller-given stages, and when an approved form resumes the
// task.
std::vector<TaskStage> publish_stages() {
  return {{"连接平台", 2 * kSecondMs}, {"上传素材", 3 * kSecondMs}, {"提交发布", 2 * kSecondMs}};
}

// Falls back to the code itself when platform_options has no row for it.
std::string platform_name(Connection& conn, const std::string& code) {
  auto st = conn.query("SELECT name FROM platform_options WHERE code = ?", code);
  return st.step() ? st.text(0) : code;
}

// The record is written first so its id can go into the calendar entry and the task payload; the
// task and form ids are written back onto it at the end. Only scheduled publications get a
// calendar entry.
QueuedPublication queue_platform_publication(Connection& conn, const PlatformPublication& p, std::int64_t now_ms) {
  NewPublishRecord r;
  r.user_id = p.user_id;
  r.content_id = p.content_id;
  r.platform = p.platform;
  r.mode = "platform";
  r.status = "queued";
  r.account_id = p.account_id;
  r.scheduled_at = p.scheduled_at;
  const std::string record_id = insert_publish_record(conn, r, now_ms);
  if (p.scheduled_at) {
    conn.run("INSERT INTO content_calendar(id, user_id, kind, status, scheduled_at, title, platform_code, content_id, "
             "record_id, created_at) VALUES (?, ?, 'publication', 'planned', ?, ?, ?, ?, ?, ?)",
             new_id(), p.user_id, *p.scheduled_at, p.title, p.platform, p.content_id, record_id, now_ms);
  }

  std::optional<std::string> form_id;
  if (p.needs_approval) {
    NewApprovalForm form;
    form.action = "content:publish";
    form.target_id = p.content_id;
    form.target_title = p.title;
    form.requested_by = p.user_id;
    form.requested_by_name = user_display_name(conn, p.user_id);
    // The longest-standing active administrator decides publications.
    auto admin = conn.query("SELECT u.id FROM users u JOIN user_roles ur ON ur.user_id = u.id "
                            "JOIN roles r ON r.id = ur.role_id WHERE r.code = 'admin' AND u.status = 'active' "
                            "ORDER BY u.created_at, u.id LIMIT 1");
    // With no active administrator, the form is created with no assignee.
    if (admin.step()) form.assignee_id = admin.text(0);
    form.approver_role = "合规负责人";
    // An empty approval_reason falls back to the fixed default reason.
    form.reason = p.approval_reason.empty() ? "医美行业内容须经合规审批后才能发布到平台" : p.approval_reason;
    form.before = {{"status", "approved"}};
    form.after = {{"status", "published"},
                  {"platform", p.platform},
                  {"account", p.account_name},
                  {"publish_at", p.scheduled_at ? json(iso_utc(*p.scheduled_at)) : json("立即发布")}};
    form.rollback = {{"steps", {"撤回平台作品", "内容状态改回 approved", "短链失效"}}};
    form_id = insert_approval_form(conn, form, now_ms);
  }

  NewTask task;
  task.user_id = p.user_id;
  task.task_type = "publish";
  task.business_key = "内容「" + p.title + "」· " + platform_name(conn, p.platform);
  task.payload = {{"record_id", record_id}, {"content_id", p.content_id}, {"platform", p.platform},
                  {"account", p.account_name}};
  task.plan.queue_ms = kSecondMs;
  task.plan.dispatch_ms = kSecondMs;
  // With approval, the task runs only a short submit stage and then waits for a human; the
  // schedule time is not set on the task but applied when the form is approved.
  if (p.needs_approval) {
    // The publication itself runs once the form is approved (apply_publish_decision).
    task.plan.stages = {{"提交发布审批", kSecondMs}};
    task.plan.outcome = TaskOutcome::wait_human("等待发布审批", 10);
  } else {
    // Caller-given stages take the place of the default publish stages.
    task.plan.stages = p.stages.empty() ? publish_stages() : p.stages;
    task.scheduled_at = p.scheduled_at;
  }
  const std::string task_id = insert_task(conn, task, now_ms);
  conn.run("UPDATE publish_records SET task_id = ?, approval_form_id = ? WHERE id = ?", task_id, form_id, record_id);
  return {record_id, task_id};
}

// Until this runs, publish and metrics task ends and content:publish decisions never reach the
// handlers above.
void install_publishing_hooks(App& app) {
  app.tasks().on_outcome("publish", end_of_publish);
  app.tasks().on_outcome("metrics", end_of_metrics_sync);
  on_approval_decided("content:publish", apply_publish_decision);
}

}  // namespace orvane
