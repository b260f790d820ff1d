/*
 * Builds the per-user folder names as plain strings, from environment lookups on Linux and from
 * the given folders on Windows; nothing on disk is created or checked.
 */
#include "paths.h"

#include "commands.h"

namespace orvane {

namespace {
// XDG says relative or empty values are to be ignored.
std::optional<std::string> absolute(const EnvLookup& env, const char* name) {
    auto v = env(name);
    if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
    return v;
}
}  // namespace

AppPaths xdg_app_paths(const EnvLookup& env) {
    // Only an unset HOME falls back to /tmp; an empty HOME is kept, which yields paths such as
    // /.config.
    const std::string home = env("HOME").value_or("/tmp");
    const std::string id(kAppIdentifier);
    const std::string config = absolute(env, "XDG_CONFIG_HOME").value_or(home + "/.config");
    const std::string data = absolute(env, "XDG_DATA_HOME").value_or(home + "/.local/share");
    std::string runtime;
    // The runtime folder prefers XDG_RUNTIME_DIR and otherwise falls back to the cache folder.
    if (auto r = absolute(env, "XDG_RUNTIME_DIR")) runtime = *r;
    else runtime = absolute(env, "XDG_CACHE_HOME").value_or(home + "/.cache");
    AppPaths p;
    p.config_dir = config + "/" + id;
    p.data_dir = data + "/" + id;
    p.log_file = p.data_dir + "/logs/" + std::string(kProductName) + ".log";
    p.runtime_dir = runtime;
    return p;
}

AppPaths windows_app_paths(const std::string& roaming_app_data, const std::string& local_app_data) {
    const std::string id(kAppIdentifier);
    auto under = [](std::string folder, const std::string& name) {
        // A backslash is added only when the folder does not already end in a separator, so
        // "C:\Data" and "C:\Data\" both give "C:\Data\name"; an empty folder gives just the name.
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
        return folder + name;
    };
    AppPaths p;
    p.separator = '\\';
    p.config_dir = under(roaming_app_data, id);
    // runtime_dir is left empty on Windows.
    p.data_dir = p.config_dir;
    p.log_file = under(under(under(local_app_data, id), "logs"), std::string(kProductName) + ".log");
    return p;
}

}  // namespace orvane
