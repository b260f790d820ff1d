/*
 * Chooses where a downloaded file lands: safe_file_name reduces a suggested name to a bare one,
 * and unique_download_path finds a name in the folder that no existing file uses.
 */
#include "downloads.h"

#include <filesystem>

#include "native.h"

namespace orvane {

std::string safe_file_name(const char* suggested) {
    std::string name = suggested ? suggested : "";
    // Keeps what follows the last slash or backslash, e.g. "a/b\\c.txt" gives "c.txt".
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
    const fs::path dir = utf8_path(folder);
    fs::path candidate = dir / utf8_path(name);
    if (!taken(candidate)) return path_utf8(candidate);
    const std::string stem = path_utf8(utf8_path(name).stem());
    const std::string ext = path_utf8(utf8_path(name).extension());
    // Numbers 1 to 9999 go before the extension as std::filesystem splits it, so a taken
    // "data.tar.gz" gives "data.tar (1).gz"; if all are taken, the stamp name is returned
    // unchecked.
    for (int n = 1; n < 10000; ++n) {
        candidate = dir / utf8_path(stem + " (" + std::to_string(n) + ")" + ext);
        if (!taken(candidate)) return path_utf8(candidate);
    }
    return path_utf8(dir / utf8_path(stem + "-" + std::to_string(stamp) + ext));
}

}  // namespace orvane
