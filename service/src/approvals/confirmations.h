#pragma once

// Session-level confirmations: a reply asks whether one tool call may run, and waits
// while the user's decision comes back through the session's approval route. Every
// confirmation keeps its row (who, which tool, what was decided and when), which is
// the audit trail of these decisions; a tool allowed with "remember" is not asked
// about again in that session for a while.

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"

namespace orvane {

class Connection;

constexpr std::int64_t kConfirmationTimeoutMs = 10 * kMinuteMs;
constexpr std::int64_t kConfirmationRememberMs = 12 * kHourMs;

// Where a confirmation stands: waiting, or how it ended.
enum class ConfirmationState { Waiting, AllowedOnce, Rejected, TimedOut, Abandoned };

// Opens a waiting confirmation for `tool_name` in the session; returns its id.
std::string open_confirmation(Connection& conn, const std::string& session_id, const std::string& user_id,
                              const std::string& tool_name, const std::string& reason, std::int64_t at_ms);

// Records the user's decision. False when the confirmation is not waiting in that
// session (unknown, decided already, timed out, or its reply has gone).
bool decide_confirmation(Connection& conn, const std::string& session_id, const std::string& confirmation_id,
                         bool allowed, bool remember, std::int64_t at_ms);

ConfirmationState confirmation_state(Connection& conn, const std::string& confirmation_id);

// Ends a confirmation still waiting as TimedOut or Abandoned. A decision that came
// first stands; the state it ended in is returned either way.
ConfirmationState close_confirmation(Connection& conn, const std::string& confirmation_id, ConfirmationState end,
                                     std::int64_t at_ms);

// Whether the tool was allowed with "remember" in this session within the last 12 hours.
bool tool_remembered(Connection& conn, const std::string& session_id, const std::string& tool_name,
                     std::int64_t now_ms);

// Keeps a trace of a call that ran on a remembered confirmation, without asking.
void record_remembered_run(Connection& conn, const std::string& session_id, const std::string& user_id,
                           const std::string& tool_name, std::int64_t at_ms);

// After a restart no reply is waiting any more.
void abandon_waiting_confirmations(Connection& conn, std::int64_t at_ms);

}  // namespace orvane
