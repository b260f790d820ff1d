#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The image scaled down to `width` pixels wide (aspect kept), encoded as PNG or
// JPEG like its source. Nothing when the file cannot be decoded (HEIC, AVIF without
// a loader) or is already that narrow: the caller then serves the file itself.
std::optional<std::string> scaled_image(const std::string& path, int width, bool as_jpeg);

// A text-free demo picture: a two-colour gradient with soft shapes, drawn from `seed`.
std::string render_demo_image(int width, int height, std::uint32_t seed, bool as_jpeg);

}  // namespace orvane
