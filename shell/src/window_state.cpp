#include "window_state.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace orvane {

namespace {
using nlohmann::json;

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
    return doc.dump(2);
}

WindowStates load_window_states(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_window_states(ss.str());
}

bool save_window_states(const std::string& path, const std::map<std::string, WindowGeometry>& windows) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Written beside and renamed so a crash mid-write never leaves half a file.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << serialize_window_states(windows);
        if (!out.good()) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace orvane
