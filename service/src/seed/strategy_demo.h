#pragma once

namespace orvane {

class App;

// Strategy data for the two demo users, once, after their content and publish records:
// topic weights with a few versions each, A/B tests in every state and suggestions of
// every type and status (the newest of each type still pending).
void seed_strategy_demo(App& app);

}  // namespace orvane
