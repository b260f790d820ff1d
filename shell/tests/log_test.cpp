/*
 * Tests format_log_line and Logger's file output. The format test renders a fixed UTC time as
 * bracketed date and time followed by target and level; the file tests write through a Logger with
 * stdout off into a fresh folder under the temp directory and read the file back. They check that
 * Trace and Debug never reach the file, that missing folders are created, that the file stays at
 * or under kLogFileCap while keeping the newest records, that a reopened file continues from its
 * size, and that a blocked folder leaves the logger without a file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "log.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    // Binary mode keeps line endings as written, so the "\n" checks hold on every platform.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path fresh_dir(const char* name) {
    // The process id and test name keep runs apart; the folder is removed but not created, so
    // open_file must create it.
    fs::path dir = fs::temp_directory_path() / ("orvane-log-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    return dir;
}

TEST(LogFormat, IsBracketedUtc) {
    // 2026-12-15 03:04:05 UTC
    std::time_t t = 1797303845;
    EXPECT_EQ(format_log_line(t, "orvane::bridge", Level::Warn, "你好"),
              "[2026-12-15][03:04:05][orvane::bridge][WARN] 你好");
    // The bracketed date and time fields take 12 + 10 = 22 characters, so substr(22) starts at the
    // target.
    EXPECT_EQ(format_log_line(t, "webview", Level::Error, "x").substr(22), "[webview][ERROR] x");
    // An empty message still leaves the space after the level.
    EXPECT_EQ(format_log_line(t, "t", Level::Info, "").substr(22), "[t][INFO] ");
}

TEST(LogFile, DropsDebugAndTraceAndCreatesFolders) {
    auto dir = fresh_dir("levels");
    Logger log;
    log.set_stdout(false);
    // Both the folder and its logs subfolder are missing; open_file must create them.
    log.open_file((dir / "logs" / "Orvane.log").string());
    ASSERT_TRUE(log.has_file());
    log.write(Level::Trace, "t", "trace");
    log.write(Level::Debug, "t", "debug");
    log.write(Level::Info, "t", "info");
    log.write(Level::Error, "t", "error");
    std::string text = slurp(dir / "logs" / "Orvane.log");
    EXPECT_EQ(text.find("trace"), std::string::npos);
    EXPECT_EQ(text.find("debug"), std::string::npos);
    EXPECT_NE(text.find("[t][INFO] info\n"), std::string::npos);
    EXPECT_NE(text.find("[t][ERROR] error\n"), std::string::npos);
    log.open_file("");  // Windows keeps a folder whose file is open
    fs::remove_all(dir);
}

TEST(LogFile, NeverExceedsCapAndKeepsOnlyCurrentContent) {
    auto dir = fresh_dir("cap");
    const auto path = dir / "Orvane.log";
    {
        Logger log;
        log.set_stdout(false);
        log.open_file(path.string());
        for (int i = 0; i < 2000; ++i) {
            log.write(Level::Info, "cap", "line " + std::to_string(i) + std::string(40, '.'));
            // Checked after every write, not only at the end, so the file may not pass the cap
            // even briefly.
            ASSERT_LE(fs::file_size(path), kLogFileCap);
        }
        log.write(Level::Info, "cap", std::string(100000, 'z'));  // one record above the cap
        ASSERT_LE(fs::file_size(path), kLogFileCap);
        log.write(Level::Info, "cap", "the newest");
    }
    std::string text = slurp(path);
    // The oldest line is gone: only the current content survives the cap.
    EXPECT_EQ(text.find("line 0..."), std::string::npos);
    EXPECT_NE(text.find("the newest"), std::string::npos);
    // The file reopened later continues from its size, still under the cap.
    Logger again;
    again.set_stdout(false);
    again.open_file(path.string());
    for (int i = 0; i < 100; ++i) again.write(Level::Info, "cap", std::string(1000, 'q'));
    EXPECT_LE(fs::file_size(path), kLogFileCap);
    again.open_file("");
    fs::remove_all(dir);
}

TEST(LogFile, UnwritableFolderLeavesStdoutOnly) {
    auto dir = fresh_dir("blocked");
    fs::create_directories(dir);
    // A regular file named logs makes creating the folder fail.
    std::ofstream(dir / "logs") << "a file where the folder should be";
    Logger log;
    log.set_stdout(false);
    log.open_file((dir / "logs" / "Orvane.log").string());
    EXPECT_FALSE(log.has_file());
    // Writing with no file open must still return normally.
    log.write(Level::Error, "t", "still fine");
    fs::remove_all(dir);
}

}  // namespace
