#pragma once

#include <string>

namespace orvane {

class App;

// A media library for the demo accounts: generated and uploaded images, videos and a
// few chat results not yet saved. Runs once per data folder, after the demo users exist.
void seed_media_demo(App& app);

// The demo's stock clip, served as video/mp4: what every demo video (seeded or
// generated) holds, since no encoder for real clips is at hand.
std::string demo_stock_clip();

}  // namespace orvane
