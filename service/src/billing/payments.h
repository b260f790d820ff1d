#pragma once

// Recharge and subscription orders paid by QR code. An order waits 15 minutes for its
// payment; the QR code carries a random token for the 模拟支付 page, of which only the
// hash is kept, and paying there credits the balance exactly once.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

class Connection;
class Statement;

inline constexpr std::int64_t kOrderTtlMs = 15LL * 60 * 1000;
inline constexpr std::int64_t kMinRechargeYuan = 5;
inline constexpr std::int64_t kMaxRechargeYuan = 50000;
inline constexpr std::int64_t kFirstRechargeGiftMicros = 1'000'000;

// A recharge amount as the page sends it (whole yuan, digits only) in micros; throws a
// 400 ApiError with the text the user sees otherwise.
std::int64_t parse_recharge_amount(const nlohmann::json& amount);

// Pending orders whose time ran out read as closed from then on.
void close_expired_orders(Connection& conn, std::int64_t now_ms);

// The order as the page reads it (without a QR code).
nlohmann::json order_json(Connection& conn, const std::string& order_id);
// One order as the page reads it, from a row whose first nine columns are those of
// kOrderColumns (the status column may be a derived one).
nlohmann::json order_row_json(Statement& st);
inline constexpr const char* kOrderColumns =
    "id, out_trade_no, order_type, channel, amount_micros, status, channel_txn_id, created_at, paid_at";

struct CreatedOrder {
  std::string order_id;
  // The 模拟支付 token; nothing when the idempotency key named an existing order.
  std::optional<std::string> pay_token;
};

// Both throw ApiError (400) for an unknown or unavailable channel, a bad amount or an
// unknown plan. The same idempotency key of the same user returns the existing order.
CreatedOrder create_recharge_order(Connection& conn, const std::string& user_id, const std::string& channel,
                                   std::int64_t amount_micros, const std::string& idempotency_key,
                                   std::int64_t now_ms);
CreatedOrder create_subscription_order(Connection& conn, const std::string& user_id, const std::string& plan_code,
                                       const std::string& channel, const std::string& idempotency_key,
                                       std::int64_t now_ms);

// Closes the user's pending order; a paid or already closed order stays as it is.
// Throws 404 when the user has no such order.
void cancel_order(Connection& conn, const std::string& user_id, const std::string& order_id, std::int64_t now_ms);

// The order a 模拟支付 token belongs to.
struct PayableOrder {
  std::string order_id;
  std::string user_id;
  std::string order_type;
  std::string channel;
  std::string status;  // after expiry is applied
  std::int64_t amount_micros = 0;
};
std::optional<PayableOrder> find_order_by_token(Connection& conn, const std::string& token, std::int64_t now_ms);

enum class PayOutcome { Paid, Declined, NotFound, AlreadyPaid, Closed };

// Marks the order paid and credits it: the recharge balance (and the first-recharge
// gift on a user's first paid recharge) or the subscription and its balance. Runs in
// its own transaction; only a pending, unexpired order is paid.
PayOutcome pay_order(Connection& conn, const std::string& token, std::int64_t now_ms);

// The payer closes the order from the 模拟支付 page; only a pending order changes.
PayOutcome decline_order(Connection& conn, const std::string& token, std::int64_t now_ms);

}  // namespace orvane
