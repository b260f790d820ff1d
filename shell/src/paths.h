// Per-user folders, named after the application identifier: the XDG layout on
// Linux, the per-user application-data folders on Windows. Each platform layer
// picks its layout in resolve_app_paths(); both layouts are plain text work here.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvane {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

struct AppPaths {
    std::string config_dir;   // .window-state.json
    std::string data_dir;     // preferences.json
    std::string log_file;     // logs/Orvane.log under the local data folder
    std::string runtime_dir;  // single-instance lock and socket (Linux only)
    char separator = '/';

    std::string window_state_file() const { return config_dir + separator + ".window-state.json"; }
    std::string preferences_dir() const { return data_dir; }
};

// XDG: configuration under XDG_CONFIG_HOME, data and log under XDG_DATA_HOME.
AppPaths xdg_app_paths(const EnvLookup& env);

// Windows: configuration and data in the roaming application-data folder, the log
// in the local one; both given as UTF-8 paths.
AppPaths windows_app_paths(const std::string& roaming_app_data, const std::string& local_app_data);

// The layout of the platform this shell was built for (platform layer).
AppPaths resolve_app_paths();

}  // namespace orvane
