#pragma once

namespace orvane {

class App;
class SecretBox;

// The demo's model registry: every provider, role and kind, defaults per role, a
// disabled model, models with and without keys, configs set and unset. Runs once per
// data folder that holds the demo accounts; the keys are drawn at random and sealed.
void seed_models_demo(App& app, const SecretBox& box);

}  // namespace orvane
