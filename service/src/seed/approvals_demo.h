#pragma once

namespace orvane {

class App;

// Approval forms for the administrator and the operator: pending ones of every type
// (more than a page for the administrator), decided ones in every status, and a few
// with unusual fields. Runs once per data folder.
void seed_approvals_demo(App& app);

}  // namespace orvane
