/*
 * Stores session confirmations as rows of session_confirmations, whose status is the text from
 * state_text. Remembered allowances go in session_tool_grants, one per session and tool.
 * open_confirmation inserts a waiting row. decide_confirmation and close_confirmation update only
 * a row still 'waiting', so whichever runs first settles it and the other changes nothing. A
 * remembered decision writes a grant for kConfirmationRememberMs, which tool_remembered consults.
 * Each run made on such a grant gets its own row with status 'remembered'.
 */
#include "approvals/confirmations.h"

#include "core/crypto.h"
#include "core/db.h"

namespace orvane {

namespace {

const char* state_text(ConfirmationState s) {
  switch (s) {
    case ConfirmationState::Waiting: return "waiting";
    case ConfirmationState::AllowedOnce: return "allowed-once";
    case ConfirmationState::Rejected: return "rejected";
    case ConfirmationState::TimedOut: return "timed-out";
    case ConfirmationState::Abandoned: return "abandoned";
  }
  // This fallback covers an enum value outside the listed cases.
  return "abandoned";
}

}  // namespace

std::string open_confirmation(Connection& conn, const std::string& session_id, const std::string& user_id,
                              const std::string& tool_name, const std::string& reason, std::int64_t at_ms) {
  std::string id = "cfm_" + new_id();
  conn.run("INSERT INTO session_confirmations(id, session_id, user_id, tool_name, reason, status, requested_at) "
           "VALUES (?, ?, ?, ?, ?, 'waiting', ?)",
           id, session_id, user_id, tool_name, reason, at_ms);
  return id;
}

bool decide_confirmation(Connection& conn, const std::string& session_id, const std::string& confirmation_id,
                         bool allowed, bool remember, std::int64_t at_ms) {
  // Only an allowed call can be remembered: a rejection is asked again next time.
  remember = allowed && remember;
  // The status change and the grant are written in one transaction, so they are committed
  // together.
  Transaction tx(conn);
  // Matching on both session and 'waiting' means a second decision, or one sent from another
  // session, updates no row and returns false.
  int changed = conn.run("UPDATE session_confirmations SET status = ?, remember = ?, decided_at = ? "
                         "WHERE id = ? AND session_id = ? AND status = 'waiting'",
                         allowed ? "allowed-once" : "rejected", remember, at_ms, confirmation_id, session_id);
  if (changed == 0) return false;
  if (remember) {
    // The grant copies the session and tool from the confirmation row. An existing grant for the
    // same pair is overwritten, restarting its window: a decision at T expires at T + 43,200,000
    // ms.
    conn.run("INSERT INTO session_tool_grants(session_id, tool_name, confirmation_id, granted_at, expires_at) "
             "SELECT session_id, tool_name, id, ?, ? FROM session_confirmations WHERE id = ? "
             "ON CONFLICT(session_id, tool_name) DO UPDATE SET confirmation_id = excluded.confirmation_id, "
             "granted_at = excluded.granted_at, expires_at = excluded.expires_at",
             at_ms, at_ms + kConfirmationRememberMs, confirmation_id);
  }
  tx.commit();
  return true;
}

ConfirmationState confirmation_state(Connection& conn, const std::string& confirmation_id) {
  auto st = conn.query("SELECT status FROM session_confirmations WHERE id = ?", confirmation_id);
  if (!st.step()) return ConfirmationState::Abandoned;  // its session was deleted
  const std::string s = st.text(0);
  for (auto state : {ConfirmationState::Waiting, ConfirmationState::AllowedOnce, ConfirmationState::Rejected,
                     ConfirmationState::TimedOut}) {
    // Only the four listed states are matched. 'abandoned', 'remembered' and any other text all
    // fall through to Abandoned.
    if (s == state_text(state)) return state;
  }
  return ConfirmationState::Abandoned;
}

ConfirmationState close_confirmation(Connection& conn, const std::string& confirmation_id, ConfirmationState end,
                                     std::int64_t at_ms) {
  // Only a waiting row changes. Reading the row back afterwards returns the decision instead when
  // one landed first.
  conn.run("UPDATE session_confirmations SET status = ?, decided_at = ? WHERE id = ? AND status = 'waiting'",
           state_text(end), at_ms, confirmation_id);
  return confirmation_state(conn, confirmation_id);
}

bool tool_remembered(Connection& conn, const std::string& session_id, const std::string& tool_name,
                     std::int64_t now_ms) {
  // The comparison is strict, so a grant has lapsed at exactly its expires_at millisecond.
  return conn.scalar("SELECT COUNT(*) FROM session_tool_grants WHERE session_id = ? AND tool_name = ? AND "
                     "expires_at > ?",
                     session_id, tool_name, now_ms) > 0;
}

void record_remembered_run(Connection& conn, const std::string& session_id, const std::string& user_id,
                           const std::string& tool_name, std::int64_t at_ms) {
  // This row is never waiting, so no decision or close can change it; it is written as both
  // requested and decided at at_ms.
  conn.run("INSERT INTO session_confirmations(id, session_id, user_id, tool_name, status, remember, requested_at, "
           "decided_at) VALUES (?, ?, ?, ?, 'remembered', 1, ?, ?)",
           "cfm_" + new_id(), session_id, user_id, tool_name, at_ms, at_ms);
}

void abandon_waiting_confirmations(Connection& conn, std::int64_t at_ms) {
  // This applies to every waiting row across all sessions, not just one.
  conn.run("UPDATE session_confirmations SET status = 'abandoned', decided_at = ? WHERE status = 'waiting'", at_ms);
}

}  // namespace orvane
