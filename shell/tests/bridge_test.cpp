#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge.h"
#include "executor_fakes.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class FakeHost : public BridgeHost {
public:
    void eval_script(const std::string& script) override { scripts.push_back(script); }
    void post(std::function<void()> fn) override { fn(); }
    void start_dragging() override { ++drags; }
    void toggle_maximize() override { ++toggles; }
    std::optional<std::string> open_url(const std::string& url) override {
        opened.push_back(url);
        return std::nullopt;
    }
    void choose_save_path(const std::string& name,
                          std::function<void(std::optional<Outcome>, std::optional<std::string>)> done) override {
        proposed = name;
        done(dialog_failure, dialog_answer);
    }
    std::vector<std::string> scripts, opened;
    int drags = 0, toggles = 0;
    std::string proposed;
    std::optional<Outcome> dialog_failure;
    std::optional<std::string> dialog_answer;
};

class NullStore : public SecretStore {
public:
    Read read() override {
        Read r;
        if (bytes) {
            r.found = true;
            r.bytes = *bytes;
        }
        return r;
    }
    std::optional<std::string> write(const std::vector<unsigned char>& b) override {
        bytes = b;
        return std::nullopt;
    }
    std::optional<std::string> remove() override {
        bytes.reset();
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes;
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest()
        : dir(fs::temp_directory_path() / ("orvane-bridge-" + std::to_string(::getpid()))),
          vault(store),
          prefs(dir.string()),
          bridge(host, vault, nullptr, prefs) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~BridgeTest() override { fs::remove_all(dir); }

    Outcome call(const std::string& cmd, Json args = Json::object()) {
        std::optional<Outcome> got;
        bridge.dispatch(cmd, args, [&](Outcome o) { got = std::move(o); });
        EXPECT_TRUE(got) << cmd << " never replied";
        return got.value_or(Outcome::failure("no reply"));
    }

    fs::path dir;
    FakeHost host;
    NullStore store;
    TokenVault vault;
    PreferenceStores prefs;
    Bridge bridge;
};

TEST_F(BridgeTest, TokenCommandsRoundTrip) {
    EXPECT_EQ(call("load_token").value, nullptr);
    EXPECT_TRUE(call("save_token", {{"token", "令牌😀"}}).ok);
    EXPECT_EQ(store.bytes->size(), 8u);  // four UTF-16 units
    EXPECT_EQ(call("load_token").value, "令牌😀");
    EXPECT_TRUE(call("clear_token").ok);
    EXPECT_TRUE(call("clear_token").ok);
    EXPECT_EQ(call("load_token").value, nullptr);
}

TEST_F(BridgeTest, MessagesReplyThroughResolveAndBadOnesAreRefused) {
    bridge.on_message(R"({"id":7,"cmd":"load_token","args":{}})");
    bridge.on_message(R"({"id":8,"cmd":"fs|write","args":{}})");
    bridge.on_message(R"({"id":9,"cmd":"run_local_executor","args":{"recordId":"r","apiBase":"x","chromePort":70000}})");
    bridge.on_message(R"(not json)");
    bridge.on_message(R"({"cmd":"load_token"})");
    ASSERT_EQ(host.scripts.size(), 3u);
    EXPECT_EQ(host.scripts[0], "window.__ORVANE_IPC__.__resolve(7, true, null);");
    EXPECT_EQ(host.scripts[1], "window.__ORVANE_IPC__.__resolve(8, false, \"不允许的操作：fs|write\");");
    EXPECT_NE(host.scripts[2].find("__resolve(9, false, \"命令 run_local_executor 的参数 chromePort"), std::string::npos);
}

TEST_F(BridgeTest, EventsReachLiveSubscriptionsWithOrderedPayload) {
    Json first = call("event|listen", {{"event", "local-executor-status"}, {"handler", 11}}).value;
    Json second = call("event|listen", {{"event", "local-executor-log"}, {"handler", 12}}).value;
    EXPECT_NE(first, second);
    host.scripts.clear();

    bridge.emit("local-executor-status", status_payload("r1", "started", std::nullopt, "正在启动本机执行器"));
    ASSERT_EQ(host.scripts.size(), 1u);
    EXPECT_EQ(host.scripts[0],
              "window.__ORVANE_IPC__.__callback(11, {\"event\":\"local-executor-status\",\"id\":" + first.dump() +
                  ",\"payload\":{\"record_id\":\"r1\",\"status\":\"started\",\"exit_code\":null,"
                  "\"message\":\"正在启动本机执行器\"}});");

    EXPECT_TRUE(call("event|unlisten", {{"event", "local-executor-status"}, {"eventId", first}}).ok);
    host.scripts.clear();
    bridge.emit("local-executor-status", status_payload("r1", "succeeded", 0, "本机发布完成"));
    EXPECT_TRUE(host.scripts.empty());
    bridge.emit("local-executor-log", log_payload("r1", "stdout", "a \"quoted\" </script> line"));
    ASSERT_EQ(host.scripts.size(), 1u);
    EXPECT_NE(host.scripts[0].find(R"({"record_id":"r1","stream":"stdout","line":"a \"quoted\" </script> line"})"),
              std::string::npos);
}

TEST_F(BridgeTest, ANewDocumentDropsTheOldPagesSubscriptions) {
    call("event|listen", {{"event", "local-executor-status"}, {"handler", 1}});
    bridge.on_page_replaced();
    // The reloaded page numbers its callbacks from 1 again.
    Json fresh = call("event|listen", {{"event", "local-executor-status"}, {"handler", 1}}).value;
    host.scripts.clear();
    bridge.emit("local-executor-status", status_payload("r1", "started", std::nullopt, "正在启动本机执行器"));
    ASSERT_EQ(host.scripts.size(), 1u);
    EXPECT_NE(host.scripts[0].find("\"id\":" + fresh.dump() + ","), std::string::npos);
}

TEST_F(BridgeTest, PlatformOperationsAreLimitedToTheGrantedOnes) {
    EXPECT_TRUE(call("window|start_dragging").ok);
    EXPECT_TRUE(call("window|toggle_maximize").ok);
    EXPECT_EQ(host.drags, 1);
    EXPECT_EQ(host.toggles, 1);
    for (const char* url : {"https://example.com/a", "http://x", "mailto:a@b.c", "tel:+86123", "HTTPS://UP.CASE"})
        EXPECT_TRUE(call("opener|open_url", {{"url", url}}).ok) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "orvane://app/x", "smb://host/share", ""})
        EXPECT_FALSE(call("opener|open_url", {{"url", url}}).ok) << url;
    EXPECT_EQ(host.opened.size(), 5u);
    EXPECT_TRUE(call("log|write", {{"level", 5}, {"message", "未捕获错误：x"}, {"location", "f@a.js:1:2"}}).ok);
    EXPECT_FALSE(call("log|write", {{"level", 9}, {"message", "x"}}).ok);
    EXPECT_FALSE(call("window|close").ok);
    EXPECT_FALSE(call("run_local_executor", {{"recordId", "r"}, {"apiBase", "http://x"}, {"chromePort", 1}}).ok);
}

TEST_F(BridgeTest, ReportSaveWritesUtf8ReplacingTheFileOrReportsCancelAndFailures) {
    const std::string path = (dir / "报告.html").string();
    std::ofstream(path) << std::string(5000, 'o');  // longer than the new content
    host.dialog_answer = path;
    const std::string content = "<h1>季度报告</h1>\r\nline\n";
    std::optional<Outcome> got;
    bridge.dispatch("save_report_file", {{"fileName", "报告"}, {"content", content}},
                    [&](Outcome o) { got = std::move(o); });
    for (int i = 0; i < 200 && !got; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->value, path);
    EXPECT_EQ(host.proposed, "报告");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), content);

    host.dialog_answer.reset();
    EXPECT_EQ(call("save_report_file", {{"fileName", "a.html"}, {"content", "x"}}).value, nullptr);

    host.dialog_failure = Outcome::failure("保存路径无效：not local");
    EXPECT_EQ(call("save_report_file", {{"fileName", "a.html"}, {"content", "x"}}).value, "保存路径无效：not local");
}

TEST(ReportFile, UnwritableLocationGivesWriteFailedWithReason) {
    Outcome out = write_report_file("/nonexistent-dir/x/report.html", "x");
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.value.get<std::string>().rfind("写入文件失败：", 0), 0u);
    EXPECT_GT(out.value.get<std::string>().size(), std::string("写入文件失败：").size());
}

TEST(UserScript, DefinesBridgeAndConfigOnlyForValidAddress) {
    std::string plain = bridge_user_script(std::nullopt);
    EXPECT_NE(plain.find("window.__ORVANE_SHELL__ = true"), std::string::npos);
    EXPECT_NE(plain.find("window.__ORVANE_IPC__ = {"), std::string::npos);
    EXPECT_NE(plain.find("messageHandlers.orvane"), std::string::npos);
    EXPECT_EQ(plain.find("__ORVANE_CONFIG__"), std::string::npos);

    std::string with = bridge_user_script(std::string("http://127.0.0.1:4100/api/v1"));
    EXPECT_NE(with.find(R"(window.__ORVANE_CONFIG__ = { api_base_url: "http://127.0.0.1:4100/api/v1" };)"),
              std::string::npos);
    for (const char* bad : {"ftp://x/api/v1", "http://a b", "javascript:alert(1)", ""})
        EXPECT_EQ(bridge_user_script(std::string(bad)).find("__ORVANE_CONFIG__ ="), std::string::npos) << bad;
    // A quote cannot end the string early: the value is written as a JSON string.
    std::string quoted = bridge_user_script(std::string("http://x\"};alert(1);//"));
    EXPECT_NE(quoted.find(R"(api_base_url: "http://x\"};alert(1);//" };)"), std::string::npos);
}

}  // namespace
