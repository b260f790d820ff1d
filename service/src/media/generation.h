#pragma once

// AI generation of media assets: a request becomes a "media" task that runs on the
// service clock; when it succeeds the produced files become assets of the user, not
// yet in the library (the page saves them once it has seen the result).

#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

class App;
using json = nlohmann::json;

// Checks the request (400 with the message the page shows as is, 422 for a prompt
// refused by the content-safety check) and starts its task. Returns the task id.
std::string submit_generation(App& app, const std::string& user_id, const json& request);

// The end of a generation run: writes the assets and puts their ids in the result.
void install_generation_hooks(App& app);

// The picture size asked for: the long side by `size` (1.5K, 2K, 4K), the short side
// from the ratio "w:h", rounded.
struct PixelSize {
  int width;
  int height;
};
PixelSize generated_image_size(const std::string& size, const std::string& ratio);

}  // namespace orvane
