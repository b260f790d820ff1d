// Every file the shell keeps, under a user folder with a CJK name. The names are
// checked in the folder's own listing, decoded as UTF-8: a path that went through
// the system's narrow code page would be a garbled folder of another name, and a
// lookup through the same garbling would still find it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "bridge.h"
#include "downloads.h"
#include "file_io.h"
#include "log.h"
#include "native.h"
#include "preferences.h"
#include "window_state.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// Iterates through utf8_path and turns each entry name back with path_utf8, so the set holds names
// as the file system stores them; an unreadable folder gives an empty set.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(utf8_path(folder), ec)) names.insert(path_utf8(entry.path().filename()));
    return names;
}

// Reads through the shell's own reader, so a path it cannot open shows as (unreadable) in the
// failure message.
std::string read_back(const std::string& path) {
    FileRead read = read_whole_file(path);
    return read.text.value_or("(unreadable)");
}

class UnicodePaths : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight random bytes, each cut to one hex digit by its low four bits, tag the folder so
        // repeated or parallel runs do not collide.
        std::string random(8, '\0');
        ASSERT_TRUE(native::random_bytes(reinterpret_cast<unsigned char*>(random.data()), random.size()));
        std::string tag;
        for (unsigned char c : random) tag += "0123456789abcdef"[c & 15];
        base = path_utf8(fs::temp_directory_path()) + "/orvane-路径-" + tag;
        // The home folder mixes CJK characters, a space and a character outside the Basic
        // Multilingual Plane, which takes four UTF-8 bytes.
        home = base + "/用户/张三 😀";
        fs::create_directories(utf8_path(home));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(utf8_path(base), ec);
    }
    std::string base;
    std::string home;
};

TEST_F(UnicodePaths, TheShellsFilesKeepTheirNames) {
    const std::string data = home + "/数据";

    Logger log;
    log.set_stdout(false);
    log.open_file(data + "/日志/Orvane.log");
    ASSERT_TRUE(log.has_file());
    log.write(Level::Info, "路径", "写入中文日志");
    log.open_file("");
    EXPECT_EQ(names_in(data + "/日志"), std::set<std::string>{"Orvane.log"});
    // The checked line has the form [component][LEVEL] message, ended by a newline.
    EXPECT_NE(read_back(data + "/日志/Orvane.log").find("[路径][INFO] 写入中文日志\n"), std::string::npos);

    {
        PreferenceStores stores(data);
        Outcome rid = stores.call("store|load", {{"path", "preferences.json"}});
        ASSERT_TRUE(rid.ok) << rid.value.dump();
        stores.call("store|set", {{"rid", rid.value}, {"key", "备注"}, {"value", "余额提醒"}});
        Outcome saved = stores.call("store|save", {{"rid", rid.value}});
        ASSERT_TRUE(saved.ok) << saved.value.dump();
    }
    // A new instance re-reads from disk, so the CJK key and value must survive both encoding and
    // decoding.
    PreferenceStores again(data);
    Outcome rid = again.call("store|load", {{"path", "preferences.json"}});
    ASSERT_TRUE(rid.ok);
    EXPECT_EQ(again.call("store|get", {{"rid", rid.value}, {"key", "备注"}}).value, Json::array({"余额提醒", true}));

    WindowGeometry g;
    g.x = 12;
    g.y = 34;
    // The config folder does not exist yet; save_window_states creates it.
    ASSERT_TRUE(save_window_states(home + "/配置/.window-state.json", {{"main", g}}));
    EXPECT_EQ(load_window_states(home + "/配置/.window-state.json").windows.at("main").x, 12);

    const std::string report = home + "/季度报告.html";
    Outcome written = write_report_file(report, "<h1>季度报告</h1>");
    ASSERT_TRUE(written.ok) << written.value.dump();
    // The outcome's value is the written path, exactly as it was given.
    EXPECT_EQ(written.value, report);
    EXPECT_EQ(read_back(report), "<h1>季度报告</h1>");

    // The listings prove that each file was created under its UTF-8 name and that nothing else
    // appeared beside it.
    EXPECT_EQ(names_in(home), (std::set<std::string>{"数据", "配置", "季度报告.html"}));
    EXPECT_EQ(names_in(data), (std::set<std::string>{"日志", "preferences.json"}));
    EXPECT_EQ(names_in(home + "/配置"), std::set<std::string>{".window-state.json"});
}

TEST_F(UnicodePaths, DownloadsAvoidTakenCjkNames) {
    // The first call sees a free name. Once replace_file has written it, the second call must pick
    // the (1) variant.
    const std::string first = unique_download_path(home, "线索导出.xlsx", 1);
    ASSERT_FALSE(replace_file(first, "1"));
    const std::string second = unique_download_path(home, "线索导出.xlsx", 1);
    ASSERT_FALSE(replace_file(second, "2"));
    EXPECT_EQ(names_in(home), (std::set<std::string>{"线索导出.xlsx", "线索导出 (1).xlsx"}));
    EXPECT_EQ(read_back(second), "2");
}

}  // namespace
