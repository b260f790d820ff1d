#pragma once

namespace orvane {

class App;

// The industry pack presets (with their earlier versions), the capability facts of the
// lead-capture channels and the event dictionary. Runs once per data folder.
void seed_industry_demo(App& app);

}  // namespace orvane
