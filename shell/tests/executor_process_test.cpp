// The launcher with real processes and pipes, against the fixture agent roots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "executor.h"
#include "posix_system.h"

using namespace orvane;

namespace {

// Real processes; the debugging port counts as taken so no browser is involved.
class PortTakenSystem : public PosixExecutorSystem {
public:
    // Environment lookups come only from this map; probe_port always reports the port as taken, so
    // the launcher never starts a browser.
    std::map<std::string, std::string> env;
    std::optional<std::string> getenv(const char* name) override {
        auto it = env.find(name);
        if (it != env.end()) return it->second;
        return std::nullopt;
    }
    bool probe_port(std::uint16_t, int) override { return true; }
};

class Collected {
public:
    // Each event is appended under the mutex; done and cv are what wait_final waits on.
    EventSink sink() {
        return [this](std::string_view name, OrderedJson payload) {
            std::lock_guard lock(mutex);
            events.push_back({std::string(name), std::move(payload)});
            if (name == "local-executor-status" && payload["status"] != "started") {
                done = true;
                cv.notify_all();
            }
        };
    }
    // Returns false if no final status arrives within the given seconds, 20 by default.
    bool wait_final(int seconds = 20) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; });
    }
    std::vector<std::string> lines(const char* stream) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& [name, p] : events)
            if (name == "local-executor-log" && p["stream"] == stream) out.push_back(p["line"]);
        return out;
    }
    // Precondition: at least one event was collected, since back() on an empty vector is
    // undefined; publish calls it only after wait_final.
    OrderedJson final_payload() {
        std::lock_guard lock(mutex);
        return events.back().second;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::vector<std::pair<std::string, OrderedJson>> events;
};

class RealExecutor : public ::testing::Test {
protected:
    // Root and Python are filled in only when a test has not set them, so a test can supply
    // relative paths first; the "/nonexistent" default root is never used because the root
    // variable is always set here.
    OrderedJson publish(const char* fixture) {
        if (!sys.env.count("TALLOW_AI_AGENT_ROOT"))
            sys.env["TALLOW_AI_AGENT_ROOT"] = std::string(ORVANE_FIXTURES) + "/" + fixture;
        if (!sys.env.count("TALLOW_AGENT_PYTHON")) sys.env["TALLOW_AGENT_PYTHON"] = "/usr/bin/python3";
        ExecutorLauncher launcher(state, sys, [] { return TokenVault::Loaded{std::string("secret-token"), {}}; },
                                  events.sink(), "/nonexistent");
        // Passes record id, API base and debugging port.
        Outcome out = launcher.run({"rec", "http://127.0.0.1:8790", 9222});
        EXPECT_TRUE(out.ok) << out.value.dump();
        EXPECT_TRUE(events.wait_final());
        // The record leaves the running set right after the final status.
        for (int i = 0; i < 100 && !state.snapshot().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(state.snapshot().empty());
        return events.final_payload();
    }
    PortTakenSystem sys;
    ExecutorState state;
    Collected events;
};

TEST_F(RealExecutor, PassesArgumentsEnvironmentAndWorkingFolder) {
    auto final = publish("agent_exit0");
    EXPECT_EQ(final.dump(), R"({"record_id":"rec","status":"succeeded","exit_code":0,"message":"本机发布完成"})");
    auto out = events.lines("stdout");
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "argv=publish --record-id rec --api-base http://127.0.0.1:8790 --port 9222");
    EXPECT_EQ(out[1], "cwd=" + std::string(ORVANE_FIXTURES) + "/agent_exit0");
    EXPECT_EQ(out[2], "pythonpath=src");
    // 12 is the length of "secret-token", the token the vault lambda returns.
    EXPECT_EQ(out[3], "token_length=12");
    EXPECT_EQ(events.lines("stderr"), std::vector<std::string>{"a warning on stderr"});
}

TEST_F(RealExecutor, RelativeRootAndPythonAreTakenFromTheShellsWorkingFolder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(ORVANE_FIXTURES) / "agent_exit0";
    // Both paths are made relative to the test process's working folder, which the launcher must
    // resolve through absolute_path.
    sys.env["TALLOW_AI_AGENT_ROOT"] = fs::relative(root).string();
    sys.env["TALLOW_AGENT_PYTHON"] = fs::relative("/usr/bin/python3").string();
    // Guards that the Python path really is relative.
    ASSERT_NE(sys.env["TALLOW_AGENT_PYTHON"][0], '/');
    auto final = publish("agent_exit0");
    EXPECT_EQ(final["status"], "succeeded") << final.dump();
    auto out = events.lines("stdout");
    ASSERT_EQ(out.size(), 4u);
    // substr(4) drops the "cwd=" prefix before comparing paths.
    EXPECT_EQ(fs::path(out[1].substr(4)), root);
}

TEST_F(RealExecutor, CrLfLinesAndTrimmedLastErrorLine) {
    auto final = publish("agent_exit2");
    EXPECT_EQ(final["exit_code"], 2);
    EXPECT_EQ(final["message"], "知乎账号未登录");
    EXPECT_EQ(events.lines("stdout"), std::vector<std::string>{"checking zhihu"});
}

TEST_F(RealExecutor, KilledBySignalReportsShellStyleCode) {
    auto final = publish("agent_exit137");
    EXPECT_EQ(final["exit_code"], 137);
    EXPECT_EQ(final["message"], "本机发布失败（退出码 137）");
}

TEST_F(RealExecutor, NonUtf8LineEndsOnlyItsStream) {
    auto final = publish("agent_non_utf8");
    EXPECT_EQ(final["status"], "succeeded");
    EXPECT_EQ(events.lines("stdout"), std::vector<std::string>{"第一行"});
    EXPECT_EQ(events.lines("stderr"), std::vector<std::string>{"stderr still flows"});
}

TEST_F(RealExecutor, TenMegabyteLineArrivesWhole) {
    auto final = publish("agent_long_line");
    EXPECT_EQ(final["status"], "succeeded");
    auto out = events.lines("stdout");
    ASSERT_EQ(out.size(), 2u);
    // 10 × 1024 × 1024 = 10485760 characters arrive as one log line.
    EXPECT_EQ(out[0].size(), 10u * 1024 * 1024);
    EXPECT_EQ(out[1], "after the long line");
    EXPECT_EQ(events.lines("stderr").size(), 200u);
}

// The descriptors a child started by the shell holds, as it lists them itself.
std::string child_descriptors(bool detached, const std::string& listing) {
    // Uses the real system, not a fake, so the descriptor listing reflects what exec actually
    // passes on.
    PosixExecutorSystem sys;
    LaunchSpec spec;
    spec.program = "/usr/bin/python3";
    // Probes each number without opening anything, then writes the list.
    spec.args = {"-S", "-c",
                 "import os, sys\n"
                 "def held(fd):\n"
                 "    try:\n"
                 "        os.fstat(fd)\n"
                 "        return True\n"
                 "    except OSError:\n"
                 "        return False\n"
                 "text = ' '.join(str(fd) for fd in range(4096) if held(fd))\n"
                 "open(sys.argv[1], 'w').write(text + '\\n')\n",
                 listing};
    if (detached) {
        // start_detached returns nullopt on success, so EXPECT_FALSE means the start worked.
        EXPECT_FALSE(sys.start_detached(spec));
    } else {
        std::string error;
        auto child = sys.start_piped(spec, error);
        EXPECT_TRUE(child) << error;
        if (child) {
            // The piped child is waited for; the detached one is not, which is why the listing
            // file is polled below.
            EXPECT_TRUE(child->wait().ok);
        }
    }
    // Polls for at most 500 × 10 ms, five seconds, until the child has written a non-empty line.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(listing);
        std::string line;
        if (std::getline(in, line) && !line.empty()) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(no listing)";
}

// Opens a stray descriptor and a pipe without close-on-exec, then checks that both a piped and a
// detached child list only 0, 1 and 2.
TEST(ChildDescriptors, OnlyTheStandardStreamsReachAChild) {
    // Descriptors of the shell that were opened without close-on-exec, like a
    // library's file might be.
    int stray = ::open("/dev/null", O_RDONLY);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The process id in the name keeps concurrent test runs from sharing one listing file.
    const std::string listing =
        (std::filesystem::temp_directory_path() / ("orvane-fds-" + std::to_string(::getpid()))).string();
    for (bool detached : {false, true}) {
        // Removing the file before each run keeps the second run from reading the first run's
        // listing.
        std::filesystem::remove(listing);
        EXPECT_EQ(child_descriptors(detached, listing), "0 1 2") << (detached ? "detached" : "piped");
    }
    std::filesystem::remove(listing);
    ::close(stray);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

}  // namespace
