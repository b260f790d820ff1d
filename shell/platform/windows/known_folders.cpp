// The per-user folders from the shell's known-folder database, so a redirected
// or roaming profile is followed wherever the administrator put it.
#include "known_folders.h"

#include <knownfolders.h>

#include "native.h"
#include "paths.h"
#include "wide.h"

namespace orvane {

namespace windows {
std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) out = narrow_lossy(path);
    CoTaskMemFree(path);
    return out;
}
}  // namespace windows

AppPaths resolve_app_paths() {
    // A profile without the folders registered still has their variables.
    auto folder = [](REFKNOWNFOLDERID id, const char* variable) {
        std::string path = windows::known_folder(id);
        return path.empty() ? native::env(variable).value_or(std::string()) : path;
    };
    return windows_app_paths(folder(FOLDERID_RoamingAppData, "APPDATA"), folder(FOLDERID_LocalAppData, "LOCALAPPDATA"));
}

}  // namespace orvane
