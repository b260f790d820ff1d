/*
 * Takes refund requests from an approval decision through to the money leaving the user's balance.
 * decide runs when a refund approval form is decided: rejection closes the request, approval
 * rechecks that the money is still refundable, then moves the request to processing with a channel
 * due time and its orders to refunding. complete later debits the recharge or subscription balance
 * and marks the orders refunded, or fails the request and restores the orders when the balance no
 * longer covers it. complete_due_refunds finishes requests whose due time has passed and
 * sync_refund finishes one on demand; every outcome notifies the user.
 */
#include <algorithm>

#include "approvals/forms.h"
#include "core/app.h"
#include "billing/money.h"
#include "billing/refunds.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"
#include "finance/finance.h"

namespace orvane {

namespace {

// One refund_requests row; kind is "subscription" or otherwise treated as a recharge refund.
struct Application {
  std::string id;
  std::string user_id;
  std::string kind;
  std::string order_no;
  std::int64_t amount_micros = 0;
  std::string status;
  std::optional<std::int64_t> decided_at;
};

std::optional<Application> load_application(Connection& conn, const std::string& id) {
  auto st = conn.query(
      "SELECT id, user_id, kind, order_no, amount_micros, status, decided_at FROM refund_requests WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return Application{st.text(0), st.text(1), st.text(2), st.text(3), st.int64(4), st.text(5), st.opt_int64(6)};
}

// Every notification here shares the billing_refund category and links to the account bill page.
void notify(Connection& conn, const std::string& user_id, const std::string& title, const std::string& body,
            std::int64_t at_ms) {
  conn.run("INSERT INTO notifications(id, user_id, title, body, category, link, created_at) "
           "VALUES (?, ?, ?, ?, 'billing_refund', '/account/bill', ?)",
           new_id(), user_id, title, body, at_ms);
}

std::string channel_refund_no(std::int64_t at_ms) {
  // "RF", the UTC file stamp with its ninth character removed, then six random digits.
  return "RF" + file_stamp_utc(at_ms).erase(8, 1) + random_digits(6);
}

// The subscription a subscription refund returns, with what its plan granted.
struct RefundedSubscription {
  std::string id;
  std::int64_t grant_micros = 0;
};

// The user's active, not yet ended subscription on the plan bought by the order named in the
// request; the latest-ending one wins. A grant amount that fails to parse counts as zero.
std::optional<RefundedSubscription> subscription_of(Connection& conn, const Application& a, std::int64_t now_ms) {
  auto st = conn.query(
      "SELECT s.id, p.grant_amount FROM subscriptions s JOIN subscription_plans p ON p.code = s.plan_code "
      "JOIN payment_orders o ON o.user_id = s.user_id AND o.plan_code = s.plan_code "
      "WHERE s.user_id = ? AND s.status = 'active' AND s.current_period_end > ? AND o.out_trade_no = ? "
      "ORDER BY s.current_period_end DESC LIMIT 1",
      a.user_id, now_ms, a.order_no);
  if (!st.step()) return std::nullopt;
  return RefundedSubscription{st.text(0), parse_amount_micros(st.text(1)).value_or(0)};
}

// Whether the money an application asks for is still there to give back: the unspent
// recharge balance must cover every open recharge refund (this one included) and each
// order it draws on must still hold its part; a subscription must still be active and
// untouched.
bool still_refundable(Connection& conn, const Application& a, std::int64_t now_ms) {
  if (a.kind == "subscription") {
    auto sub = subscription_of(conn, a, now_ms);
    if (!sub) return false;
    const std::int64_t balance =
        conn.scalar("SELECT subscription_micros FROM billing_accounts WHERE user_id = ?", a.user_id);
    return balance >= sub->grant_micros;
  }
  // Recharge refunds: the balance must cover the sum of all open recharge requests, which includes
  // this pending one. Example: balance 80 with open requests of 50 and 40 holds 90, so it fails.
  const std::int64_t balance = conn.scalar("SELECT recharge_micros FROM billing_accounts WHERE user_id = ?", a.user_id);
  const std::int64_t held = conn.scalar(
      "SELECT COALESCE(SUM(amount_micros), 0) FROM refund_requests WHERE user_id = ? AND kind = 'recharge' "
      "AND status IN ('pending', 'approved', 'processing')",
      a.user_id);
  if (balance < held) return false;
  // No order may be asked for more than it has left to refund.
  const std::int64_t overdrawn = conn.scalar(
      "SELECT COUNT(*) FROM refund_request_orders mine JOIN payment_orders o ON o.id = mine.order_id "
      "WHERE mine.refund_id = ? AND o.amount_micros - o.refunded_micros < (SELECT SUM(ro.amount_micros) "
      "  FROM refund_request_orders ro JOIN refund_requests r ON r.id = ro.refund_id "
      "  WHERE ro.order_id = o.id AND r.status IN ('pending', 'approved', 'processing'))",
      a.id);
  // A request linked to no order is never refundable.
  const std::int64_t links = conn.scalar("SELECT COUNT(*) FROM refund_request_orders WHERE refund_id = ?", a.id);
  return overdrawn == 0 && links > 0;
}

void decide(Connection& conn, const std::string& form_id, FormDecision decision,
            const std::optional<std::string>& comment, std::int64_t at_ms) {
  auto st = conn.query("SELECT target_id, decided_by FROM approval_forms WHERE id = ?", form_id);
  if (!st.step()) throw ApiError(404, "未找到该审批单");
  // A form may have been handed to someone who can read approvals but not move money.
  const bool may_decide = conn.scalar(
      "SELECT COUNT(*) FROM user_roles ur JOIN role_permissions rp ON rp.role_id = ur.role_id "
      "WHERE ur.user_id = ? AND rp.permission_code = 'finance:approve'",
      st.text(1)) > 0;
  if (!may_decide) throw ApiError(403, "审核退款需要 finance:approve 权限");
  auto a = load_application(conn, st.text(0));
  if (!a) throw ApiError(409, "该审批单对应的退款申请已不存在");
  // Only a pending request is decided; a second decision on the same form is refused.
  if (a->status != "pending") throw ApiError(409, "该退款申请已处理，无需重复审核");
  const std::string amount = "¥" + format_amount(a->amount_micros);
  if (decision == FormDecision::Reject) {
    // Nothing was moved while it waited; rejecting releases what it held.
    conn.run("UPDATE refund_requests SET status = 'rejected', decided_at = ? WHERE id = ?", at_ms, a->id);
    std::string body = "你的退款申请（" + amount + " · " + a->order_no + "）已被驳回";
    if (comment && !comment->empty()) body += "：" + *comment;
    notify(conn, a->user_id, "退款申请已驳回", body, at_ms);
    return;
  }
  // Approval rechecks balance and orders because they may have changed since the request was
  // filed; on failure nothing is written and the form must be rejected or handled by hand.
  if (!still_refundable(conn, *a, at_ms)) {
    throw ApiError(409, "可退金额已不足以覆盖该申请（余额已被使用或订单已退款），请驳回或转人工核对");
  }
  // Approval moves no money; the request keeps reserving balance through the held sum above while
  // processing, until complete runs at or after channel_due_at.
  conn.run("UPDATE refund_requests SET status = 'processing', decided_at = ?, channel_refund_no = ?, "
           "channel_due_at = ? WHERE id = ?",
           at_ms, channel_refund_no(at_ms), at_ms + kChannelRefundMs, a->id);
  conn.run("UPDATE payment_orders SET status = 'refunding' WHERE id IN "
           "(SELECT order_id FROM refund_request_orders WHERE refund_id = ?)",
           a->id);
  notify(conn, a->user_id, "退款申请已通过",
         "你的退款申请（" + amount + " · " + a->order_no + "）已通过审核，款项将原路退回", at_ms);
}

// The channel finished the refund: the money leaves the balance and the orders show it.
// A balance that no longer covers it (spent since the approval) fails the refund and
// puts the orders back as they were.
void complete(Connection& conn, const Application& a, std::int64_t at_ms) {
  const std::string amount = "¥" + format_amount(a.amount_micros);
  bool covered = false;
  // A subscription refund takes back the plan's grant rather than amount_micros, and cancels the
  // subscription by ending its period now.
  if (a.kind == "subscription") {
    auto sub = subscription_of(conn, a, at_ms);
    const std::int64_t balance =
        conn.scalar("SELECT subscription_micros FROM billing_accounts WHERE user_id = ?", a.user_id);
    if (sub && balance >= sub->grant_micros) {
      covered = true;
      conn.run("UPDATE billing_accounts SET subscription_micros = subscription_micros - ?, updated_at = ? "
               "WHERE user_id = ?",
               sub->grant_micros, at_ms, a.user_id);
      conn.run("UPDATE subscriptions SET status = 'canceled', refundable_amount = '0.00', current_period_end = ? "
               "WHERE id = ?",
               at_ms, sub->id);
    }
  } else {
    // The balance guard in WHERE keeps recharge_micros from going negative; the changed-row count
    // says whether the debit happened.
    covered = conn.run("UPDATE billing_accounts SET recharge_micros = recharge_micros - ?, updated_at = ? "
                       "WHERE user_id = ? AND recharge_micros >= ?",
                       a.amount_micros, at_ms, a.user_id, a.amount_micros) > 0;
  }
  if (!covered) {
    conn.run("UPDATE refund_requests SET status = 'failed', completed_at = ? WHERE id = ?", at_ms, a.id);
    // Only orders still refunding are restored: to partially_refunded when earlier refunds exist,
    // otherwise to paid.
    conn.run("UPDATE payment_orders SET status = CASE WHEN refunded_micros > 0 THEN 'partially_refunded' "
             "ELSE 'paid' END WHERE status = 'refunding' AND id IN "
             "(SELECT order_id FROM refund_request_orders WHERE refund_id = ?)",
             a.id);
    notify(conn, a.user_id, "退款失败",
           "你的退款申请（" + amount + " · " + a.order_no + "）退款失败，已转人工核对", at_ms);
    return;
  }
  conn.run("UPDATE refund_requests SET status = 'succeeded', completed_at = ? WHERE id = ?", at_ms, a.id);
  auto links = conn.query("SELECT order_id, amount_micros FROM refund_request_orders WHERE refund_id = ?", a.id);
  while (links.step()) {
    // SQL evaluates SET expressions on the old row, so both uses of refunded_micros see the prior
    // value. Example: amount 100, refunded 30, link 70 gives 100 and refunded; link 50 gives 80
    // and partially_refunded.
    conn.run("UPDATE payment_orders SET refunded_micros = MIN(amount_micros, refunded_micros + ?), "
             "status = CASE WHEN refunded_micros + ? >= amount_micros THEN 'refunded' ELSE 'partially_refunded' END "
             "WHERE id = ?",
             links.int64(1), links.int64(1), links.text(0));
  }
  notify(conn, a.user_id, "退款已到账",
         "你的退款申请（" + amount + " · " + a.order_no + "）已原路退回", at_ms);
}

}  // namespace

// Completes the request at now_ms whatever its channel_due_at.
void sync_refund(Connection& conn, const std::string& refund_id, std::int64_t now_ms) {
  auto a = load_application(conn, refund_id);
  if (!a) throw ApiError(404, "未找到该退款申请");
  if (a->status != "processing" && a->status != "approved") {
    throw ApiError(409, "该退款申请不在渠道处理中，无需同步");
  }
  complete(conn, *a, now_ms);
}

void complete_due_refunds(Connection& conn, std::int64_t now_ms) {
  std::vector<std::string> due;
  std::vector<std::int64_t> due_at;
  // Ids and due times are gathered before any completion so no update runs while this select is
  // still stepping; oldest due first.
  auto st = conn.query(
      "SELECT id, channel_due_at FROM refund_requests WHERE status IN ('approved', 'processing') "
      "AND channel_due_at <= ? ORDER BY channel_due_at, id",
      now_ms);
  while (st.step()) {
    due.push_back(st.text(0));
    due_at.push_back(st.int64(1));
  }
  for (std::size_t i = 0; i < due.size(); ++i) {
    // Each refund completes at its own due time, which becomes completed_at and the notification
    // time.
    if (auto a = load_application(conn, due[i])) complete(conn, *a, due_at[i]);
  }
}

void settle_due_refunds(App& app) {
  auto conn = app.db().acquire();
  // All due refunds commit together or not at all.
  Transaction tx(*conn);
  complete_due_refunds(*conn, app.now_ms());
  tx.commit();
}

void install_refund_decisions() { on_approval_decided(kRefundApprovalAction, decide); }

}  // namespace orvane
