#pragma once

// The platform-wide money views of the finance pages, the decisions and channel
// completion of refund applications, and the daily reconciliation of paid orders
// against what the payment channels settled. Amounts stay integer micros until they
// are written out.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

class App;
class Connection;
using json = nlohmann::json;

// A window of whole UTC days ending today: [start_ms, end_ms).
struct FinanceWindow {
  int days = 30;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string first_date;  // yyyy-MM-dd
  std::string last_date;
};

// The window of `days` days (today being the last) around `now_ms`.
FinanceWindow finance_window(int days, std::int64_t now_ms);
// The UTC calendar date of an instant, yyyy-MM-dd.
std::string utc_day(std::int64_t epoch_ms);
// The first instant of the UTC day holding `epoch_ms`.
std::int64_t utc_midnight(std::int64_t epoch_ms);

json finance_overview(Connection& conn, const FinanceWindow& w);
json finance_usage(Connection& conn, const FinanceWindow& w);

struct OrderFilter {
  std::optional<std::string> status;
  std::optional<std::string> channel;
  std::optional<std::string> phone;
};
// {items, total} of the platform's orders created in the window, newest first.
json finance_orders(Connection& conn, const FinanceWindow& w, const OrderFilter& f, std::int64_t now_ms,
                    std::int64_t offset, std::int64_t limit);
// {items, total} of refund applications requested in the window, newest first.
json finance_refunds(Connection& conn, const FinanceWindow& w, const std::optional<std::string>& status,
                     std::int64_t offset, std::int64_t limit);

// --- Refund applications ---

// How long the stand-in channel takes to finish a refund it accepted.
inline constexpr std::int64_t kChannelRefundMs = 10 * 60 * 1000;

// Asks the channel about one accepted refund: it is done, so the application succeeds
// (or fails when the money is no longer there). 404 unknown, 409 when the application
// is not with the channel.
void sync_refund(Connection& conn, const std::string& refund_id, std::int64_t now_ms);
// Finishes every accepted refund whose channel report is due (kChannelRefundMs after
// the approval); one whose report never comes waits for a sync.
void complete_due_refunds(Connection& conn, std::int64_t now_ms);
// The same in its own transaction, before a read: the finance pages and the applicant's
// own account pages then show a refund the channel has finished, whoever reads first.
void settle_due_refunds(App& app);
// Registers what deciding a refund application's approval form does.
void install_refund_decisions();

// --- Reconciliation ---

json reconciliation_state(Connection& conn);
// Compares paid orders per channel and UTC day before `now_ms`'s day with the
// channels' settlements, records the run and pauses billing on a difference.
// Returns the run's id.
std::string run_reconciliation(Connection& conn, std::int64_t now_ms, const std::optional<std::string>& task_id);
// Starts a reconciliation as a billing task of the user; returns the task record.
json start_reconciliation_task(App& app, const std::string& user_id);
// Clears the pause; 409 when billing is not paused.
void resume_billing(Connection& conn);
// The most recent 03:00 Beijing time at or before `now_ms`.
std::int64_t last_daily_slot(std::int64_t now_ms);
// Task hook and the daily run at 03:00 Beijing time.
void install_reconciliation(App& app);

}  // namespace orvane
