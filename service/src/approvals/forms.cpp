/*
 * Keeps approval forms and their event trail in approval_forms and approval_form_events.
 * insert_approval_form creates a pending form. decide_approval_form and transfer_approval_form
 * each run in a transaction and first pass form_held_by, so only the current assignee can act, and
 * only on a pending form they may read. Each then updates the form, appends an event and returns
 * the form as approval_form_json renders it. An effect registered with on_approval_decided for the
 * form's action runs inside the decision's transaction. Reading is open to the requester, the
 * assignee, the decider and anyone with an event on the form.
 */
#include "approvals/forms.h"

#include <map>
#include <mutex>

#include "core/auth.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/time_util.h"

namespace orvane {

namespace {

constexpr const char* kNotFound = "审批单不存在或无权查看";

std::optional<std::string> json_text(const json& value) {
  // A null value becomes a NULL column rather than the text "null", and stored_json turns that
  // NULL back into null.
  if (value.is_null()) return std::nullopt;
  return value.dump();
}

json stored_json(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  json v = json::parse(*text, nullptr, false);
  // Stored text that no longer parses reads as null, so the rest of the form can still be
  // returned.
  return v.is_discarded() ? json(nullptr) : v;
}

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

struct FormState {
  std::string status;
  std::optional<std::string> assignee_id;
  std::optional<std::string> assignee_name;
  std::optional<std::string> decided_by_name;
};

// The form as the user may act on it: unknown and unreadable forms are refused alike,
// then a form no longer pending names who handled it, then only the holder goes on.
FormState form_held_by(Connection& conn, const std::string& form_id, const std::string& user_id) {
  auto st = conn.query(
      "SELECT status, assignee_id, assignee_name, decided_by_name FROM approval_forms WHERE id = ?", form_id);
  // A missing form and an unreadable one give the same 404, so the answer does not show whether
  // the form exists.
  if (!st.step() || !may_read_approval_form(conn, form_id, user_id)) throw ApiError(404, kNotFound);
  FormState s{st.text(0), st.opt_text(1), st.opt_text(2), st.opt_text(3)};
  if (s.status != "pending") {
    // When the decider's name is missing or empty, the message says "他人".
    const std::string who = s.decided_by_name && !s.decided_by_name->empty() ? *s.decided_by_name : "他人";
    throw ApiError(409, "该审批单已由" + who + "处理，无需重复审批");
  }
  // A form with no assignee never equals the user, so nobody can act on it here.
  if (s.assignee_id != user_id) throw ApiError(403, "只有当前受理人可以处理该审批单");
  return s;
}

void record_event(Connection& conn, const std::string& form_id, const std::string& actor_id, const std::string& kind,
                  const std::optional<std::string>& from, const std::optional<std::string>& to,
                  const std::optional<std::string>& comment, std::int64_t at_ms) {
  conn.run("INSERT INTO approval_form_events(approval_id, actor_id, actor_name, kind, from_assignee_id, "
           "to_assignee_id, comment, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           form_id, actor_id, user_display_name(conn, actor_id), kind, from, to, comment, at_ms);
}

// The mutex guards the effect registry. effect_of returns a copy, so the effect runs after the
// lock is released.
std::mutex effects_mutex;

std::map<std::string, ApprovalEffect>& effects() {
  // The map is a function-local static, built on first use.
  static std::map<std::string, ApprovalEffect> by_action;
  return by_action;
}

ApprovalEffect effect_of(const std::string& action) {
  std::lock_guard<std::mutex> lock(effects_mutex);
  auto it = effects().find(action);
  // An action with no registration yields an empty ApprovalEffect, which the decision skips.
  return it == effects().end() ? ApprovalEffect() : it->second;
}

}  // namespace

void on_approval_decided(const std::string& action, ApprovalEffect effect) {
  std::lock_guard<std::mutex> lock(effects_mutex);
  // Registering the same action again replaces the earlier effect.
  effects()[action] = std::move(effect);
}

std::string insert_approval_form(Connection& conn, const NewApprovalForm& f, std::int64_t at_ms) {
  std::string id = new_id();
  std::optional<std::string> assignee_name;
  // The assignee's name is copied at insert time, so a later rename does not change the form.
  if (f.assignee_id) assignee_name = user_display_name(conn, *f.assignee_id);
  conn.run("INSERT INTO approval_forms(id, action, target_id, target_title, status, requested_by, "
           "requested_by_name, assignee_id, assignee_name, approver_role, reason, before_json, after_json, "
           "rollback_json, created_at, updated_at) VALUES (?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           id, f.action, f.target_id, f.target_title, f.requested_by, f.requested_by_name, f.assignee_id,
           assignee_name, f.approver_role, f.reason, json_text(f.before), json_text(f.after),
           json_text(f.rollback), at_ms, at_ms);
  return id;
}

std::optional<json> approval_form_json(Connection& conn, const std::string& id) {
  auto st = conn.query(
      "SELECT id, action, target_id, target_title, status, requested_by_name, assignee_name, approver_role, "
      "reason, before_json, after_json, rollback_json, decided_by_name, decided_at, decision_comment, created_at "
      "FROM approval_forms WHERE id = ?",
      id);
  if (!st.step()) return std::nullopt;
  auto decided_at = st.opt_int64(13);
  return json{{"id", st.text(0)},
              {"action", st.text(1)},
              {"target_id", st.text(2)},
              {"target_title", opt(st.opt_text(3))},
              {"status", st.text(4)},
              {"requested_by_name", st.text(5)},
              {"assignee_name", opt(st.opt_text(6))},
              {"approver_role", opt(st.opt_text(7))},
              {"reason", opt(st.opt_text(8))},
              {"before", stored_json(st.opt_text(9))},
              {"after", stored_json(st.opt_text(10))},
              {"rollback", stored_json(st.opt_text(11))},
              {"decided_by_name", opt(st.opt_text(12))},
              {"decided_at", decided_at ? json(iso_utc(*decided_at)) : json(nullptr)},
              {"decision_comment", opt(st.opt_text(14))},
              {"created_at", iso_utc(st.int64(15))}};
}

bool may_read_approval_form(Connection& conn, const std::string& form_id, const std::string& user_id) {
  // The numbered parameters ?1 and ?2 let the form id and the user id each be bound once and used
  // several times.
  return conn.scalar("SELECT COUNT(*) FROM approval_forms WHERE id = ?1 AND (requested_by = ?2 OR "
                     "assignee_id = ?2 OR decided_by = ?2 OR EXISTS (SELECT 1 FROM approval_form_events e "
                     "WHERE e.approval_id = ?1 AND e.actor_id = ?2))",
                     form_id, user_id) > 0;
}

json decide_approval_form(Connection& conn, const std::string& form_id, const std::string& user_id,
                          FormDecision decision, const std::optional<std::string>& comment, std::int64_t at_ms) {
  Transaction tx(conn);
  // The check runs inside the transaction, so the status it sees is the one the update replaces.
  form_held_by(conn, form_id, user_id);
  const char* status = decision == FormDecision::Approve ? "approved" : "rejected";
  conn.run("UPDATE approval_forms SET status = ?, decided_by = ?, decided_by_name = ?, decided_at = ?, "
           "decision_comment = ?, updated_at = ? WHERE id = ?",
           status, user_id, user_display_name(conn, user_id), at_ms, comment, at_ms, form_id);
  // The decider is recorded as the from-assignee, and there is no to-assignee.
  record_event(conn, form_id, user_id, decision == FormDecision::Approve ? "approve" : "reject", user_id,
               std::nullopt, comment, at_ms);
  std::string action;
  {
    auto st = conn.query("SELECT action FROM approval_forms WHERE id = ?", form_id);
    if (st.step()) action = st.text(0);
  }
  // The effect runs before commit, so its writes are committed together with the decision.
  if (auto effect = effect_of(action)) effect(conn, form_id, decision, comment, at_ms);
  tx.commit();
  // The form was found under this transaction, so the returned optional is not empty.
  return *approval_form_json(conn, form_id);
}

json transfer_approval_form(Connection& conn, const std::string& form_id, const std::string& user_id,
                            const std::string& assignee_phone, const std::optional<std::string>& comment,
                            std::int64_t at_ms) {
  // An empty phone is refused before any lookup or transaction.
  if (assignee_phone.empty()) throw ApiError(400, "请填写新受理人手机号");
  Transaction tx(conn);
  form_held_by(conn, form_id, user_id);
  auto st = conn.query("SELECT id, status FROM users WHERE phone = ?", assignee_phone);
  if (!st.step()) throw ApiError(404, "未找到手机号为 " + assignee_phone + " 的用户");
  const std::string to = st.text(0);
  const std::string to_name = user_display_name(conn, to);
  // The checks run in a fixed order: transferring to oneself, then a disabled account, then a
  // missing approval:read permission.
  if (to == user_id) throw ApiError(409, "该审批单已由你受理，请转交给其他人");
  if (st.text(1) != "active") throw ApiError(409, to_name + " 的账号已停用，不能受理审批单");
  if (!load_principal(conn, to).has("approval:read")) {
    throw ApiError(403, to_name + " 没有审批权限，不能受理审批单");
  }
  conn.run("UPDATE approval_forms SET assignee_id = ?, assignee_name = ?, updated_at = ? WHERE id = ?", to,
           to_name, at_ms, form_id);
  // The event records the handover from the current holder to the new assignee.
  record_event(conn, form_id, user_id, "transfer", user_id, to, comment, at_ms);
  tx.commit();
  return *approval_form_json(conn, form_id);
}

}  // namespace orvane
