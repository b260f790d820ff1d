/*
 * Checks how the per-platform folder builders turn an environment, or two Windows folder strings,
 * into the shell's file locations. env_of wraps a fixed map as the EnvLookup callback, so
 * xdg_app_paths sees exactly the listed variables and nothing of the real process environment. The
 * XDG cases cover absolute values that are honoured and the fallbacks under HOME. The Windows case
 * covers both trailing-separator styles and non-ASCII folders.
 */
#include <gtest/gtest.h>

#include <map>

#include "paths.h"

using namespace orvane;

namespace {

// Captures the map by value, so the returned lookup stays valid after the caller's temporary map
// is gone; a name absent from the map reads as unset (nullopt), not as an empty string.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(AppPaths, XdgFoldersNamedAfterTheIdentifier) {
    // Every XDG value here is absolute, so the config, data and runtime roots come from them and
    // HOME goes unused.
    auto p = xdg_app_paths(env_of({{"HOME", "/home/u"},
                                       {"XDG_CONFIG_HOME", "/cfg"},
                                       {"XDG_DATA_HOME", "/data"},
                                       {"XDG_RUNTIME_DIR", "/run/user/1"}}));
    EXPECT_EQ(p.window_state_file(), "/cfg/com.tallow.desktop/.window-state.json");
    EXPECT_EQ(p.preferences_dir(), "/data/com.tallow.desktop");
    // The log lives under the data root, in a logs folder inside the identifier folder, not under
    // the config root.
    EXPECT_EQ(p.log_file, "/data/com.tallow.desktop/logs/Orvane.log");
    EXPECT_EQ(p.runtime_dir, "/run/user/1");
}

TEST(AppPaths, RelativeOrEmptyXdgValuesAreIgnored) {
    // A relative XDG_CONFIG_HOME and an empty XDG_DATA_HOME both count as unset, so each falls
    // back to its HOME default: ~/.config and ~/.local/share.
    auto p = xdg_app_paths(
        env_of({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}, {"XDG_DATA_HOME", ""}}));
    EXPECT_EQ(p.window_state_file(), "/home/u/.config/com.tallow.desktop/.window-state.json");
    EXPECT_EQ(p.log_file, "/home/u/.local/share/com.tallow.desktop/logs/Orvane.log");
    // With XDG_RUNTIME_DIR absent, the runtime folder falls back to HOME/.cache.
    EXPECT_EQ(p.runtime_dir, "/home/u/.cache");
}

TEST(AppPaths, WindowsFoldersNamedAfterTheIdentifier) {
    struct Case {
        const char* roaming;
        const char* local;
    };
    // A trailing separator must not double; CJK user folders pass through as UTF-8.
    for (const Case& c : {Case{"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Local"},
                          Case{"C:\\Users\\u\\AppData\\Roaming\\", "C:\\Users\\u\\AppData\\Local\\"}}) {
        // Both cases must give identical paths: with or without the trailing backslash, the join
        // leaves exactly one separator.
        auto p = windows_app_paths(c.roaming, c.local);
        EXPECT_EQ(p.window_state_file(), "C:\\Users\\u\\AppData\\Roaming\\com.tallow.desktop\\.window-state.json");
        EXPECT_EQ(p.preferences_dir(), "C:\\Users\\u\\AppData\\Roaming\\com.tallow.desktop");
        EXPECT_EQ(p.log_file, "C:\\Users\\u\\AppData\\Local\\com.tallow.desktop\\logs\\Orvane.log");
    }
    auto cjk = windows_app_paths("D:\\用户\\数据", "D:\\用户\\本地");
    EXPECT_EQ(cjk.log_file, "D:\\用户\\本地\\com.tallow.desktop\\logs\\Orvane.log");
}

}  // namespace
