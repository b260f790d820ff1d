// Saved geometry of each window, kept in .window-state.json in the config folder.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace orvane {

inline constexpr int kDefaultWidth = 1280;
inline constexpr int kDefaultHeight = 820;
inline constexpr int kMinWidth = 1024;
inline constexpr int kMinHeight = 680;

struct WindowGeometry {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    std::optional<int> x;  // unset: the system places the window
    std::optional<int> y;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
};

struct WindowStates {
    std::map<std::string, WindowGeometry> windows;
    std::optional<std::string> error;  // set when the text could not be used at all
};

// Unusable entries fall back to the defaults; sizes are raised to the minimum.
WindowStates parse_window_states(const std::string& text);
std::string serialize_window_states(const std::map<std::string, WindowGeometry>& windows);

WindowStates load_window_states(const std::string& path);
bool save_window_states(const std::string& path, const std::map<std::string, WindowGeometry>& windows);

}  // namespace orvane
