#pragma once

namespace orvane {

class App;

// Direct-message demo, once, for the demo users who already have an X account (the
// administrator): X accounts bound as channels (one active on a lapsed authorisation,
// one disabled, one left unbound), the platform's users and the threads with them,
// sequences in every status and enrolments in every status on the reserved leads
// 01-04. Strangers' values include markup and RTL marks. The operator, without X,
// shows the empty tabs.
void seed_followup_demo(App& app);

}  // namespace orvane
