// Opens an address with the program the user registered for its scheme.
#pragma once

#include <optional>
#include <string>

namespace orvane::windows {

// Error text, or nothing once the handler was started. The caller has already
// checked the scheme (openable_url).
std::optional<std::string> open_with_system(const std::string& url);

}  // namespace orvane::windows
