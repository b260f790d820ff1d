/*
 * Tests the Bridge that connects the web page to native commands. FakeHost records the scripts it
 * evaluates and controls when posted work and save dialogs finish. NullStore is an in-memory
 * credential store behind a real TokenVault. Tests drive the bridge through dispatch with a reply
 * callback, or through on_message with raw text, and read the replies back as __resolve and
 * __events scripts. They cover the page key, argument and permission checks, event subscriptions
 * across page reloads and shut_down, batching and bounding of event floods, and the helpers for
 * message text, report files and the user script.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <deque>
#include <sstream>

#include "bridge.h"
#include "executor_fakes.h"
#include "native.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class FakeHost : public BridgeHost {
public:
    // Every script the bridge evaluates is kept in order, so tests can compare the exact text.
    void eval_script(const std::string& script) override { scripts.push_back(script); }
    void post(std::function<void()> fn) override {
        // With defer off, posted work runs at once, so replies arrive before dispatch or
        // on_message returns.
        if (defer) posted.push_back(std::move(fn));
        else fn();
    }
    // Runs what was posted the way the main loop does: in order, one at a time.
    void run_posted() {
        while (!posted.empty()) {
            // fn is moved out and popped before it runs, so work it posts joins the back of the
            // queue and this loop runs it too.
            auto fn = std::move(posted.front());
            posted.pop_front();
            fn();
        }
    }
    void start_dragging() override { ++drags; }
    void toggle_maximize() override { ++toggles; }
    // Records each URL the bridge lets through and always reports success, so opened counts only
    // the URLs that were allowed.
    std::optional<std::string> open_url(const std::string& url) override {
        opened.push_back(url);
        return std::nullopt;
    }
    void choose_save_path(const std::string& name,
                          std::function<void(std::optional<Outcome>, std::optional<std::string>)> done) override {
        proposed = name;
        // With hold_dialog set, the callback is kept for the test to call later. Otherwise it
        // answers at once with dialog_failure and dialog_answer.
        if (hold_dialog) held_dialog = std::move(done);
        else done(dialog_failure, dialog_answer);
    }
    std::vector<std::string> scripts, opened;
    int drags = 0, toggles = 0;
    std::string proposed;
    std::optional<Outcome> dialog_failure;
    std::optional<std::string> dialog_answer;
    bool hold_dialog = false;  // keep the dialog open until the test answers
    std::function<void(std::optional<Outcome>, std::optional<std::string>)> held_dialog;
    bool defer = false;  // posted work waits for run_posted()
    std::deque<std::function<void()>> posted;
};

class NullStore : public SecretStore {
public:
    Read read() override {
        Read r;
        // Unset bytes means no credential, which read reports as not found.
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
    // Removing when nothing is stored also succeeds, as the SecretStore contract requires.
    std::optional<std::string> remove() override {
        bytes.reset();
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes;
};

class BridgeTest : public ::testing::Test {
protected:
    // The directory name includes the process id, and the directory is emptied first in case an
    // earlier run left files. The members are declared so that store, vault and prefs exist before
    // bridge is built from them.
    BridgeTest()
        : dir(fs::temp_directory_path() / ("orvane-bridge-" + std::to_string(::getpid()))),
          vault(store),
          prefs(dir.string()),
          bridge(host, vault, nullptr, prefs) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~BridgeTest() override { fs::remove_all(dir); }

    // A message as the injected script writes it.
    std::string message(long long id, const std::string& cmd, const std::string& args_json = "{}") {
        // Carries the bridge's own page key; without it on_message ignores the text.
        return R"({"id":)" + std::to_string(id) + R"(,"key":")" + bridge.page_key() + R"(","cmd":")" + cmd +
               R"(","args":)" + args_json + "}";
    }

    Outcome call(const std::string& cmd, Json args = Json::object()) {
        std::optional<Outcome> got;
        // call expects dispatch to reply before it returns. If it does not, the test fails and a
        // "no reply" failure is returned in its place.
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

// 令牌😀 is two BMP units plus one surrogate pair, which makes four units or eight bytes. Clearing
// twice shows that removing an absent token still succeeds.
TEST_F(BridgeTest, TokenCommandsRoundTrip) {
    EXPECT_EQ(call("load_token").value, nullptr);
    EXPECT_TRUE(call("save_token", {{"token", "令牌😀"}}).ok);
    EXPECT_EQ(store.bytes->size(), 8u);  // four UTF-16 units
    EXPECT_EQ(call("load_token").value, "令牌😀");
    EXPECT_TRUE(call("clear_token").ok);
    EXPECT_TRUE(call("clear_token").ok);
    EXPECT_EQ(call("load_token").value, nullptr);
}

// Five messages give three replies. The forbidden command and the chromePort of 70000 (above
// 65535) are refused under their ids. Text that is not JSON, and a message without an id, get no
// answer at all.
TEST_F(BridgeTest, MessagesReplyThroughResolveAndBadOnesAreRefused) {
    bridge.on_message(message(7, "load_token"));
    bridge.on_message(message(8, "fs|write"));
    bridge.on_message(message(9, "run_local_executor", R"({"recordId":"r","apiBase":"x","chromePort":70000})"));
    bridge.on_message(R"(not json)");
    bridge.on_message(R"({"key":")" + bridge.page_key() + R"(","cmd":"load_token"})");
    ASSERT_EQ(host.scripts.size(), 3u);
    EXPECT_EQ(host.scripts[0], "window.__ORVANE_IPC__.__resolve(7, true, null);");
    EXPECT_EQ(host.scripts[1], "window.__ORVANE_IPC__.__resolve(8, false, \"不允许的操作：fs|write\");");
    EXPECT_NE(host.scripts[2].find("__resolve(9, false, \"命令 run_local_executor 的参数 chromePort"), std::string::npos);
}

TEST_F(BridgeTest, EventsReachLiveSubscriptionsWithOrderedPayload) {
    // Each listen returns a distinct event id. That id appears in every delivered event and is
    // what unlisten needs.
    Json first = call("event|listen", {{"event", "local-executor-status"}, {"handler", 11}}).value;
    Json second = call("event|listen", {{"event", "local-executor-log"}, {"handler", 12}}).value;
    EXPECT_NE(first, second);
    host.scripts.clear();

    bridge.emit("local-executor-status", status_payload("r1", "started", std::nullopt, "正在启动本机执行器"));
    ASSERT_EQ(host.scripts.size(), 1u);
    // One event is sent as a batch of [handler, event] pairs. The payload keys keep the order
    // record_id, status, exit_code, message, and the absent exit code is written as null.
    EXPECT_EQ(host.scripts[0],
              "window.__ORVANE_IPC__.__events([[11,{\"event\":\"local-executor-status\",\"id\":" + first.dump() +
                  ",\"payload\":{\"record_id\":\"r1\",\"status\":\"started\",\"exit_code\":null,"
                  "\"message\":\"正在启动本机执行器\"}}]]);");

    EXPECT_TRUE(call("event|unlisten", {{"event", "local-executor-status"}, {"eventId", first}}).ok);
    host.scripts.clear();
    bridge.emit("local-executor-status", status_payload("r1", "succeeded", 0, "本机发布完成"));
    // After unlisten, the status event has no subscriber, so no script is evaluated at all.
    EXPECT_TRUE(host.scripts.empty());
    bridge.emit("local-executor-log", log_payload("r1", "stdout", "a \"quoted\" </script> line"));
    ASSERT_EQ(host.scripts.size(), 1u);
    // The quotes are escaped as JSON string escapes, and the </script> text is expected verbatim
    // inside the string.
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
    // These five are expected to pass, including an upper-case scheme. The five refused below
    // never reach the host, so opened ends up holding exactly five.
    for (const char* url : {"https://example.com/a", "http://x", "mailto:a@b.c", "tel:+86123", "HTTPS://UP.CASE"})
        EXPECT_TRUE(call("opener|open_url", {{"url", url}}).ok) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "orvane://app/x", "smb://host/share", ""})
        EXPECT_FALSE(call("opener|open_url", {{"url", url}}).ok) << url;
    EXPECT_EQ(host.opened.size(), 5u);
    EXPECT_TRUE(call("log|write", {{"level", 5}, {"message", "未捕获错误：x"}, {"location", "f@a.js:1:2"}}).ok);
    // Level 5 is accepted and level 9 is refused, and window|close is not among the granted
    // operations.
    EXPECT_FALSE(call("log|write", {{"level", 9}, {"message", "x"}}).ok);
    EXPECT_FALSE(call("window|close").ok);
    // run_local_executor is refused here even though its arguments are well formed.
    EXPECT_FALSE(call("run_local_executor", {{"recordId", "r"}, {"apiBase", "http://x"}, {"chromePort", 1}}).ok);
}

TEST_F(BridgeTest, ReportSaveWritesUtf8ReplacingTheFileOrReportsCancelAndFailures) {
    const std::string path = path_utf8(dir / utf8_path("报告.html"));
    // The existing file is longer than the new content, so a write that kept old bytes would leave
    // trailing o characters.
    std::ofstream(utf8_path(path)) << std::string(5000, 'o');  // longer than the new content
    host.dialog_answer = path;
    const std::string content = "<h1>季度报告</h1>\r\nline\n";
    std::optional<Outcome> got;
    bridge.dispatch("save_report_file", {{"fileName", "报告"}, {"content", content}},
                    [&](Outcome o) { got = std::move(o); });
    // The reply may come after dispatch returns, so the test polls for up to about one second (200
    // × 5 ms).
    for (int i = 0; i < 200 && !got; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->value, path);
    EXPECT_EQ(host.proposed, "报告");
    std::ifstream in(utf8_path(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The content must come back byte for byte, with \r\n left as written.
    EXPECT_EQ(ss.str(), content);

    host.dialog_answer.reset();
    // No path from the dialog counts as a cancel: the reply's value is null.
    EXPECT_EQ(call("save_report_file", {{"fileName", "a.html"}, {"content", "x"}}).value, nullptr);

    host.dialog_failure = Outcome::failure("保存路径无效：not local");
    // The dialog's failure text is passed through as the reply's value.
    EXPECT_EQ(call("save_report_file", {{"fileName", "a.html"}, {"content", "x"}}).value, "保存路径无效：not local");
}

TEST_F(BridgeTest, EveryMessageWithAnIdIsAnswered) {
    // 150 000 opening and 150 000 closing brackets, deep enough to be refused as too deep.
    const std::string deep = std::string(150000, '[') + std::string(150000, ']');
    struct Case {
        const char* what;
        std::string raw;
        bool ok;
        std::string answer;  // the rejection text, or empty for a success
    };
    // Lone surrogate escapes are accepted, while cut-off JSON and over-deep nesting are refused
    // with the bridge's fixed texts. Every case still gets exactly one reply.
    const std::vector<Case> cases = {
        {"lone high surrogate in a log record", message(1, "log|write", R"({"level":5,"message":"a\ud800b"})"), true, ""},
        {"lone low surrogate at the end", message(2, "log|write", R"({"level":5,"message":"x\udc00"})"), true, ""},
        {"high surrogate followed by another high one",
         message(3, "log|write", R"({"level":5,"message":"\ud800\ud801\udc01"})"), true, ""},
        {"text that is not JSON after the head", message(4, "log|write", R"({"level":5,)"), false,
         std::string(kMessageUnreadable)},
        {"arguments nested 150 000 deep", message(5, "store|set", R"({"rid":1,"key":"k","value":)" + deep + "}"),
         false, std::string(kMessageTooDeep)},
    };
    for (const auto& c : cases) {
        host.scripts.clear();
        bridge.on_message(c.raw);
        ASSERT_EQ(host.scripts.size(), 1u) << c.what;
        Json answer = c.ok ? Json(nullptr) : Json(c.answer);
        // The id is the case's position plus one, which matches the ids written into the cases.
        const std::string id = std::to_string(&c - cases.data() + 1);
        EXPECT_EQ(host.scripts[0], "window.__ORVANE_IPC__.__resolve(" + id + ", " + (c.ok ? "true" : "false") + ", " +
                                       answer.dump() + ");")
            << c.what;
    }
}

TEST_F(BridgeTest, ReportTextWithALoneSurrogateIsSavedWithAReplacementCharacter) {
    const std::string path = (dir / "r.html").string();
    host.dialog_answer = path;
    // Posted work runs only when the loop below calls run_posted, standing in for the main loop
    // while the test waits for the reply, for up to about two seconds.
    host.defer = true;
    bridge.on_message(message(3, "save_report_file", R"({"fileName":"r.html","content":"<p>\ud83d</p>"})"));
    for (int i = 0; i < 400 && host.scripts.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        host.run_posted();
    }
    ASSERT_EQ(host.scripts.size(), 1u);
    EXPECT_EQ(host.scripts[0], "window.__ORVANE_IPC__.__resolve(3, true, " + Json(path).dump() + ");");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "<p>\xEF\xBF\xBD</p>");
}

TEST_F(BridgeTest, MessagesWithoutThePageKeyAreIgnored) {
    // Another frame can post to the channel but does not know the key.
    const std::string other = R"({"id":1,"key":"guess","cmd":"save_token","args":{"token":"x"}})";
    const std::string none = R"({"id":2,"cmd":"save_token","args":{"token":"x"}})";
    // Cut-off text under a wrong key also gets no reply. A message carrying the right key is
    // answered with kMessageUnreadable instead.
    const std::string broken = R"({"id":3,"key":"guess","cmd":"save_token","args":{"token":"\ud800)";
    for (const auto& raw : {other, none, broken}) bridge.on_message(raw);
    EXPECT_TRUE(host.scripts.empty());
    EXPECT_FALSE(store.bytes);
    EXPECT_EQ(bridge.page_key().size(), 32u);
    // The key is 32 characters long, and a second Bridge built from the same parts gets a
    // different key.
    EXPECT_NE(bridge.page_key(), Bridge(host, vault, nullptr, prefs).page_key());
}

TEST_F(BridgeTest, AnswersForAPageThatWentAwayAreDropped) {
    host.hold_dialog = true;
    bridge.on_message(message(1, "save_report_file", R"({"fileName":"a.html","content":"x"})"));
    ASSERT_TRUE(host.held_dialog);
    // The held dialog belongs to the replaced page. Its late answer must produce nothing, even
    // though the new page's first call also uses id 1.
    bridge.on_page_replaced();
    // The new page's first call has id 1 as well; the old dialog's answer must not settle it.
    host.held_dialog(std::nullopt, std::nullopt);
    EXPECT_TRUE(host.scripts.empty());
    bridge.on_message(message(1, "load_token"));
    EXPECT_EQ(host.scripts, std::vector<std::string>{"window.__ORVANE_IPC__.__resolve(1, true, null);"});
}

TEST_F(BridgeTest, NothingReachesTheViewAfterShutDown) {
    host.hold_dialog = true;
    call("event|listen", {{"event", "local-executor-log"}, {"handler", 1}});
    bridge.on_message(message(1, "save_report_file", R"({"fileName":"a.html","content":"x"})"));
    host.defer = true;
    bridge.emit("local-executor-log", log_payload("r", "stdout", "queued before"));
    // shut_down comes after a delivery is already queued. The queued delivery, later emits, the
    // held dialog's answer and a new message must all stay silent.
    bridge.shut_down();
    host.scripts.clear();
    host.run_posted();
    bridge.emit("local-executor-log", log_payload("r", "stdout", "after"));
    host.run_posted();
    host.held_dialog(std::nullopt, std::nullopt);
    bridge.on_message(message(2, "load_token"));
    EXPECT_TRUE(host.scripts.empty());
}

// The events of every delivery script, as [callback id, event] pairs.
std::vector<Json> delivered(const std::vector<std::string>& scripts) {
    // Each delivery script is this head, then a JSON array, then ");", so the array is what lies
    // between the head and the last two characters.
    const std::string head = "window.__ORVANE_IPC__.__events(";
    std::vector<Json> out;
    for (const auto& s : scripts) {
        // rfind at position 0 tests that the script starts with the head.
        EXPECT_EQ(s.rfind(head, 0), 0u) << s.substr(0, 80);
        Json batch = Json::parse(s.substr(head.size(), s.size() - head.size() - 2));
        for (auto& e : batch) out.push_back(e);
    }
    return out;
}

TEST_F(BridgeTest, OutputFloodIsDeliveredInFewEvaluationsAndStaysBounded) {
    call("event|listen", {{"event", "local-executor-log"}, {"handler", 4}});
    call("event|listen", {{"event", "local-executor-status"}, {"handler", 5}});
    host.scripts.clear();
    host.defer = true;

    // Lines that arrive within one main-loop turn travel together, in order.
    const std::size_t lines = 3 * kMaxEventsPerDelivery + 7;
    for (std::size_t i = 0; i < lines; ++i) bridge.emit("local-executor-log", log_payload("r", "stdout", std::to_string(i)));
    // All emits made before the loop turn share a single posted task.
    EXPECT_EQ(host.posted.size(), 1u);
    host.run_posted();
    EXPECT_EQ(host.scripts.size(), 4u);
    auto events = delivered(host.scripts);
    ASSERT_EQ(events.size(), lines);
    for (std::size_t i = 0; i < lines; ++i) {
        EXPECT_EQ(events[i][0], 4);
        EXPECT_EQ(events[i][1]["payload"]["line"], std::to_string(i));
    }

    // More than the page can take: lines past the bound go, the final status does not.
    host.scripts.clear();
    // Only kMaxQueuedEvents log lines are expected to be delivered, and the 5000 extra are
    // dropped. The status emitted after them must still arrive, and arrive last, for a total of
    // kMaxQueuedEvents + 1.
    for (std::size_t i = 0; i < kMaxQueuedEvents + 5000; ++i)
        bridge.emit("local-executor-log", log_payload("r", "stdout", "x"));
    bridge.emit("local-executor-status", status_payload("r", "succeeded", 0, "本机发布完成"));
    host.run_posted();
    events = delivered(host.scripts);
    ASSERT_EQ(events.size(), kMaxQueuedEvents + 1);
    EXPECT_EQ(events.back()[0], 5);
    EXPECT_EQ(events.back()[1]["payload"]["status"], "succeeded");
}

TEST(BridgeMessageText, LoneSurrogateEscapesBecomeReplacementCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("\ud800")", R"("\ufffd")"},
        {R"("\udfff x")", R"("\ufffd x")"},
        {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},        // a proper pair stays
        {R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},
        {R"("\\ud800")", R"("\\ud800")"},                  // an escaped backslash, not an escape
        {R"("\u00e9\n\"\ud800")", R"("\u00e9\n\"\ufffd")"},
        {R"({"a\udc00":1})", R"({"a\ufffd":1})"},
        {R"("\ud800)", R"("\ufffd)"},                      // cut short
        {R"("\ud8")", R"("\ud8")"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(replace_lone_surrogate_escapes(in), out) << in;
}

TEST(BridgeMessageText, NestingDepthCountsBracketsOutsideStrings) {
    // Depth is the largest count of open brackets at once, so {"a":[1,{"b":[]}]} gives 4. Brackets
    // inside strings, including after an escaped quote, do not count, and the stray closers leave
    // ]]][ at 1.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"1", 0},       {"{}", 1},          {R"({"a":[1,{"b":[]}]})", 4}, {R"({"a":"[[[[{{"})", 1},
        {R"(["\"[["])", 1}, {"[[[", 3}, {"]]][", 1},
    };
    for (const auto& [text, depth] : cases) EXPECT_EQ(json_nesting_depth(text), depth) << text;
}

TEST(ReportFile, UnwritableLocationGivesWriteFailedWithReason) {
    // The failure text must start with the write-failed prefix and carry a reason after it.
    Outcome out = write_report_file("/nonexistent-dir/x/report.html", "x");
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.value.get<std::string>().rfind("写入文件失败：", 0), 0u);
    EXPECT_GT(out.value.get<std::string>().size(), std::string("写入文件失败：").size());
}

TEST(UserScript, DefinesBridgeAndConfigOnlyForValidAddress) {
    // With no address, the script defines the shell flag, the IPC object and the message handler,
    // but no config.
    std::string plain = bridge_user_script(std::nullopt, "k1");
    EXPECT_NE(plain.find("window.__ORVANE_SHELL__ = true"), std::string::npos);
    EXPECT_NE(plain.find("window.__ORVANE_IPC__ = {"), std::string::npos);
    EXPECT_NE(plain.find("messageHandlers.orvane"), std::string::npos);
    EXPECT_EQ(plain.find("__ORVANE_CONFIG__"), std::string::npos);

    std::string with = bridge_user_script(std::string("http://127.0.0.1:4100/api/v1"), "k1");
    EXPECT_NE(with.find(R"(window.__ORVANE_CONFIG__ = { api_base_url: "http://127.0.0.1:4100/api/v1" };)"),
              std::string::npos);
    // An address that is not http, that contains a space, that is a javascript: URL or that is
    // empty leaves the config assignment out.
    for (const char* bad : {"ftp://x/api/v1", "http://a b", "javascript:alert(1)", ""})
        EXPECT_EQ(bridge_user_script(std::string(bad), "k1").find("__ORVANE_CONFIG__ ="), std::string::npos) << bad;
    // A quote cannot end the string early: the value is written as a JSON string.
    std::string quoted = bridge_user_script(std::string("http://x\"};alert(1);//"), "k1");
    // The embedded quote is escaped, so the string does not close early and the rest stays inside
    // the value.
    EXPECT_NE(quoted.find(R"(api_base_url: "http://x\"};alert(1);//" };)"), std::string::npos);
}

}  // namespace
