// The saved window geometry as read back at start.
// Properties: every window read has at least the minimum size and either both
// coordinates or none; writing what was read and reading it again gives the
// same windows.
#include <string>

#include "check.h"
#include "window_state.h"

using namespace orvane;

namespace {
bool same(const WindowGeometry& a, const WindowGeometry& b) {
    return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y && a.maximized == b.maximized &&
           a.visible == b.visible && a.decorated == b.decorated && a.fullscreen == b.fullscreen;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const WindowStates states = parse_window_states(std::string(reinterpret_cast<const char*>(data), size));
    if (states.error) {
        FUZZ_CHECK(states.windows.empty(), "an unusable file yields no windows");
        return 0;
    }
    for (const auto& [label, g] : states.windows) {
        FUZZ_CHECK(g.width >= kMinWidth && g.height >= kMinHeight, "sizes are at least the minimum");
        FUZZ_CHECK(g.x.has_value() == g.y.has_value(), "a position has both coordinates or none");
    }
    const WindowStates again = parse_window_states(serialize_window_states(states.windows));
    FUZZ_CHECK(!again.error, "the written file reads back");
    FUZZ_CHECK(again.windows.size() == states.windows.size(), "every window survives a save");
    for (const auto& [label, g] : states.windows) {
        auto it = again.windows.find(label);
        FUZZ_CHECK(it != again.windows.end() && same(it->second, g), "a saved window reads back unchanged");
    }
    return 0;
}
