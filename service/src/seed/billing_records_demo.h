#pragma once

namespace orvane {

class App;

// The demo users' orders, gifts and refund applications, once, after the balances:
// the administrator has orders, gifts and refunds in every status (one application
// still under review), the operator has paid recharges and nothing open so a refund
// can be applied for, the newcomer only the sign-up gift and the finance user nothing.
void seed_billing_records_demo(App& app);

}  // namespace orvane
