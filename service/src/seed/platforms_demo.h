#pragma once

namespace orvane {

class App;
class SecretBox;

// The demo registry and credentials: platforms of each category, third parties with and
// without preset fields, credentials active and revoked, one missing a preset added
// after it was made, and one whose rotation waits for the administrator's approval.
// Runs once per data folder that holds the demo accounts; secrets are drawn at random.
void seed_platforms_demo(App& app, const SecretBox& box);

}  // namespace orvane
