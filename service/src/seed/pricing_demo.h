#pragma once

namespace orvane {

class App;

// Demo prices: the general price for all four billing items, several models with a few
// versions behind them, and one archived record of a retired model; two extra plans off
// sale beside the two seeded ones on sale. Runs once per data folder with the demo accounts.
void seed_pricing_demo(App& app);

}  // namespace orvane
