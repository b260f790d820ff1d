#pragma once

// Approval forms: changes that wait for one person's decision. The routes, the chat
// agent (which raises forms from a reply) and the demo seed all go through here, so
// every form follows the same rules for who may read, decide and transfer it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

class Connection;
using json = nlohmann::json;

struct NewApprovalForm {
  std::string action;  // type code, e.g. policy:update
  std::string target_id;
  std::optional<std::string> target_title;
  std::optional<std::string> requested_by;  // user id; none for a request from outside
  std::string requested_by_name;            // may be empty
  std::optional<std::string> assignee_id;   // must be a user; none leaves it unassigned
  std::optional<std::string> approver_role;
  std::optional<std::string> reason;
  json before;  // null when there is nothing to show
  json after;
  json rollback;
};

// Inserts a pending form created at `at_ms`; returns its id. Runs in the caller's
// transaction, if any.
std::string insert_approval_form(Connection& conn, const NewApprovalForm& form, std::int64_t at_ms);

// The record as the page reads it, or nothing when there is no such form.
std::optional<json> approval_form_json(Connection& conn, const std::string& id);

// Whether the user takes part in the form: requested, holds, decided or passed it on.
bool may_read_approval_form(Connection& conn, const std::string& form_id, const std::string& user_id);

enum class FormDecision { Approve, Reject };

// Decides a pending form the user holds, in one transaction. Refusals throw ApiError:
// 404 unknown or not the user's to see, 409 decided already (naming who did), 403
// held by someone else. Returns the updated record.
json decide_approval_form(Connection& conn, const std::string& form_id, const std::string& user_id,
                          FormDecision decision, const std::optional<std::string>& comment,
                          std::int64_t at_ms);

// What a decision does to the thing a form is about, registered by the feature that
// raises forms of that action. It runs inside the deciding transaction, so a failing
// effect undoes the decision too.
using ApprovalEffect = std::function<void(Connection& conn, const std::string& form_id, FormDecision decision,
                                          const std::optional<std::string>& comment, std::int64_t at_ms)>;
void on_approval_decided(const std::string& action, ApprovalEffect effect);

// Hands a pending form the user holds to the user with `assignee_phone`, who must be
// able to read approvals. Same refusals as deciding, plus the new assignee's.
json transfer_approval_form(Connection& conn, const std::string& form_id, const std::string& user_id,
                            const std::string& assignee_phone, const std::optional<std::string>& comment,
                            std::int64_t at_ms);

}  // namespace orvane
