#pragma once

namespace orvane {

class App;

// A history on the demo colleague roles: the switched-off role was switched off by the
// administrator, so the role page shows both a role never edited and an edited one.
// Runs once per data folder that holds the demo accounts.
void seed_colleagues_demo(App& app);

}  // namespace orvane
