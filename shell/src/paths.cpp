#include "paths.h"

#include <unistd.h>

#include <cstdlib>

#include "commands.h"

namespace orvane {

std::optional<std::string> process_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

namespace {
// XDG says relative or empty values are to be ignored.
std::optional<std::string> absolute(const EnvLookup& env, const char* name) {
    auto v = env(name);
    if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
    return v;
}
}  // namespace

AppPaths resolve_app_paths(const EnvLookup& env) {
    const std::string home = env("HOME").value_or("/tmp");
    const std::string id(kAppIdentifier);
    const std::string config = absolute(env, "XDG_CONFIG_HOME").value_or(home + "/.config");
    const std::string data = absolute(env, "XDG_DATA_HOME").value_or(home + "/.local/share");
    std::string runtime;
    if (auto r = absolute(env, "XDG_RUNTIME_DIR")) runtime = *r;
    else runtime = absolute(env, "XDG_CACHE_HOME").value_or(home + "/.cache");
    AppPaths p;
    p.config_dir = config + "/" + id;
    p.data_dir = data + "/" + id;
    p.log_file = p.data_dir + "/logs/" + std::string(kProductName) + ".log";
    p.runtime_dir = runtime;
    return p;
}

}  // namespace orvane
