// /report-artifacts: the HTML reports the agent's report tool made, read by their owner
// with a bearer token, or opened in a browser (which has none) through a short-lived
// ticket in the address.
#include <cctype>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/html.h"
#include "core/time_util.h"
#include "routes/families.h"
#include "seed/reports_demo.h"

namespace orvane {

namespace {

constexpr std::int64_t kTicketTtlMs = 10 * kMinuteMs;
constexpr const char* kGoneMessage = "报告文件不存在或已被删除";

// A report is a document built from user data served on the service's own origin: the
// sandbox gives it an opaque origin and no scripts, so a hostile value in it can
// neither run nor reach the API with the page's cookies or storage.
Reply html_reply(int status, std::string html) {
  Reply r = Reply::raw_body(std::move(html), "text/html; charset=utf-8");
  r.status = status;
  r.header("Content-Security-Policy", "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:");
  r.header("X-Content-Type-Options", "nosniff");
  r.header("Referrer-Policy", "no-referrer");
  r.header("Cache-Control", "no-store");
  return r;
}

std::string base64url(const std::string& bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

// The owner's artifact, or 404 exactly as for one that never existed.
void require_own_artifact(Connection& conn, const std::string& user_id, const std::string& id) {
  if (conn.scalar("SELECT COUNT(*) FROM report_artifacts WHERE id = ? AND user_id = ?", id, user_id) == 0) {
    throw ApiError(404, kGoneMessage);
  }
}

std::string artifact_html(Connection& conn, const std::string& id) {
  auto st = conn.query("SELECT content FROM report_artifacts WHERE id = ?", id);
  st.step();
  return st.text(0);
}

// RFC 5987 form, so a Chinese file name survives the header.
std::string attachment_header(const std::string& file_name) {
  std::string encoded;
  for (unsigned char c : file_name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      static const char* kHex = "0123456789ABCDEF";
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "attachment; filename=\"report.html\"; filename*=UTF-8''" + encoded;
}

Reply artifact_content(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  require_own_artifact(*conn, me.user_id, id);
  Reply r = html_reply(200, artifact_html(*conn, id));
  if (ctx.query_value("inline").value_or("") != "true") {
    auto st = conn->query("SELECT file_name FROM report_artifacts WHERE id = ?", id);
    st.step();
    r.header("Content-Disposition", attachment_header(st.text(0)));
  }
  return r;
}

Reply open_ticket(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  require_own_artifact(*conn, me.user_id, id);
  const std::string ticket = base64url(random_bytes(32));
  const std::int64_t now = ctx.app.now_ms();
  conn->run("INSERT INTO report_open_tickets(ticket_hash, artifact_id, user_id, created_at, expires_at) "
            "VALUES (?, ?, ?, ?, ?)",
            sha256_hex(ticket), id, me.user_id, now, now + kTicketTtlMs);
  return json{{"url", "/report-artifacts/" + id + "/view?ticket=" + ticket},
              {"expires_at", iso_utc(now + kTicketTtlMs)}};
}

Reply refusal_page(const std::string& heading, const std::string& text) {
  return html_reply(403,
                    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
                        html_escape(heading) +
                        "</title><style>body{margin:0;min-height:100vh;display:flex;align-items:center;"
                        "justify-content:center;background:#f4f5f7;color:#1f2329;font:15px/1.6 \"Noto Sans CJK SC\","
                        "\"PingFang SC\",\"Microsoft YaHei\",sans-serif}main{max-width:420px;margin:16px;padding:28px;"
                        "background:#fff;border:1px solid #e3e5e8;border-radius:12px}h1{margin:0 0 8px;font-size:20px}"
                        "p{margin:0;color:#5c6370}</style></head><body><main><h1>" +
                        html_escape(heading) + "</h1><p>" + html_escape(text) + "</p></main></body></html>\n");
}

// Opened by a browser without a bearer token: the ticket alone decides.
Reply view_artifact(RequestContext& ctx) {
  const std::string& id = ctx.param("id");
  const std::string ticket = ctx.query_value("ticket").value_or("");
  auto conn = ctx.app.db().acquire();
  std::optional<std::int64_t> expires_at;
  if (!ticket.empty()) {
    auto st = conn->query(
        "SELECT t.expires_at FROM report_open_tickets t JOIN report_artifacts a ON a.id = t.artifact_id "
        "WHERE t.ticket_hash = ? AND t.artifact_id = ? AND a.user_id = t.user_id",
        sha256_hex(ticket), id);
    if (st.step()) expires_at = st.int64(0);
  }
  if (!expires_at) {
    return refusal_page("报告链接无效", "这个链接打不开这份报告。请回到 Orvane，在产物列表里重新点「在浏览器中打开」。");
  }
  if (*expires_at <= ctx.app.now_ms()) {
    return refusal_page("报告链接已过期", "打开报告的链接 10 分钟内有效。请回到 Orvane，在产物列表里重新点「在浏览器中打开」。");
  }
  return html_reply(200, artifact_html(*conn, id));
}

// Kept a day past expiry, so a late click still hears that its link expired.
void sweep_expired_tickets(App& app) {
  auto conn = app.db().acquire();
  conn->run("DELETE FROM report_open_tickets WHERE expires_at <= ?", app.now_ms() - kDayMs);
}

}  // namespace

void install_report_artifact_routes(App& app) {
  // Reports belong to the chat, which needs a signed-in user only.
  app.routes().get("/report-artifacts/{id}/content", Guard::user(), artifact_content);
  app.routes().post("/report-artifacts/{id}/open-ticket", Guard::user(), open_ticket);
  app.routes().get("/report-artifacts/{id}/view", Guard::open(), view_artifact);
  app.on_start(seed_reports_demo);
  app.on_maintenance(sweep_expired_tickets);
}

}  // namespace orvane
