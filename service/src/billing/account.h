#pragma once

// A user's balances as the account page and the refund rules read them. Recharge,
// subscription and gift balances are kept apart: spending takes the subscription
// balance first and gifts and recharges last, and only unspent recharge money (of
// orders paid within a year) can go back to the payer.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

class Connection;

struct AccountFigures {
  std::int64_t available_micros = 0;  // recharge + subscription + unexpired gift remainder
  std::int64_t recharge_micros = 0;
  std::int64_t consumed_micros = 0;
  std::int64_t refundable_micros = 0;  // recharge refund, less what open refunds hold
};

// The account row is made on first use with nothing in it.
void ensure_billing_account(Connection& conn, const std::string& user_id, std::int64_t now_ms);

AccountFigures account_figures(Connection& conn, const std::string& user_id, std::int64_t now_ms);

struct RefundableOrder {
  std::string order_id;
  std::string out_trade_no;
  std::int64_t micros = 0;
};

// The paid recharge orders a recharge refund now draws on, newest first, summing to
// `refundable_micros`.
std::vector<RefundableOrder> refundable_recharge_orders(Connection& conn, const std::string& user_id,
                                                        std::int64_t now_ms);

// What a subscription refund may return now: the current subscription's price while
// it is within 24 hours of starting, its balance untouched and no refund open; else 0.
// `order` receives the subscription's paid order when there is one.
std::int64_t refundable_subscription_micros(Connection& conn, const std::string& user_id, std::int64_t now_ms,
                                            RefundableOrder* order = nullptr);

}  // namespace orvane
