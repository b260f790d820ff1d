// /privacy: data export and account closure with a cooling-off period.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app.h"
#include "core/auth.h"
#include "core/crypto.h"
#include "core/sms.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"
#include "routes/profile.h"

namespace orvane {

namespace {

namespace fs = std::filesystem;

// Counted in UTF-8 characters, not bytes, by request_deletion.
constexpr std::size_t kMaxReasonChars = 500;

// Holds both in-progress ".part" files and finished exports, each named after its job id.
fs::path exports_dir(App& app) { return fs::path(app.config().data_dir) / "exports"; }

// Expects the kJobColumns order. file_name and error stay null until run_export sets them.
json export_job_json(const Statement& st) {
  // id, status, created_at, size_bytes, file_name, error
  return json{{"id", st.text(0)},
              {"status", st.text(1)},
              {"created_at", iso_utc(st.int64(2))},
              {"size_bytes", st.int64(3)},
              {"file_name", st.is_null(4) ? json(nullptr) : json(st.text(4))},
              {"error", st.is_null(5) ? json(nullptr) : json(st.text(5))}};
}

constexpr const char* kJobColumns = "id, status, created_at, size_bytes, file_name, error";

// Reports "pending" without reading the status, since both callers only pass a pending row or one
// just inserted as pending.
json deletion_json(const Statement& st) {
  // id, scheduled_at, created_at, reason
  return json{{"id", st.text(0)},
              {"status", "pending"},
              {"scheduled_at", iso_utc(st.int64(1))},
              {"created_at", iso_utc(st.int64(2))},
              {"reason", st.text(3)}};
}

// Collects everything the service keeps about one user into one JSON document.
json collect_user_data(App& app, Connection& conn, const std::string& user_id) {
  Principal p = load_principal(conn, user_id);
  json doc;
  doc["exported_at"] = iso_utc(app.now_ms());
  doc["profile"] = profile_json(conn, p);
  // Each section lists the user's rows oldest first. Only session titles and times are exported
  // from chat_sessions.
  json notes = json::array();
  auto n = conn.query(
      "SELECT id, title, body, category, link, read_at, created_at FROM notifications "
      "WHERE user_id = ? ORDER BY created_at",
      user_id);
  while (n.step()) {
    notes.push_back(json{{"id", n.text(0)},
                         {"title", n.text(1)},
                         {"body", n.text(2)},
                         {"category", n.text(3)},
                         {"link", n.is_null(4) ? json(nullptr) : json(n.text(4))},
                         {"read_at", n.is_null(5) ? json(nullptr) : json(iso_utc(n.int64(5)))},
                         {"created_at", iso_utc(n.int64(6))}});
  }
  doc["notifications"] = notes;
  json sessions = json::array();
  auto s = conn.query("SELECT id, title, created_at FROM chat_sessions WHERE user_id = ? ORDER BY created_at",
                      user_id);
  while (s.step()) {
    sessions.push_back(
        json{{"id", s.text(0)}, {"title", s.text(1)}, {"created_at", iso_utc(s.int64(2))}});
  }
  doc["chat_sessions"] = sessions;
  json subs = json::array();
  auto sub = conn.query(
      "SELECT plan_code, cycle, status, current_period_start, current_period_end FROM subscriptions "
      "WHERE user_id = ? ORDER BY current_period_start",
      user_id);
  while (sub.step()) {
    subs.push_back(json{{"plan_code", sub.text(0)},
                        {"cycle", sub.text(1)},
                        {"status", sub.text(2)},
                        {"current_period_start", iso_utc(sub.int64(3))},
                        {"current_period_end", iso_utc(sub.int64(4))}});
  }
  doc["subscriptions"] = subs;
  json deletions = json::array();
  // Requests in every status are included, not only pending ones.
  auto d = conn.query(
      "SELECT id, status, reason, created_at, scheduled_at FROM deletion_requests WHERE user_id = ? "
      "ORDER BY created_at",
      user_id);
  while (d.step()) {
    deletions.push_back(json{{"id", d.text(0)},
                             {"status", d.text(1)},
                             {"reason", d.text(2)},
                             {"created_at", iso_utc(d.int64(3))},
                             {"scheduled_at", iso_utc(d.int64(4))}});
  }
  doc["deletion_requests"] = deletions;
  return doc;
}

// Runs outside the request on the job queue. It writes a ".part" file and then renames it, so the
// final name is only ever seen complete.
void run_export(App& app, const std::string& job_id) {
  auto conn = app.db().acquire();
  std::string user_id;
  {
    auto st = conn->query("SELECT user_id FROM export_jobs WHERE id = ? AND status IN ('pending', 'running')",
                          job_id);
    if (!st.step()) return;  // gone with its user, or already done
    user_id = st.text(0);
  }
  // This happens outside the try, and resume_exports re-queues 'running' jobs as well as pending
  // ones, so a job cut short by a restart runs again.
  conn->run("UPDATE export_jobs SET status = 'running' WHERE id = ?", job_id);
  try {
    json doc = collect_user_data(app, *conn, user_id);
    // The replace handler swaps invalid UTF-8 in stored text for replacement characters instead of
    // throwing from dump.
    std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
    fs::create_directories(exports_dir(app));
    std::string stored = job_id + ".json";
    fs::path tmp = exports_dir(app) / (stored + ".part");
    {
      // The stream is closed at the end of this block, before the rename.
      std::ofstream out(tmp, std::ios::binary);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!out) throw std::runtime_error("writing export failed");
    }
    fs::rename(tmp, exports_dir(app) / stored);
    std::int64_t now = app.now_ms();
    // The stored name stays the job id, while the user-facing name carries a UTC stamp, such as
    // orvane-data-export-<stamp>.json.
    int updated = conn->run(
        "UPDATE export_jobs SET status = 'completed', completed_at = ?, size_bytes = ?, "
        "file_name = ?, stored_file = ?, error = NULL WHERE id = ?",
        now, static_cast<std::int64_t>(text.size()),
        "orvane-data-export-" + file_stamp_utc(now) + ".json", stored, job_id);
    // No updated row means the job row disappeared meanwhile, for example with its user, so the
    // finished file is removed. A removal error is ignored through ec.
    if (updated == 0) {
      std::error_code ec;
      fs::remove(exports_dir(app) / stored, ec);
    }
  } catch (const std::exception& e) {
    // The log keeps the real error, and the user only ever sees the generic message stored in
    // error.
    app.log().error("数据导出失败 " + job_id + ": " + e.what());
    conn->run("UPDATE export_jobs SET status = 'failed', error = ? WHERE id = ?",
              "导出失败，请稍后重新申请", job_id);
  }
}

// Newest first, capped at 50; id orders jobs created in the same millisecond.
Reply list_exports(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  auto st = conn->query(std::string("SELECT ") + kJobColumns +
                            " FROM export_jobs WHERE user_id = ? ORDER BY created_at DESC, id LIMIT 50",
                        me.user_id);
  json items = json::array();
  while (st.step()) items.push_back(export_job_json(st));
  return items;
}

Reply request_export(RequestContext& ctx) {
  const Principal& me = ctx.user();
  App& app = ctx.app;
  auto conn = app.db().acquire();
  std::string id = new_id();
  {
    Transaction tx(*conn);
    // The count and the insert share one transaction, so one user has at most one pending or
    // running export, and a second request gets 409.
    if (conn->scalar("SELECT COUNT(*) FROM export_jobs WHERE user_id = ? AND status IN ('pending', 'running')",
                     me.user_id) > 0) {
      throw ApiError(409, "已有导出任务正在进行，请等待完成后再申请");
    }
    conn->run("INSERT INTO export_jobs(id, user_id, status, created_at) VALUES (?, ?, 'pending', ?)", id,
              me.user_id, app.now_ms());
    tx.commit();
  }
  // Submitted only after the commit, so run_export finds the row. The lambda captures app by
  // reference and id by value.
  app.submit_job([&app, id] { run_export(app, id); });
  // The job may already have moved on, so the reply shows whatever status the row has when it is
  // read.
  auto st = conn->query(std::string("SELECT ") + kJobColumns + " FROM export_jobs WHERE id = ?", id);
  st.step();
  return export_job_json(st);
}

Reply download_export(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  // Filtering by user_id makes another user's job id answer 404, the same as an unknown one.
  auto st = conn->query(
      "SELECT status, stored_file, file_name FROM export_jobs WHERE id = ? AND user_id = ?",
      ctx.param("id"), me.user_id);
  if (!st.step()) throw ApiError(404, "导出记录不存在");
  std::string status = st.text(0);
  if (status == "expired") throw ApiError(410, "导出文件已过期，请重新申请导出");
  if (status != "completed" || st.is_null(1)) throw ApiError(409, "导出文件尚未生成");
  std::ifstream in(exports_dir(ctx.app) / st.text(1), std::ios::binary);
  // A completed row whose file is missing on disk gets the same 410 as an expired one.
  if (!in) throw ApiError(410, "导出文件已过期，请重新申请导出");
  std::ostringstream buf;
  // The whole file is read into memory for the reply.
  buf << in.rdbuf();
  Reply r = Reply::raw_body(buf.str(), "application/json; charset=utf-8");
  r.header("Content-Disposition", "attachment; filename=\"" + st.text(2) + "\"");
  r.header("Cache-Control", "no-store");
  return r;
}

Reply get_deletion(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  auto st = conn->query(
      "SELECT id, scheduled_at, created_at, reason FROM deletion_requests "
      "WHERE user_id = ? AND status = 'pending' ORDER BY created_at DESC LIMIT 1",
      me.user_id);
  // Answers JSON null when the caller has no pending request.
  if (!st.step()) return json(nullptr);
  return deletion_json(st);
}

Reply send_deletion_code(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  // The code goes to the caller's own phone under the "deletion" purpose, which verify_sms_code
  // checks later.
  send_sms_code(ctx.app, *conn, me.phone, "deletion");
  const auto& policy = ctx.app.config().sms;
  // Config values are in milliseconds and are reported in seconds, so 300000 ms becomes 300.
  return json{{"expires_in", policy.code_ttl_ms / 1000},
              {"resend_after", policy.resend_interval_ms / 1000}};
}

Reply request_deletion(RequestContext& ctx) {
  const Principal& me = ctx.user();
  App& app = ctx.app;
  json body = json_body(ctx);
  std::string code = trim(require_string(body, "code", "验证码"));
  if (!is_digits(code, 6)) throw ApiError(422, "请输入 6 位数字验证码");
  std::string reason = trim(optional_string(body, "reason", "注销原因").value_or(""));
  std::size_t chars = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). "注销" is 6 bytes but counts
  // as 2.
  for (unsigned char c : reason) chars += (c & 0xC0) != 0x80;
  if (chars > kMaxReasonChars) throw ApiError(422, "注销原因不能超过 500 个字");

  auto conn = app.db().acquire();
  // A duplicate is refused before the code is verified.
  if (conn->scalar("SELECT COUNT(*) FROM deletion_requests WHERE user_id = ? AND status = 'pending'",
                   me.user_id) > 0) {
    throw ApiError(409, "注销申请已提交，请勿重复提交");
  }
  verify_sms_code(app, *conn, me.phone, "deletion", code);
  std::string id = new_id();
  std::int64_t now = app.now_ms();
  {
    Transaction tx(*conn);
    // Checked again inside the transaction, since a parallel request could insert between the
    // first check and here.
    if (conn->scalar("SELECT COUNT(*) FROM deletion_requests WHERE user_id = ? AND status = 'pending'",
                     me.user_id) > 0) {
      throw ApiError(409, "注销申请已提交，请勿重复提交");
    }
    conn->run("INSERT INTO deletion_requests(id, user_id, reason, status, created_at, scheduled_at) "
              "VALUES (?, ?, ?, 'pending', ?, ?)",
              id, me.user_id, reason, now, now + app.config().deletion_cooling_off_ms);
    tx.commit();
  }
  app.log().info("收到注销申请 " + id);
  auto st = conn->query(
      "SELECT id, scheduled_at, created_at, reason FROM deletion_requests WHERE id = ?", id);
  st.step();
  return deletion_json(st);
}

Reply cancel_deletion(RequestContext& ctx) {
  const Principal& me = ctx.user();
  auto conn = ctx.app.db().acquire();
  // Only the caller's pending requests match. Zero rows covers an unknown id, another user's
  // request, and one already cancelled or carried out, all as 404.
  int changed = conn->run(
      "UPDATE deletion_requests SET status = 'cancelled', cancelled_at = ? "
      "WHERE id = ? AND user_id = ? AND status = 'pending'",
      ctx.app.now_ms(), ctx.param("id"), me.user_id);
  if (changed == 0) throw ApiError(404, "注销申请不存在或已撤销");
  ctx.app.log().info("注销申请已撤销 " + ctx.param("id"));
  return json(nullptr);
}

// Deletes accounts whose cooling-off period has ended, with everything they own.
void execute_due_deletions(App& app) {
  // Collects due requests first and then deletes each user in its own transaction, so one user's
  // deletion does not depend on another's.
  auto conn = app.db().acquire();
  std::vector<std::pair<std::string, std::string>> due;  // request id, user id
  {
    auto st = conn->query(
        "SELECT id, user_id FROM deletion_requests WHERE status = 'pending' AND scheduled_at <= ?",
        app.now_ms());
    while (st.step()) due.emplace_back(st.text(0), st.text(1));
  }
  for (const auto& [request_id, user_id] : due) {
    std::vector<fs::path> files;
    {
      Transaction tx(*conn);
      auto u = conn->query("SELECT phone, avatar_file FROM users WHERE id = ?", user_id);
      // If the user row is already gone, nothing is done for this request.
      if (!u.step()) continue;
      std::string phone = u.text(0);
      // An empty avatar name is skipped so that the path never points at the avatars directory
      // itself.
      if (auto a = u.opt_text(1); a && !a->empty()) {
        files.push_back(fs::path(app.files_dir()) / "avatars" / *a);
      }
      // File paths are gathered before the delete, because these rows vanish with the user.
      auto ex = conn->query("SELECT stored_file FROM export_jobs WHERE user_id = ? AND stored_file IS NOT NULL",
                            user_id);
      while (ex.step()) files.push_back(exports_dir(app) / ex.text(0));
      // SMS codes are keyed by phone rather than user, so they are deleted explicitly.
      conn->run("DELETE FROM sms_codes WHERE phone = ?", phone);
      conn->run("DELETE FROM users WHERE id = ?", user_id);  // cascades to everything owned
      tx.commit();
    }
    // Files are removed only after the commit, and errors are ignored so that one leftover file
    // does not stop the rest.
    for (const auto& f : files) {
      std::error_code ec;
      fs::remove(f, ec);
    }
    app.log().info("账号已按注销申请删除 " + user_id + "（申请 " + request_id + "）");
  }
}

void expire_exports(App& app) {
  auto conn = app.db().acquire();
  std::vector<std::pair<std::string, std::string>> old;
  {
    // The cutoff is now minus retention. For example, now 1,000,000,000 with retention 86,400,000
    // selects completed_at <= 913,600,000.
    auto st = conn->query(
        "SELECT id, stored_file FROM export_jobs WHERE status = 'completed' AND completed_at <= ?",
        app.now_ms() - app.config().export_retention_ms);
    while (st.step()) old.emplace_back(st.text(0), st.text(1));
  }
  for (const auto& [id, stored] : old) {
    // Once the row is expired, download_export answers 410 from its status even if the file
    // removal fails.
    conn->run("UPDATE export_jobs SET status = 'expired', stored_file = NULL WHERE id = ?", id);
    std::error_code ec;
    if (!stored.empty()) fs::remove(exports_dir(app) / stored, ec);
  }
}

// Gathers ids with a short-lived connection, released before the jobs are queued, and re-queues
// pending and running exports oldest first.
void resume_exports(App& app) {
  std::vector<std::string> ids;
  {
    auto conn = app.db().acquire();
    auto st = conn->query("SELECT id FROM export_jobs WHERE status IN ('pending', 'running') ORDER BY created_at");
    while (st.step()) ids.push_back(st.text(0));
  }
  for (const auto& id : ids) app.submit_job([&app, id] { run_export(app, id); });
}

}  // namespace

// Every route needs a logged-in user and works only on that user's own rows. Startup resumes
// unfinished exports, and maintenance runs due deletions and export expiry.
void install_privacy_routes(App& app) {
  Routes r = app.routes();
  r.get("/privacy/export", Guard::user(), list_exports);
  r.post("/privacy/export", Guard::user(), request_export);
  r.get("/privacy/export/{id}/download", Guard::user(), download_export);
  r.get("/privacy/deletion", Guard::user(), get_deletion);
  r.post("/privacy/sms-codes", Guard::user(), send_deletion_code);
  r.post("/privacy/deletion", Guard::user(), request_deletion);
  r.del("/privacy/deletion/{id}", Guard::user(), cancel_deletion);
  app.on_start(resume_exports);
  app.on_maintenance(execute_due_deletions);
  app.on_maintenance(expire_exports);
}

}  // namespace orvane
