#pragma once

namespace orvane {

class App;

// Stored prompt versions written by the demo's administrators: the red lines with five
// versions (so a rollback has somewhere to go), the soft settings and two personas with
// a few, and the rest left on their baselines. Runs once per data folder that holds the
// demo accounts.
void seed_prompts_demo(App& app);

}  // namespace orvane
