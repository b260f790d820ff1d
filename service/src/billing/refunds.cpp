/*
 * Records refund applications. insert_refund_request first creates an approval form for a pending
 * application, assigned through refund_approver, then inserts the request carrying that form's id.
 * After that it links each drawn-on order. The caller's transaction covers all three writes.
 */
#include "billing/refunds.h"

#include "approvals/forms.h"
#include "billing/money.h"
#include "core/auth.h"
#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

namespace {

std::optional<std::string> first_active_holder(Connection& conn, const char* role_code,
                                               const std::string& applicant_id) {
  // Only active users holding the role, never the applicant, are considered. The earliest-created
  // one wins, with id breaking ties.
  auto st = conn.query(
      "SELECT u.id FROM users u JOIN user_roles ur ON ur.user_id = u.id JOIN roles r ON r.id = ur.role_id "
      "WHERE r.code = ? AND u.status = 'active' AND u.id <> ? ORDER BY u.created_at, u.id LIMIT 1",
      std::string(role_code), applicant_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace

std::optional<std::string> refund_approver(Connection& conn, const std::string& applicant_id) {
  // Finance holders take precedence; administrators are asked only when no finance holder
  // qualifies.
  if (auto finance = first_active_holder(conn, "finance", applicant_id)) return finance;
  return first_active_holder(conn, "admin", applicant_id);
}

std::string insert_refund_request(Connection& conn, const NewRefundRequest& r, std::int64_t at_ms) {
  const std::string id = new_id();
  std::optional<std::string> approval_id;
  // Only the exact status "pending" gets a form, so every other status stores a null approval_id.
  if (r.status == "pending") {
    NewApprovalForm form;
    form.action = kRefundApprovalAction;
    form.target_id = id;
    form.target_title = "退款申请 ¥" + format_amount(r.amount_micros) + " · " + r.order_no;
    form.requested_by = r.user_id;
    form.requested_by_name = user_display_name(conn, r.user_id);
    // May be empty when neither a finance holder nor an administrator qualifies; the form is still
    // created with no assignee.
    form.assignee_id = refund_approver(conn, r.user_id);
    form.approver_role = "finance";
    form.reason = r.reason;
    form.before = nullptr;
    // The form's after-state repeats the kind, order number and formatted amount for the approver.
    form.after = {{"kind", r.kind}, {"order_no", r.order_no}, {"amount", format_amount(r.amount_micros)}};
    form.rollback = nullptr;
    approval_id = insert_approval_form(conn, form, at_ms);
  }
  conn.run(
      "INSERT INTO refund_requests(id, user_id, kind, order_no, amount_micros, status, reason, idempotency_key, "
      "channel_refund_no, approval_id, requested_at, decided_at, completed_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      id, r.user_id, r.kind, r.order_no, r.amount_micros, r.status, r.reason, r.idempotency_key,
      r.channel_refund_no, approval_id, at_ms, r.decided_at, r.completed_at);
  // Inserts one link row per order, with that order's share of the refund in micros.
  for (const auto& [order_id, micros] : r.orders) {
    conn.run("INSERT INTO refund_request_orders(refund_id, order_id, amount_micros) VALUES (?, ?, ?)", id,
             order_id, micros);
  }
  return id;
}

}  // namespace orvane
