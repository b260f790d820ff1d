#pragma once

namespace orvane {

class App;

// Chat sessions with every kind of message, and publish records, for the administrator
// and the operator. Runs once per data folder, after the demo media library exists.
void seed_chat_demo(App& app);

}  // namespace orvane
