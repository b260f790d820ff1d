#pragma once

namespace orvane {

class App;

// The skills and runtime tools the service defines, registered once per data folder.
// Web search starts off (its credential is not configured), so two of the skills that
// need it show the missing tool: one switched off, and one the skill index sync added
// already switched on.
void seed_skills_demo(App& app);

}  // namespace orvane
