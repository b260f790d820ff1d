#pragma once

namespace orvane {

class App;

// Tracked audience actions and identifiers for the two demo users, once, after their
// content and its codes: 90 days of batched impressions and clicks over the items with
// codes, a few actions tied to no content or to content the service does not store,
// an unknown channel code, and identifiers in every status (hostile values included).
void seed_attribution_demo(App& app);

}  // namespace orvane
