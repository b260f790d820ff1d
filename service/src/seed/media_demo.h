#pragma once

namespace orvane {

class App;

// A media library for the demo accounts: generated and uploaded images, videos and a
// few chat results not yet saved. Runs once per data folder, after the demo users exist.
void seed_media_demo(App& app);

}  // namespace orvane
