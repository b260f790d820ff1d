/*
 * Reads and writes each window's geometry as a JSON object keyed by window label, and tolerates
 * bad entries rather than failing the whole file. parse_window_states rejects only text that is
 * not a JSON object. Each member object starts from the WindowGeometry defaults, takes only fields
 * of the right type, and then has its size raised to the minimums. serialize_window_states writes
 * the same keys back, and the load and save wrappers add the file access.
 */
#include "window_state.h"

#include "file_io.h"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {
using nlohmann::json;

// Leaves out unchanged when the key is missing or holds the wrong type. An integer outside ±100000
// is ignored rather than clamped, so the cast to int cannot overflow.
template <typename T>
void read_field(const json& obj, const char* key, T& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) out = it->get<bool>();
    } else {
        if (it->is_number_integer()) {
            auto v = it->get<long long>();
            if (v >= -100000 && v <= 100000) out = static_cast<int>(v);
        }
    }
}
}  // namespace

WindowStates parse_window_states(const std::string& text) {
    WindowStates result;
    // Passing false makes parse return a discarded value instead of throwing on bad JSON.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        result.error = "窗口状态文件不是有效的 JSON 对象";
        return result;
    }
    for (auto& [label, entry] : doc.items()) {
        if (!entry.is_object()) continue;
        WindowGeometry g;
        read_field(entry, "width", g.width);
        read_field(entry, "height", g.height);
        int x = 0, y = 0;
        // A position is kept only when both coordinates are integers. A lone x or y leaves
        // placement to the system.
        bool has_x = entry.contains("x") && entry["x"].is_number_integer();
        bool has_y = entry.contains("y") && entry["y"].is_number_integer();
        read_field(entry, "x", x);
        read_field(entry, "y", y);
        if (has_x && has_y) {
            g.x = x;
            g.y = y;
        }
        read_field(entry, "maximized", g.maximized);
        read_field(entry, "visible", g.visible);
        read_field(entry, "decorated", g.decorated);
        read_field(entry, "fullscreen", g.fullscreen);
        // For example, a stored width of 800 becomes 1024 and a height of 500 becomes 680.
        if (g.width < kMinWidth) g.width = kMinWidth;
        if (g.height < kMinHeight) g.height = kMinHeight;
        result.windows[label] = g;
    }
    return result;
}

std::string serialize_window_states(const std::map<std::string, WindowGeometry>& windows) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [label, g] : windows) {
        nlohmann::ordered_json e;
        e["width"] = g.width;
        e["height"] = g.height;
        // The coordinates are written only as a pair, matching the rule parse applies when reading
        // them.
        if (g.x && g.y) {
            e["x"] = *g.x;
            e["y"] = *g.y;
        }
        e["maximized"] = g.maximized;
        e["visible"] = g.visible;
        e["decorated"] = g.decorated;
        e["fullscreen"] = g.fullscreen;
        doc[label] = e;
    }
    // ordered_json keeps each entry's keys in the order they were inserted, and dump(2) indents by
    // two spaces.
    return doc.dump(2);
}

WindowStates load_window_states(const std::string& path) {
    FileRead read = read_whole_file(path);
    if (read.error) {
        WindowStates unreadable;
        unreadable.error = "无法读取窗口状态文件：" + *read.error;
        return unreadable;
    }
    // No text and no error gives an empty map with no error, so every window uses the defaults.
    if (!read.text) return {};
    return parse_window_states(*read.text);
}

bool save_window_states(const std::string& path, const std::map<std::string, WindowGeometry>& windows) {
    // Returns true exactly when replace_file's result tests as empty or false.
    return !replace_file(path, serialize_window_states(windows));
}

}  // namespace orvane
