#include "downloads.h"

#include <filesystem>

namespace orvane {

std::string safe_file_name(const char* suggested) {
    std::string name = suggested ? suggested : "";
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string out;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    if (out.empty() || out == "." || out == "..") out = "download";
    return out;
}

std::string unique_download_path(const std::string& folder, const std::string& name, long long stamp) {
    namespace fs = std::filesystem;
    // Only a name known to be free is taken; a failed look counts as free so
    // the search ends at once.
    auto taken = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec) && !ec;
    };
    fs::path candidate = fs::path(folder) / name;
    if (!taken(candidate)) return candidate.string();
    std::string stem = fs::path(name).stem().string();
    std::string ext = fs::path(name).extension().string();
    for (int n = 1; n < 10000; ++n) {
        candidate = fs::path(folder) / (stem + " (" + std::to_string(n) + ")" + ext);
        if (!taken(candidate)) return candidate.string();
    }
    return (fs::path(folder) / (stem + "-" + std::to_string(stamp) + ext)).string();
}

}  // namespace orvane
