#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/paging.h"

namespace orvane {

using json = nlohmann::json;

class Connection;

// A lead entering the pool. Everything but the status comes from a stranger (a public
// form, a tracked event), so it is stored as given and only ever shown as text.
struct NewLead {
  std::string id;  // empty: a fresh id
  std::string user_id;
  std::string customer_id;  // empty: a fresh customer identifier
  std::optional<std::string> name;
  std::optional<std::string> phone;
  std::optional<std::string> source_content_id;
  std::optional<std::string> source_code;
  std::string channel = "landing_page";
  std::string status = "new";
  std::vector<std::string> tags;
  std::optional<std::string> assigned_to;
  std::optional<std::string> asset_id;
  std::optional<std::string> variant;
  // The `lead_submitted` event recorded with the lead (its `source`); nothing records none.
  std::optional<std::string> submitted_from;
  std::int64_t created_at = 0;
};

// The one way a lead is created: the lead row, its `lead_submitted` event when it came
// through a form, and its score. Returns the lead id.
std::string create_lead(Connection& conn, const NewLead& lead);

// A change a person makes to a lead; absent fields stay as they are.
struct LeadChange {
  std::optional<std::string> status;
  std::optional<std::string> assigned_to;  // trimmed; empty clears the owner
  std::optional<bool> unsubscribed;
};

// What an update did, for whoever reacts to status changes and unsubscribing.
struct LeadUpdate {
  std::string previous_status;
  std::string status;
  bool unsubscribed_now = false;    // the mark was set by this change
  bool resubscribed_now = false;    // the mark was cleared by this change
};

// The one way a lead is changed. Refuses a bad status or owner with 400 and an unknown
// lead (or another user's) with 404.
LeadUpdate update_lead(Connection& conn, const std::string& user_id, const std::string& lead_id,
                       const LeadChange& change, std::int64_t now);

// Records one action of a lead in the tracked events (and so in the attribution report).
void record_lead_event(Connection& conn, const std::string& user_id, const std::string& lead_id,
                       const std::string& event_type, const std::optional<std::string>& content_id,
                       const std::optional<std::string>& code, const std::string& channel,
                       const std::string& source, std::int64_t at);

// Recomputes a lead's score, grade and reasons from its behaviour trail.
void rescore_lead(Connection& conn, const std::string& lead_id, std::int64_t now);

bool is_lead_status(const std::string& status);
// "138****0001" for a mainland mobile number; other text keeps its first and last
// characters around the stars.
std::string mask_phone(const std::string& phone);

struct LeadFilter {
  std::optional<std::string> status;
  std::optional<std::string> keyword;
  std::optional<std::string> channel;
};

json list_leads(Connection& conn, const std::string& user_id, const LeadFilter& filter, const Paging& paging);
// The lead with its full phone and behaviour trail, or nothing when it is not the user's.
std::optional<json> lead_detail(Connection& conn, const std::string& user_id, const std::string& lead_id);
json catch_summary(Connection& conn, const std::string& user_id);

}  // namespace orvane
