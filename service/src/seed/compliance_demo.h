#pragma once

namespace orvane {

class App;

// The first compliance rules and publish policy matrix of a data folder. The rules are
// enabled and send medical-beauty items and videos to a person; the matrix defaults to
// one confirmation and holds rows across platforms, forms and risks, one disabled and
// one naming a platform no longer registered. None of them changes how the demo's own
// publications go: only medical-beauty items ask for an approval.
void seed_compliance_demo(App& app);

}  // namespace orvane
