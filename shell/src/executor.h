// Starting the local executor (and its browser) for one publish record at a
// time, streaming its output to the page and turning its exit code into the
// final status. Processes, sockets and the clock are behind ExecutorSystem so
// the whole state machine runs in tests with fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "token_vault.h"

namespace orvane {

// The running set: at most one record id, from acceptance until its final status.
class ExecutorState {
public:
    enum class Admit { Started, AlreadyRunning, Busy };
    Admit try_admit(const std::string& record_id);
    void finish(const std::string& record_id);
    std::set<std::string> snapshot();

private:
    std::mutex mutex_;
    std::set<std::string> running_;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read (> 0), 0 at end of stream, < 0 on a read error.
    virtual long read(char* buffer, std::size_t size) = 0;
    virtual void close() {}
};

class ChildProcess {
public:
    struct Exit {
        bool ok = false;
        int code = 0;
        std::string error;
    };
    virtual ~ChildProcess() = default;
    virtual ByteSource& stdout_source() = 0;
    virtual ByteSource& stderr_source() = 0;
    virtual Exit wait() = 0;
};

struct LaunchSpec {
    std::string program;
    std::vector<std::string> args;  // without the program itself
    std::vector<std::pair<std::string, std::string>> extra_env;
    std::string working_dir;
};

class ExecutorSystem {
public:
    virtual ~ExecutorSystem() = default;
    virtual std::optional<std::string> getenv(const char* name) = 0;
    virtual bool is_regular_file(const std::string& path) = 0;
    // `path` made absolute against the shell's working folder (unchanged when it cannot be).
    virtual std::string absolute_path(const std::string& path) = 0;
    virtual bool probe_port(std::uint16_t port, int timeout_ms) = 0;
    virtual void pause_ms(int ms) = 0;
    virtual bool running_as_root() = 0;
    // Starts a process with discarded outputs and lets go of it. Error text or nothing.
    virtual std::optional<std::string> start_detached(const LaunchSpec& spec) = 0;
    // Starts a process with piped stdout/stderr; on failure returns null and sets `error`.
    virtual std::unique_ptr<ChildProcess> start_piped(const LaunchSpec& spec, std::string& error) = 0;
    // Runs `work` on a new thread; false when no thread could be made.
    virtual bool spawn_thread(std::function<void()> work) = 0;
};

using EventSink = std::function<void(std::string_view event, OrderedJson payload)>;

inline constexpr int kProbeTimeoutMs = 300;
inline constexpr int kPortWaitAttempts = 30;
inline constexpr int kPortWaitPauseMs = 500;
inline constexpr std::size_t kPumpBufferSize = 8192;
inline constexpr const char* kExecutorStartPage = "https://www.zhihu.com/";

struct FinalStatus {
    std::string status;  // "succeeded" | "failed"
    std::string message;
};

// The status and message for an exit code, before the last error line is consulted.
FinalStatus status_for_exit_code(int code);

OrderedJson status_payload(const std::string& record_id, std::string_view status, std::optional<int> exit_code,
                           std::optional<std::string> message);
OrderedJson log_payload(const std::string& record_id, std::string_view stream, std::string line);

// Reads one output of the executor line by line until its end. Lines are split
// at LF with a CR before it removed. A line that is not UTF-8 ends the stream's
// forwarding; the rest is still drained so the executor never blocks on a full pipe.
// `last_line`/`last_line_lock` are given only for standard error.
void pump_output(ByteSource& source, const std::string& record_id, std::string_view stream, const EventSink& sink,
                 std::string* last_line, std::mutex* last_line_lock);

// Where the executor and its browser are looked for when the environment names
// nothing, and how paths below a folder are written, on one platform.
struct ExecutorDefaults {
    char separator;
    std::string entry_file;  // below the agent root
    std::string python;      // below the agent root
    std::vector<std::string> chrome_candidates;  // the first that exists is taken
    std::string profile;     // below the home folder
};
ExecutorDefaults posix_executor_defaults();
ExecutorDefaults windows_executor_defaults();
// The table of the platform this shell was built for (platform layer).
ExecutorDefaults native_executor_defaults();

class ExecutorLauncher {
public:
    using TokenReader = std::function<TokenVault::Loaded()>;

    ExecutorLauncher(ExecutorState& state, ExecutorSystem& system, TokenReader read_token, EventSink sink,
                     std::string default_agent_root, ExecutorDefaults defaults = native_executor_defaults());

    // The checks on the main thread; starts the worker when accepted.
    Outcome run(const RunLocalExecutorArgs& args);

    // Paths the checks settle on (read afresh from the environment each time).
    std::string agent_root();
    std::string python_path(const std::string& agent_root);
    std::string chrome_path();

private:
    struct LocalPublish {
        std::string record_id;
        std::string api_base;
        std::uint16_t port;
        std::string python;
        std::string agent_root;
        std::string token;
    };
    void work(const LocalPublish& publish);
    void ensure_browser(const LocalPublish& publish);
    void emit_log(const std::string& record_id, std::string_view stream, std::string line);
    std::optional<std::string> usable_env(const char* name, bool blank_is_unset);

    ExecutorState& state_;
    ExecutorSystem& system_;
    TokenReader read_token_;
    EventSink sink_;
    std::string default_agent_root_;
    ExecutorDefaults defaults_;
};

}  // namespace orvane
