#pragma once

namespace orvane {

class App;

// Platform customers with their orders, usage and refund applications in every state,
// the channels' settlements (one day off) and the last daily reconciliation, which
// found that day and paused billing. Runs once, after the account seeds.
void seed_finance_demo(App& app);

}  // namespace orvane
