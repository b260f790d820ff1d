#pragma once

namespace orvane {

class App;

// A chat of the administrator and of the operator whose report reply carries two report
// files, one of which has since been deleted, so opening and saving it fail the way a
// vanished report does. Runs once per data folder, after the demo chats.
void seed_reports_demo(App& app);

}  // namespace orvane
