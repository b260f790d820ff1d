/*
 * Checks that window geometry survives serialize and parse, that bad text gives defaults instead
 * of failing, and that load and save through files cope with a missing folder or corrupt content.
 * JSON of the wrong shape gives no main window, and fields with wrong types fall back one by one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "window_state.h"

using namespace orvane;

namespace {

TEST(WindowState, RoundTripsEveryAspect) {
    WindowGeometry g;
    g.width = 1500;
    g.height = 900;
    g.x = -20;
    g.y = 35;
    g.maximized = true;
    g.fullscreen = true;
    g.decorated = false;
    // Every field is set away from its default, and x is negative, so a round trip that dropped
    // any field would show.
    auto parsed = parse_window_states(serialize_window_states({{"main", g}}));
    ASSERT_FALSE(parsed.error);
    const WindowGeometry& back = parsed.windows.at("main");
    EXPECT_EQ(back.width, 1500);
    EXPECT_EQ(back.height, 900);
    EXPECT_EQ(back.x, -20);
    EXPECT_EQ(back.y, 35);
    EXPECT_TRUE(back.maximized);
    EXPECT_TRUE(back.fullscreen);
    EXPECT_FALSE(back.decorated);
}

TEST(WindowState, BadInputFallsBackToDefaults) {
    for (const char* text : {"", "{", "[]", "null", "\xff\xfe", "{\"main\": 5}"}) {
        auto parsed = parse_window_states(text);
        EXPECT_EQ(parsed.windows.count("main"), 0u) << text;
    }
    // The error flag is checked here only for text that is not JSON.
    EXPECT_TRUE(parse_window_states("{ not json").error);

    // Wrong types and half a position leave those fields at their defaults; tiny sizes are raised.
    auto parsed = parse_window_states(
        R"({"main":{"width":"wide","height":100,"x":10,"maximized":"yes","fullscreen":true}})");
    const WindowGeometry& g = parsed.windows.at("main");
    // The width "wide" is not a number, so the default width stays. The height of 100 is below the
    // minimum and is raised to kMinHeight.
    EXPECT_EQ(g.width, kDefaultWidth);
    EXPECT_EQ(g.height, kMinHeight);
    // x without y is half a position, so x is not kept.
    EXPECT_FALSE(g.x);
    // "yes" is not a boolean, so maximized stays false, while fullscreen true is taken.
    EXPECT_FALSE(g.maximized);
    EXPECT_TRUE(g.fullscreen);
}

TEST(WindowState, FilesMissingOrCorruptDoNotFail) {
    auto dir = std::filesystem::temp_directory_path() / ("orvane-ws-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto path = (dir / "sub" / ".window-state.json").string();
    // A missing file is no error; it just gives no windows.
    auto missing = load_window_states(path);
    EXPECT_FALSE(missing.error);
    EXPECT_TRUE(missing.windows.empty());

    WindowGeometry g;
    g.x = 5;
    g.y = 6;
    // Saving creates the missing sub folder.
    ASSERT_TRUE(save_window_states(path, {{"main", g}}));
    EXPECT_EQ(load_window_states(path).windows.at("main").x, 5);

    std::ofstream(path, std::ios::trunc) << "garbage";
    auto corrupt = load_window_states(path);
    // Corrupt content sets error and gives no windows.
    EXPECT_TRUE(corrupt.error);
    EXPECT_TRUE(corrupt.windows.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
