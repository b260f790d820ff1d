#pragma once

namespace orvane {

class App;

// The demo users' billing accounts, once: balances, the admin's paid order for the
// seeded monthly card, and 90 days of model use for the admin and the operator.
void seed_billing_demo(App& app);

}  // namespace orvane
