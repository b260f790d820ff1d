#pragma once

// Direct messages through bound platform accounts, and the follow-up sequences that
// send them on the service's clock. The routes in routes/catch_followup.cpp and the
// lead pool's own code both come through here, so a message sent by hand and one sent
// by a sequence step pass the same checks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

using json = nlohmann::json;

class Connection;

// One platform that can carry direct messages, as the adapter registry declares it.
struct DmChannel {
  const char* channel_code;
  const char* display_name;
  std::vector<const char*> capabilities;
  bool requires_approval;
};

const std::vector<DmChannel>& dm_channels();
const DmChannel* find_dm_channel(const std::string& code);

// Sends `text` from the binding to `recipient` (a platform user id or "@username") and
// stores it in the account's thread. Throws ApiError with the refusal the page shows.
// Returns the resolved platform user id.
std::string send_direct_message(Connection& conn, const std::string& user_id, const std::string& binding_id,
                                const std::string& recipient, const std::string& text, std::int64_t now);

// Checks a sequence definition as the editor builds it; the first problem, or nothing.
// Bindings must be the user's own.
std::optional<std::string> dsl_problem(Connection& conn, const std::string& user_id, const json& dsl);

// Puts a lead into an active sequence and runs the steps already due (a first step
// without a wait is sent at once). Throws ApiError for the refusals.
json enroll_lead(Connection& conn, const std::string& user_id, const std::string& sequence_id,
                 const std::string& lead_id, std::int64_t now);

// Runs every step due by `now`, for one user or (empty) everyone.
void advance_enrollments(Connection& conn, const std::string& user_id, std::int64_t now);

json enrollment_json_of_lead(Connection& conn, const std::string& lead_id);

// Hooks of the lead pool: a new lead and a changed status enrol into the active
// sequences with that trigger; converted, lost and unsubscribed end what is running.
void followup_lead_created(Connection& conn, const std::string& lead_id, std::int64_t now);
void followup_lead_status_changed(Connection& conn, const std::string& lead_id, std::int64_t now);
void followup_lead_unsubscribed(Connection& conn, const std::string& lead_id, std::int64_t now);

}  // namespace orvane
