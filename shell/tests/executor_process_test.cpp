// The launcher with real processes and pipes, against the fixture agent roots.
#include <gtest/gtest.h>

#include <condition_variable>

#include "executor.h"
#include "posix_system.h"

using namespace orvane;

namespace {

// Real processes; the debugging port counts as taken so no browser is involved.
class PortTakenSystem : public PosixExecutorSystem {
public:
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
    OrderedJson publish(const char* fixture) {
        sys.env["TALLOW_AI_AGENT_ROOT"] = std::string(ORVANE_FIXTURES) + "/" + fixture;
        sys.env["TALLOW_AGENT_PYTHON"] = "/usr/bin/python3";
        ExecutorLauncher launcher(state, sys, [] { return TokenVault::Loaded{std::string("secret-token"), {}}; },
                                  events.sink(), "/nonexistent");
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
    EXPECT_EQ(out[3], "token_length=12");
    EXPECT_EQ(events.lines("stderr"), std::vector<std::string>{"a warning on stderr"});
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
    EXPECT_EQ(out[0].size(), 10u * 1024 * 1024);
    EXPECT_EQ(out[1], "after the long line");
    EXPECT_EQ(events.lines("stderr").size(), 200u);
}

}  // namespace
