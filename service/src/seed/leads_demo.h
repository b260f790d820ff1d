#pragma once

#include <string>

namespace orvane {

class App;

// The lead pool and capture assets of both demo users, once, after their content codes:
// leads in every status, grade and several channels with their behaviour trails, and
// landing pages and live QR codes in every state. Some values are hostile on purpose
// (markup, script, overlong text, direction overrides), as strangers' input can be.
void seed_leads_demo(App& app);

// "ld_demo_{salt}_{nn}": the demo leads other seeds refer to (01–04 are X leads, 05 is
// unsubscribed).
std::string demo_lead_id(int salt, int n);

}  // namespace orvane
