/*
 * Drives ExecutorLauncher against FakeSystem, ScriptedChild and EventLog, so no real process or
 * browser starts. Each test arranges files, environment, probe answers, token and the next child,
 * calls run, then uses join_all to wait for the worker threads spawned through the fake before
 * inspecting events, recorded launch specs and the running set in ExecutorState. Coverage runs
 * from the order and texts of the checks made before any start, through browser start and polling,
 * Windows defaults, one publish at a time, thread and start failures and the exit-code table, to
 * pump_output alone.
 */
#include <gtest/gtest.h>

#include "executor.h"
#include "executor_fakes.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

constexpr const char* kDefaultRoot = "/src/ai-agent";

class LauncherTest : public ::testing::Test {
protected:
    // A complete default layout: entry file, venv Python and a browser binary exist, HOME is set
    // and a token is present.
    void SetUp() override {
        sys.files = {std::string(kDefaultRoot) + "/src/local_executor/__main__.py",
                     std::string(kDefaultRoot) + "/.venv/bin/python", "/usr/bin/chromium"};
        sys.env["HOME"] = "/home/u";
        token = TokenVault::Loaded{std::string("tok-123"), std::nullopt};
    }

    ExecutorLauncher launcher(const char* root = kDefaultRoot, ExecutorDefaults defaults = posix_executor_defaults()) {
        // The token lambda captures this, so reassigning token between runs changes what later
        // runs see.
        return ExecutorLauncher(state, sys, [this] { return token; }, events.sink(), root, std::move(defaults));
    }

    Outcome run(ExecutorLauncher& l, const char* record = "rec-1", std::uint16_t port = 9222) {
        return l.run({record, "http://127.0.0.1:8790", port});
    }

    // Installs one child; each successful piped start consumes it, so every further run needs
    // another call.
    void give_child(std::string out, std::string err, ChildProcess::Exit exit) {
        sys.next_child = std::make_unique<ScriptedChild>(std::move(out), std::move(err), exit);
    }

    std::vector<std::string> names(const std::vector<RecordedEvent>& list) {
        std::vector<std::string> out;
        for (auto& e : list) out.push_back(e.name + ":" + (e.payload.contains("status") ? e.payload["status"].get<std::string>() : e.payload["line"].get<std::string>()));
        return out;
    }

    FakeSystem sys;
    ExecutorState state;
    EventLog events;
    TokenVault::Loaded token;
};

// Checks run in order: Python first, then the agent root, then the token, then the vault error;
// each failure returns its text and starts nothing.
TEST_F(LauncherTest, ChecksFailInOrderWithTheirTextsAndStartNothing) {
    auto l = launcher();
    // Spaces-only root falls back to the build-time default.
    sys.env["TALLOW_AI_AGENT_ROOT"] = "   ";
    sys.files.erase(std::string(kDefaultRoot) + "/.venv/bin/python");
    // The blank root falls back to kDefaultRoot, whose venv Python was just removed, so the Python
    // check fails first.
    Outcome out = run(l);
    EXPECT_EQ(out.value, "未找到执行器 Python：/src/ai-agent/.venv/bin/python；请设置 TALLOW_AGENT_PYTHON");

    sys.env["TALLOW_AI_AGENT_ROOT"] = "/elsewhere";
    // /elsewhere has no venv, yet the root message comes back, so an explicit root is checked for
    // its entry file before any Python inside it is demanded.
    out = run(l);
    EXPECT_EQ(out.value, "未找到本机执行器代码：/elsewhere；请设置 TALLOW_AI_AGENT_ROOT");

    // A folder where the entry file should be does not count (is_regular_file is false).
    sys.env.erase("TALLOW_AI_AGENT_ROOT");
    // An explicit Python that exists, with the default root restored, lets the run reach the token
    // check.
    sys.env["TALLOW_AGENT_PYTHON"] = "/opt/py";
    sys.files.insert("/opt/py");
    token = {std::nullopt, std::nullopt};
    EXPECT_EQ(run(l).value, "尚未登录，无法启动本机执行器");
    token = {std::nullopt, std::string("凭据存储出错：locked")};
    EXPECT_EQ(run(l).value, "凭据存储出错：locked");

    // Joining first ensures no worker could still add events before the emptiness checks.
    sys.join_all();
    EXPECT_TRUE(events.take().empty());
    EXPECT_TRUE(state.snapshot().empty());
    EXPECT_TRUE(sys.piped.empty());
}

TEST_F(LauncherTest, StartsExecutorWithItsCommandLineAndEnvironment) {
    auto l = launcher();
    // One true probe means no detached browser start and exactly one probe.
    sys.probe_answers = {true};  // a browser already listens
    give_child("", "", {true, 0, ""});
    ASSERT_TRUE(run(l, "rec-9", 9333).ok);
    sys.join_all();
    EXPECT_TRUE(sys.detached.empty());
    EXPECT_EQ(sys.probes, 1);
    ASSERT_EQ(sys.piped.size(), 1u);
    const LaunchSpec& spec = sys.piped[0];
    EXPECT_EQ(spec.program, "/src/ai-agent/.venv/bin/python");
    EXPECT_EQ(spec.args, (std::vector<std::string>{"-m", "local_executor", "publish", "--record-id", "rec-9",
                                                   "--api-base", "http://127.0.0.1:8790", "--port", "9333"}));
    EXPECT_EQ(spec.working_dir, "/src/ai-agent");
    // The environment additions are compared in order: PYTHONPATH first, then the token.
    EXPECT_EQ(spec.extra_env, (std::vector<std::pair<std::string, std::string>>{
                                  {"PYTHONPATH", "src"}, {"TALLOW_ACCESS_TOKEN", "tok-123"}}));
}

TEST_F(LauncherTest, StartsBrowserWhenPortIsFreeAndWaitsForIt) {
    auto l = launcher();
    // Running as root adds --no-sandbox to the browser arguments.
    sys.root = true;
    // Probe 1 finds the port free and the browser is started; probes 2 and 3 fail with a pause
    // after each, and probe 4 succeeds: 4 probes, 2 pauses.
    sys.probe_answers = {false, false, false, true};
    give_child("", "", {true, 0, ""});
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    ASSERT_EQ(sys.detached.size(), 1u);
    EXPECT_EQ(sys.detached[0].program, "/usr/bin/chromium");
    EXPECT_EQ(sys.detached[0].args,
              (std::vector<std::string>{"--user-data-dir=/home/u/.tallow-executor/chrome",
                                        "--remote-debugging-port=9222", "--no-sandbox", "https://www.zhihu.com/"}));
    EXPECT_EQ(sys.probes, 4);
    EXPECT_EQ(sys.pauses, 2);
}

TEST_F(LauncherTest, MissingChromeIsALogLineThenThirtyWaitsThenTheExecutorRuns) {
    auto l = launcher();
    // With TALLOW_CHROME_PATH set to a missing file no browser starts, yet the port is still
    // polled: one probe plus 30 more, with a pause after each failed one, gives 31 probes and 30
    // pauses.
    sys.env["TALLOW_CHROME_PATH"] = "/nowhere/chrome";  // set: the default is not tried
    give_child("", "", {true, 0, ""});
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    EXPECT_TRUE(sys.detached.empty());
    EXPECT_EQ(sys.probes, 31);
    EXPECT_EQ(sys.pauses, 30);
    EXPECT_EQ(sys.piped.size(), 1u);
    auto list = events.take();
    ASSERT_GE(list.size(), 3u);
    // Index 1 follows the started status at index 0; the missing browser is reported as a stderr
    // log line, not as a failure.
    EXPECT_EQ(list[1].payload.dump(),
              R"({"record_id":"rec-1","stream":"stderr","line":"未找到 Google Chrome；请安装 Chrome 或设置 TALLOW_CHROME_PATH"})");
    EXPECT_EQ(list.back().payload["status"], "succeeded");
}

TEST_F(LauncherTest, NoHomeAndFailedBrowserStartAreLogLines) {
    {
        auto l = launcher();
        sys.env.erase("HOME");
        give_child("", "", {true, 0, ""});
        ASSERT_TRUE(run(l).ok);
        sys.join_all();
        EXPECT_EQ(events.take()[1].payload["line"], "无法确定用户主目录，不能启动执行器浏览器");
    }
    // Cleared without the lock; this is sound only because join_all left no worker running.
    events.events.clear();
    // HOME stays erased from the first block, so the user data folder is built from USERPROFILE.
    sys.env["USERPROFILE"] = "/profile";
    sys.detached_error = "Permission denied";
    give_child("", "", {true, 0, ""});
    auto l = launcher();
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    EXPECT_EQ(sys.detached.back().args[0], "--user-data-dir=/profile/.tallow-executor/chrome");
    EXPECT_EQ(events.take()[1].payload["line"], "启动 Chrome 失败：Permission denied");
}

// The Windows table: backslashes below the agent root and the home folder, the
// Scripts Python, and Chrome only where its installer puts it.
TEST_F(LauncherTest, WindowsDefaultsNameWindowsPaths) {
    const std::string root = "C:\\src\\ai-agent";
    auto l = launcher(root.c_str(), windows_executor_defaults());
    sys.files = {root + "\\src\\local_executor\\__main__.py"};
    // Only the entry file exists, so the Scripts Python is reported first.
    EXPECT_EQ(run(l).value,
              "未找到执行器 Python：C:\\src\\ai-agent\\.venv\\Scripts\\python.exe；请设置 TALLOW_AGENT_PYTHON");
    sys.files = {root + "\\.venv\\Scripts\\python.exe"};
    // Only Python exists now; the root check names the root itself.
    EXPECT_EQ(run(l).value, "未找到本机执行器代码：C:\\src\\ai-agent；请设置 TALLOW_AI_AGENT_ROOT");

    sys.files = {root + "\\src\\local_executor\\__main__.py", root + "\\.venv\\Scripts\\python.exe",
                 "/usr/bin/chromium"};
    // Replacing the whole map also removes HOME, so USERPROFILE supplies the home folder.
    sys.env = {{"USERPROFILE", "C:\\Users\\用户"}};
    give_child("", "", {true, 0, ""});
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    // A Linux browser is no Windows default: Chrome is missing.
    EXPECT_TRUE(sys.detached.empty());
    EXPECT_EQ(events.take()[1].payload["line"], "未找到 Google Chrome；请安装 Chrome 或设置 TALLOW_CHROME_PATH");

    const std::string chrome = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
    sys.files.insert(chrome);
    give_child("", "", {true, 0, ""});
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    ASSERT_EQ(sys.detached.size(), 1u);
    EXPECT_EQ(sys.detached[0].program, chrome);
    EXPECT_EQ(sys.detached[0].args[0], "--user-data-dir=C:\\Users\\用户\\.tallow-executor\\chrome");
    EXPECT_EQ(sys.piped.back().program, root + "\\.venv\\Scripts\\python.exe");
    EXPECT_EQ(sys.piped.back().working_dir, root);
}

TEST_F(LauncherTest, OnePublishAtATime) {
    auto l = launcher();
    // One answer for the run of A and one for the later run of B.
    sys.probe_answers = {true, true};
    give_child("", "", {true, 0, ""});
    // Copies of the gate pointers are taken before next_child moves into the launcher and becomes
    // unreachable.
    auto gate = sys.next_child->gate_open;
    auto gate_mutex = sys.next_child->gate_mutex;
    auto gate_cv = sys.next_child->gate_cv;
    *gate = false;

    ASSERT_TRUE(run(l, "A").ok);
    EXPECT_TRUE(run(l, "A").ok);  // same record: nothing new
    Outcome busy = run(l, "B");
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.value, "已有本机发布正在执行，请等它结束后再发");
    EXPECT_EQ(state.snapshot(), std::set<std::string>{"A"});

    {
        // The flag is set under the mutex the child waits on, so the notify cannot be missed.
        std::lock_guard lock(*gate_mutex);
        *gate = true;
    }
    gate_cv->notify_all();
    sys.join_all();
    EXPECT_TRUE(state.snapshot().empty());
    // The repeated run for A and the refused run for B started nothing.
    EXPECT_EQ(sys.piped.size(), 1u);

    give_child("", "", {true, 0, ""});
    EXPECT_TRUE(run(l, "B").ok);
    sys.join_all();
    EXPECT_EQ(sys.piped.size(), 2u);
}

TEST_F(LauncherTest, NoWorkerThreadFreesTheRecord) {
    auto l = launcher();
    // 0 refuses the first thread, so the launcher must release the record it reserved.
    sys.threads_refused_after = 0;
    Outcome out = run(l);
    ASSERT_FALSE(out.ok);
    // The page shows it as "启动本机执行器失败：{message}": the prefix must not come twice.
    EXPECT_EQ(out.value, "无法创建后台线程");
    EXPECT_TRUE(state.snapshot().empty());
}

TEST_F(LauncherTest, ExecutorThatCannotStartEndsFailedWithoutExitCode) {
    auto l = launcher();
    sys.probe_answers = {true};
    // next_child stays null, so start_piped fails with this reason.
    sys.piped_error = "No such file or directory";
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    auto list = events.take();
    // Exactly a started event and a failed one: no log lines, and a null exit code because nothing
    // ran.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].payload.dump(),
              R"({"record_id":"rec-1","status":"started","exit_code":null,"message":"正在启动本机执行器"})");
    EXPECT_EQ(list[1].payload.dump(),
              R"({"record_id":"rec-1","status":"failed","exit_code":null,"message":"启动本机执行器失败：No such file or directory"})");
    EXPECT_TRUE(state.snapshot().empty());
}

// One row of the exit-code table: exit code, final stderr content, expected status and message.
struct ExitCase {
    int code;
    const char* last_stderr;  // the error output's final content
    const char* status;
    const char* message;
};

class ExitCodeTest : public LauncherTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, FinalStatusFollowsTableAndLastErrorLine) {
    const ExitCase& c = GetParam();
    auto l = launcher();
    sys.probe_answers = {true};
    // Two stdout lines precede the exit so the test can check all lines arrive before the final
    // status.
    give_child("progress 1\nprogress 2\n", c.last_stderr, {true, c.code, ""});
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    auto list = events.take();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.front().payload["status"], "started");
    const auto& last = list.back();
    EXPECT_EQ(last.name, "local-executor-status");
    EXPECT_EQ(last.payload["status"], c.status);
    EXPECT_EQ(last.payload["exit_code"], c.code);
    EXPECT_EQ(last.payload["message"], c.message);
    // Every line of a stream arrives, in order, before the final status.
    std::vector<std::string> out_lines;
    for (auto& e : list)
        if (e.name == "local-executor-log" && e.payload["stream"] == "stdout") out_lines.push_back(e.payload["line"]);
    EXPECT_EQ(out_lines, (std::vector<std::string>{"progress 1", "progress 2"}));
    EXPECT_TRUE(state.snapshot().empty());
}

// Code 0 ignores stderr. Code 2 uses its fixed message when the last stderr line is empty or
// blank, and that line trimmed otherwise, so "  请先登录知乎  \r\n" yields the text alone. Codes 7 and 8
// have fixed messages with empty stderr. Other codes take the last stderr line when one exists, as
// code 3 does, otherwise a generic message carrying the code, negative values included. Names
// clamp negative codes to 0 because '-' is not allowed in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitCodeTest,
    ::testing::Values(ExitCase{0, "warning\nsomething odd\n", "succeeded", "本机发布完成"},
                      ExitCase{2, "", "failed", "知乎未登录，请先在执行器浏览器里登录"},
                      ExitCase{2, "detail\n  \t \n", "failed", "知乎未登录，请先在执行器浏览器里登录"},
                      ExitCase{2, "detail\n  请先登录知乎  \r\n", "failed", "请先登录知乎"},
                      ExitCase{7, "", "failed", "已发布但回执未提交，请在内容页人工回填"},
                      ExitCase{8, "", "failed", "图片 / 视频上传未完成，请查看执行器日志"},
                      ExitCase{1, "", "failed", "本机发布失败（退出码 1）"},
                      ExitCase{137, "", "failed", "本机发布失败（退出码 137）"},
                      ExitCase{-11, "", "failed", "本机发布失败（退出码 -11）"},
                      ExitCase{3, "Traceback\nValueError: bad", "failed", "ValueError: bad"}),
    [](const auto& info) { return "case" + std::to_string(info.index) + "_code" + std::to_string(info.param.code < 0 ? 0 : info.param.code); });

TEST_F(LauncherTest, WaitFailureReportsReasonOrLastLine) {
    auto l = launcher();
    sys.probe_answers = {true};
    // A failed wait ({false, 0, "ECHILD"}) carries its reason into the message and leaves
    // exit_code null.
    give_child("", "", {false, 0, "ECHILD"});
    ASSERT_TRUE(run(l).ok);
    sys.join_all();
    auto last = events.take().back().payload;
    EXPECT_EQ(last.dump(),
              R"({"record_id":"rec-1","status":"failed","exit_code":null,"message":"等待本机执行器结束失败：ECHILD"})");
}

// --- the output pump on its own ---

std::vector<std::string> pump_lines(const std::string& bytes, std::size_t chunk, std::string* last = nullptr) {
    // The mutex is handed over only when last is tracked, pairing the two pointers.
    ScriptedSource src(bytes, chunk);
    EventLog log;
    std::mutex m;
    pump_output(src, "r", "stderr", log.sink(), last, last ? &m : nullptr);
    EXPECT_TRUE(src.closed);
    EXPECT_EQ(src.consumed(), bytes.size());  // always drained to the end
    std::vector<std::string> lines;
    for (auto& e : log.take()) lines.push_back(e.payload["line"]);
    return lines;
}

TEST(OutputPump, SplitsLinesAcrossReadsAndEndings) {
    // "\r\n" and "\n" each end a line; in "three\r\r\n" only the final "\r\n" is removed, leaving
    // one "\r"; the unterminated tail is still forwarded. Chunks of 1, 2, 3 and 7 split these
    // endings across reads.
    const std::string text = "one\r\ntwo\n\nthree\r\r\nlast without end";
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 8192u}) {
        EXPECT_EQ(pump_lines(text, chunk),
                  (std::vector<std::string>{"one", "two", "", "three\r", "last without end"}))
            << chunk;
    }
}

TEST(OutputPump, NonUtf8LineStopsForwardingButStreamIsDrained) {
    // Byte 0xff makes the second line invalid UTF-8: forwarding stops there, yet the 100000 bytes
    // after it are still read, as pump_lines checks through consumed().
    std::string text = "好的\nbad \xff line\nlater\n" + std::string(100000, 'x') + "\n";
    std::string last;
    EXPECT_EQ(pump_lines(text, 4096, &last), (std::vector<std::string>{"好的"}));
    // last keeps the last forwarded line, not the rejected one.
    EXPECT_EQ(last, "好的");
}

TEST(OutputPump, KeepsLongLinesWholeAndTracksLastLine) {
    std::string big(3 * 1024 * 1024, 'y');
    std::string last;
    // A 3 MiB line read in 8192-byte chunks must come out as one line; the lines are big, "end"
    // and "", three in all.
    auto lines = pump_lines(big + "\nend\n\n", 8192, &last);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), big.size());
    EXPECT_EQ(last, "");  // the empty line replaced it
}

TEST(OutputPump, ReadErrorEndsTheStream) {
    ScriptedSource src("a\nb\nc\n", 2);
    // With chunk 2, reads return "a\n" and "b\n" and then fail at offset 4, which is at least 3.
    src.fail_after_ = 3;
    EventLog log;
    pump_output(src, "r", "stdout", log.sink(), nullptr, nullptr);
    // "a\n" and "b\n" were read before the failure; "c" never arrives.
    ASSERT_EQ(log.take().size(), 2u);
    EXPECT_TRUE(src.closed);
}

}  // namespace
