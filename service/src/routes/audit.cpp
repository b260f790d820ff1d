// /audit-logs: the append-only trail of allow and deny decisions, newest first.
#include "core/app.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/time_util.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/audit_demo.h"

namespace orvane {

namespace {

// Serves the audit log as a paged list, with optional filters for an exact action and for a
// decision. The filters are trimmed and checked, then bound as ?1 and ?2 in one WHERE clause that
// the count and the page query share, so the total follows the same filter as the rows. Rows come
// newest first with id as the tie-break. Timestamps are shown as ISO UTC, nullable columns become
// JSON null, and stored before/after snapshots are parsed back into JSON.
constexpr std::size_t kMaxActionChars = 64;

// A NULL column maps to JSON null. Otherwise the text is parsed with exceptions turned off by the
// false argument, so bad input yields a discarded value instead of throwing.
json stored_json(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  // A value that no longer parses is shown as the text it is rather than failing the page.
  json value = json::parse(*text, nullptr, false);
  return value.is_discarded() ? json(*text) : value;
}

// An absent optional gives JSON null and a present one gives a JSON string.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// A blank or whitespace-only filter counts as none. The optional stays empty and binds NULL, so
// the matching IS NULL branch lets every row through.
Reply list_audit_logs(RequestContext& ctx) {
  Paging paging = parse_paging(ctx);
  std::optional<std::string> action;
  if (auto a = ctx.query_value("action"); a && !trim(*a).empty()) {
    action = trim(*a);
    if (code_points(*action) > kMaxActionChars) throw ApiError(400, "动作码不能超过 64 个字符");
  }
  std::optional<std::string> decision;
  if (auto d = ctx.query_value("decision"); d && !trim(*d).empty()) {
    decision = trim(*d);
    if (*decision != "allowed" && *decision != "denied") throw ApiError(400, "判定只能是放行（allowed）或拒绝（denied）");
  }
  auto conn = ctx.app.db().acquire();
  const char* where = " FROM audit_log WHERE (?1 IS NULL OR action = ?1) AND (?2 IS NULL OR decision = ?2)";
  std::int64_t total = conn->scalar(std::string("SELECT COUNT(*)") + where, action, decision);
  // ?3 and ?4 bind page_size and the offset from parse_paging. Ordering by id after created_at
  // keeps the order stable when rows share a timestamp.
  auto st = conn->query(std::string("SELECT id, created_at, action, actor_name, actor_channel, ip_address, "
                                    "target_type, target_id, decision, error_code, outcome, request_id, device, "
                                    "before_json, after_json") +
                            where + " ORDER BY created_at DESC, id DESC LIMIT ?3 OFFSET ?4",
                        action, decision, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) {
    items.push_back(json{{"id", st.text(0)},
                         {"created_at", iso_utc(st.int64(1))},
                         {"action", st.text(2)},
                         {"actor_name", st.text(3)},
                         {"actor_channel", st.text(4)},
                         {"ip_address", opt(st.opt_text(5))},
                         {"target_type", st.text(6)},
                         {"target_id", st.text(7)},
                         {"decision", st.text(8)},
                         {"error_code", opt(st.opt_text(9))},
                         {"outcome", opt(st.opt_text(10))},
                         {"request_id", opt(st.opt_text(11))},
                         {"device", opt(st.opt_text(12))},
                         {"before", stored_json(st.opt_text(13))},
                         {"after", stored_json(st.opt_text(14))}});
  }
  return paged(std::move(items), total);
}

}  // namespace

void install_audit_routes(App& app) {
  Routes r = app.routes();
  // Only holders of audit:read may list the log, and the demo trail is seeded at start.
  r.get("/audit-logs", Guard::needs("audit:read"), list_audit_logs);
  app.on_start(seed_audit_demo);
}

}  // namespace orvane
