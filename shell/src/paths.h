// Per-user folders, named after the application identifier (XDG layout).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvane {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

std::optional<std::string> process_env(const char* name);

struct AppPaths {
    std::string config_dir;   // .window-state.json
    std::string data_dir;     // preferences.json
    std::string log_file;     // logs/Orvane.log under the local data folder
    std::string runtime_dir;  // single-instance lock and socket

    std::string window_state_file() const { return config_dir + "/.window-state.json"; }
    std::string preferences_dir() const { return data_dir; }
};

AppPaths resolve_app_paths(const EnvLookup& env = process_env);

}  // namespace orvane
