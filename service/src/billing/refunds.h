#pragma once

// Refund applications. The account page raises them, the finance page decides them
// through an approval form, and the demo seeds both kinds: all go through here so a
// pending application always carries its form, held by someone who may decide it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class Connection;

// The approval action of a refund application's form.
inline constexpr const char* kRefundApprovalAction = "finance:refund";

struct NewRefundRequest {
  std::string user_id;
  std::string kind;  // recharge or subscription
  std::string order_no;
  std::int64_t amount_micros = 0;
  std::string reason;
  std::string idempotency_key;
  // The paid orders the refund draws on (order id, micros), which sum to the amount.
  std::vector<std::pair<std::string, std::int64_t>> orders;
  // Seeds may place an application further along; anything but pending gets no form.
  std::string status = "pending";
  std::optional<std::string> channel_refund_no;
  std::optional<std::int64_t> decided_at;
  std::optional<std::int64_t> completed_at;
};

// Who decides a user's refund applications: an active holder of the finance role
// other than the applicant, else an active administrator other than the applicant;
// nothing when there is neither.
std::optional<std::string> refund_approver(Connection& conn, const std::string& applicant_id);

// Inserts the application requested at `at_ms` with its order links and, while
// pending, its approval form; returns its id. Runs in the caller's transaction.
std::string insert_refund_request(Connection& conn, const NewRefundRequest& request, std::int64_t at_ms);

}  // namespace orvane
