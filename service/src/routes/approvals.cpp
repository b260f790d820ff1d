// /approvals: approval forms waiting for the caller's decision, and the ones behind them.
#include <algorithm>

#include "approvals/confirmations.h"
#include "approvals/forms.h"
#include "core/app.h"
#include "core/audit.h"
#include "core/db.h"
#include "core/paging.h"
#include "core/validation.h"
#include "routes/families.h"
#include "seed/approvals_demo.h"

namespace orvane {

namespace {

// Applied after duplicates are removed, so 150 copies of one id pass as a single form.
constexpr std::size_t kMaxBatch = 100;
// Counted in code points, so 500 Chinese characters fit although they take 1500 bytes.
constexpr std::size_t kMaxCommentChars = 500;

// The optional comment: trimmed, and nothing when blank.
std::optional<std::string> comment_of(const json& body) {
  // Absent, null or blank all mean no comment; a value of any other non-string type is a 400.
  auto it = body.find("comment");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(400, "审批意见必须是文本");
  std::string c = trim(it->get<std::string>());
  if (c.empty()) return std::nullopt;
  if (code_points(c) > kMaxCommentChars) throw ApiError(400, "审批意见不能超过 500 个字符");
  return c;
}

// Only the exact strings "approve" and "reject" pass; a missing field, different letter case or a
// non-string gives 400.
FormDecision decision_of(const json& body) {
  auto it = body.find("decision");
  if (it != body.end() && it->is_string()) {
    if (*it == "approve") return FormDecision::Approve;
    if (*it == "reject") return FormDecision::Reject;
  }
  throw ApiError(400, "审批决定只能是通过（approve）或驳回（reject）");
}

// The deciding transaction lives with the form; the trail follows once the decision stands.
json audited_decision(RequestContext& ctx, Connection& conn, json form) {
  // Runs only once decide_approval_form has returned, so a refused decision, which throws, leaves
  // no trail; the entry records pending as the state before and the form's new status and comment
  // as the state after.
  record_audit(conn, ctx,
               AuditEntry{"approval:decide", "approval_form", form["id"], true, std::nullopt,
                          form["status"].get<std::string>(), json{{"status", "pending"}},
                          json{{"status", form["status"]}, {"comment", form["decision_comment"]}}});
  return form;
}

Reply list_approvals(RequestContext& ctx) {
  const Principal& me = ctx.user();
  // A missing or empty tab means pending; any value other than the two names is a 400.
  std::string tab = ctx.query_value("tab").value_or("pending");
  if (tab.empty()) tab = "pending";
  if (tab != "pending" && tab != "decided") throw ApiError(400, "tab 只能是 pending 或 decided");
  Paging paging = parse_paging(ctx);
  // Pending: what waits for me, newest first. Decided: what I handled, or what was
  // mine when someone else (the requester, withdrawing it) ended it; latest first.
  const char* where = tab == "pending"
                          ? " WHERE status = 'pending' AND assignee_id = ?1"
                          : " WHERE status <> 'pending' AND (decided_by = ?1 OR assignee_id = ?1)";
  // Decided forms sort by decision time, then creation time, then id, so ties still give a stable
  // page order.
  const char* order = tab == "pending" ? " ORDER BY created_at DESC, id DESC"
                                       : " ORDER BY decided_at DESC, created_at DESC, id DESC";
  auto conn = ctx.app.db().acquire();
  // ?1 appears twice in the decided clause, so one bound user id serves both the assignee and
  // decided_by tests; the count uses the same clause, so total matches the listed set.
  std::int64_t total = conn->scalar(std::string("SELECT COUNT(*) FROM approval_forms") + where, me.user_id);
  auto st = conn->query(std::string("SELECT id FROM approval_forms") + where + order + " LIMIT ?2 OFFSET ?3",
                        me.user_id, paging.page_size, paging.offset());
  json items = json::array();
  while (st.step()) {
    // A form that approval_form_json cannot produce is skipped, so a page may hold fewer items
    // than page_size while total still counts it.
    if (auto form = approval_form_json(*conn, st.text(0))) items.push_back(std::move(*form));
  }
  return paged(std::move(items), total);
}

Reply get_approval(RequestContext& ctx) {
  const Principal& me = ctx.user();
  const std::string& id = ctx.param("id");
  auto conn = ctx.app.db().acquire();
  auto form = approval_form_json(*conn, id);
  // A missing form and one the caller may not read give the same 404, so the answer does not show
  // whether the id exists.
  if (!form || !may_read_approval_form(*conn, id, me.user_id)) throw ApiError(404, "审批单不存在或无权查看");
  return *form;
}

Reply decide(RequestContext& ctx) {
  json body = json_body(ctx);
  FormDecision decision = decision_of(body);
  auto comment = comment_of(body);
  auto conn = ctx.app.db().acquire();
  return audited_decision(
      ctx, *conn, decide_approval_form(*conn, ctx.param("id"), ctx.user().user_id, decision, comment, ctx.app.now_ms()));
}

Reply transfer(RequestContext& ctx) {
  json body = json_body(ctx);
  auto phone = body.find("assignee_phone");
  // Absent or null assignee_phone becomes an empty string passed to transfer_approval_form; any
  // other non-string is refused here.
  if (phone != body.end() && !phone->is_null() && !phone->is_string()) {
    throw ApiError(400, "新受理人手机号必须是文本");
  }
  std::string assignee_phone = phone != body.end() && phone->is_string() ? trim(phone->get<std::string>()) : "";
  auto comment = comment_of(body);
  auto conn = ctx.app.db().acquire();
  return transfer_approval_form(*conn, ctx.param("id"), ctx.user().user_id, assignee_phone, comment,
                                ctx.app.now_ms());
}

Reply batch_decide(RequestContext& ctx) {
  json body = json_body(ctx);
  auto ids = body.find("approval_ids");
  // The id list is validated before the decision and comment, so a malformed list is the error
  // reported first.
  if (ids == body.end() || !ids->is_array() ||
      !std::all_of(ids->begin(), ids->end(), [](const json& v) { return v.is_string(); })) {
    throw ApiError(400, "approval_ids 必须是审批单编号的数组");
  }
  // The same form twice is one decision.
  std::vector<std::string> unique;
  for (const json& v : *ids) {
    std::string id = v.get<std::string>();
    // Keeps each id's first position, so results follow the order the caller sent.
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
  }
  if (unique.empty()) throw ApiError(400, "请选择要处理的审批单");
  if (unique.size() > kMaxBatch) throw ApiError(400, "一次最多处理 100 张审批单");
  FormDecision decision = decision_of(body);
  auto comment = comment_of(body);

  json succeeded = json::array();
  json failed = json::array();
  auto conn = ctx.app.db().acquire();
  for (const std::string& id : unique) {
    // Each form is decided and audited on its own: an ApiError lands in failed with its message
    // and the loop goes on, so one refused form does not stop the rest; the clock is read again
    // for every form.
    try {
      audited_decision(ctx, *conn,
                       decide_approval_form(*conn, id, ctx.user().user_id, decision, comment, ctx.app.now_ms()));
      succeeded.push_back(id);
    } catch (const ApiError& e) {
      failed.push_back(json{{"approval_id", id}, {"message", e.message}});
    }
  }
  return json{{"succeeded", std::move(succeeded)}, {"failed", std::move(failed)}};
}

}  // namespace

void install_approval_routes(App& app) {
  Routes r = app.routes();
  // Whoever may see approvals may decide the ones they hold; the holder check is the
  // form's own. A single form is read by whoever takes part in it, so the chat's card
  // also works for a requester without the approvals page.
  r.get("/approvals", Guard::needs("approval:read"), list_approvals);
  r.get("/approvals/{id}", Guard::user(), get_approval);
  r.post("/approvals/batch-decide", Guard::needs("approval:read"), batch_decide);
  r.post("/approvals/{id}/decide", Guard::needs("approval:read"), decide);
  r.post("/approvals/{id}/transfer", Guard::needs("approval:read"), transfer);
  // On each start, abandon_waiting_confirmations is called with the current time; this hook is
  // registered before the approvals demo seed.
  app.on_start([](App& a) {
    auto conn = a.db().acquire();
    abandon_waiting_confirmations(*conn, a.now_ms());
  });
  app.on_start(seed_approvals_demo);
}

}  // namespace orvane
