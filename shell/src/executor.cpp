/*
 * Runs the local publishing executor for one record at a time and reports its progress as events.
 * ExecutorLauncher::run checks the agent folder, its Python and the stored token, takes the single
 * slot in ExecutorState, and hands the rest to a background thread. work makes sure a Chrome
 * debugging port answers, starts Python with piped output, forwards each output line through
 * pump_output on two reader threads, then emits one final status and frees the slot.
 * ExecutorState's set, guarded by its mutex, is the state shared across threads.
 */
#include "executor.h"

#include "utf16.h"

#include <condition_variable>
#include <tuple>

namespace orvane {

// The set gains an entry only when empty, so it holds at most one record: a second call for the
// same id gives AlreadyRunning, any other id Busy.
ExecutorState::Admit ExecutorState::try_admit(const std::string& record_id) {
    std::lock_guard lock(mutex_);
    if (running_.empty()) {
        running_.insert(record_id);
        return Admit::Started;
    }
    return running_.count(record_id) ? Admit::AlreadyRunning : Admit::Busy;
}

void ExecutorState::finish(const std::string& record_id) {
    std::lock_guard lock(mutex_);
    running_.erase(record_id);
}

std::set<std::string> ExecutorState::snapshot() {
    std::lock_guard lock(mutex_);
    return running_;
}

// Only 0 counts as success; 2, 7 and 8 carry their own messages, and any other code, e.g. 3, gives
// a failure message that quotes the code.
FinalStatus status_for_exit_code(int code) {
    switch (code) {
        case 0: return {"succeeded", "本机发布完成"};
        case 2: return {"failed", "知乎未登录，请先在执行器浏览器里登录"};
        case 7: return {"failed", "已发布但回执未提交，请在内容页人工回填"};
        case 8: return {"failed", "图片 / 视频上传未完成，请查看执行器日志"};
        default: return {"failed", "本机发布失败（退出码 " + std::to_string(code) + "）"};
    }
}

OrderedJson status_payload(const std::string& record_id, std::string_view status, std::optional<int> exit_code,
                           std::optional<std::string> message) {
    // Ordered JSON keeps the keys in this order, and an absent code or message is written as null,
    // so every status payload has all four keys.
    OrderedJson p = OrderedJson::object();
    p["record_id"] = record_id;
    p["status"] = std::string(status);
    p["exit_code"] = exit_code ? OrderedJson(*exit_code) : OrderedJson(nullptr);
    p["message"] = message ? OrderedJson(*message) : OrderedJson(nullptr);
    return p;
}

OrderedJson log_payload(const std::string& record_id, std::string_view stream, std::string line) {
    OrderedJson p = OrderedJson::object();
    p["record_id"] = record_id;
    p["stream"] = std::string(stream);
    p["line"] = std::move(line);
    return p;
}

namespace {
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}
}  // namespace

void pump_output(ByteSource& source, const std::string& record_id, std::string_view stream, const EventSink& sink,
                 std::string* last_line, std::mutex* last_line_lock) {
    std::vector<char> buffer(kPumpBufferSize);
    std::string line;
    // Turns false for good once a line is not valid UTF-8: that line and all later output of the
    // stream are dropped, but reading goes on so the child does not stall on a full pipe.
    bool forwarding = true;
    auto deliver = [&](std::string text) {
        // Strips the carriage return of a CRLF ending, e.g. "done\r\n" forwards "done".
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!utf16::is_valid_utf8(text.data(), text.size())) {
            forwarding = false;
            return;
        }
        // Every forwarded line replaces the kept one, so it ends as the stream's last valid line.
        if (last_line) {
            std::lock_guard lock(*last_line_lock);
            *last_line = text;
        }
        sink(event::kExecutorLog, log_payload(record_id, stream, std::move(text)));
    };
    for (;;) {
        long n = source.read(buffer.data(), buffer.size());
        // A read error stops at once and drops any unfinished line; only end of stream, a zero
        // read, flushes a last line that had no newline.
        if (n < 0) break;
        if (n == 0) {
            if (forwarding && !line.empty()) deliver(std::move(line));
            break;
        }
        if (!forwarding) continue;  // drain and discard
        std::size_t start = 0;
        for (long i = 0; i < n && forwarding; ++i) {
            if (buffer[i] == '\n') {
                // `line` may already hold the tail of the previous chunk, so a line split across
                // reads is joined here.
                line.append(buffer.data() + start, buffer.data() + i);
                deliver(std::move(line));
                line.clear();
                start = static_cast<std::size_t>(i) + 1;
            }
        }
        // After a bad line, the rest of this chunk is discarded with it.
        if (forwarding) line.append(buffer.data() + start, buffer.data() + n);
        else line.clear();
    }
    source.close();
}

ExecutorDefaults posix_executor_defaults() {
    // Fields in order: path separator, entry script and Python relative to the agent root, Chrome
    // locations tried in order, and the browser profile folder under the home directory.
    return {'/',
            "src/local_executor/__main__.py",
            ".venv/bin/python",
            {"/usr/bin/google-chrome", "/usr/bin/google-chrome-stable", "/usr/bin/chromium", "/usr/bin/chromium-browser"},
            ".tallow-executor/chrome"};
}

ExecutorDefaults windows_executor_defaults() {
    return {'\\',
            "src\\local_executor\\__main__.py",
            ".venv\\Scripts\\python.exe",
            {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
            ".tallow-executor\\chrome"};
}

ExecutorLauncher::ExecutorLauncher(ExecutorState& state, ExecutorSystem& system, TokenReader read_token,
                                   EventSink sink, std::string default_agent_root, ExecutorDefaults defaults)
    : state_(state),
      system_(system),
      read_token_(std::move(read_token)),
      sink_(std::move(sink)),
      default_agent_root_(std::move(default_agent_root)),
      defaults_(std::move(defaults)) {}

// An absent variable or one that is not valid UTF-8 counts as unset; with blank_is_unset, so does
// one of only white space.
std::optional<std::string> ExecutorLauncher::usable_env(const char* name, bool blank_is_unset) {
    auto v = system_.getenv(name);
    if (!v || !utf16::is_valid_utf8(v->data(), v->size())) return std::nullopt;
    if (blank_is_unset && trim(*v).empty()) return std::nullopt;
    return v;
}

// The executor starts in the agent root, so a path relative to the shell's own
// working folder would name something else there: both are settled before any check.
std::string ExecutorLauncher::agent_root() {
    return system_.absolute_path(usable_env("TALLOW_AI_AGENT_ROOT", true).value_or(default_agent_root_));
}

std::string ExecutorLauncher::python_path(const std::string& root) {
    // By default the Python inside the root, e.g. "/opt/agent" + '/' + ".venv/bin/python" gives
    // "/opt/agent/.venv/bin/python".
    return system_.absolute_path(usable_env("TALLOW_AGENT_PYTHON", true).value_or(root + defaults_.separator + defaults_.python));
}

std::string ExecutorLauncher::chrome_path() {
    // Returned without checking the file, and kept even when blank; ensure_browser then reports
    // Chrome missing if it is not a regular file.
    if (auto v = usable_env("TALLOW_CHROME_PATH", false)) return *v;
    for (const std::string& c : defaults_.chrome_candidates)
        if (system_.is_regular_file(c)) return c;
    return defaults_.chrome_candidates.front();  // none exists: the caller says Chrome is missing
}

Outcome ExecutorLauncher::run(const RunLocalExecutorArgs& args) {
    // Every check comes before try_admit, so a run refused for a missing file or token never takes
    // the slot.
    const std::string root = agent_root();
    if (!system_.is_regular_file(root + defaults_.separator + defaults_.entry_file))
        return Outcome::failure(std::string(text::kAgentRootMissingPrefix) + root +
                                std::string(text::kAgentRootMissingSuffix));
    const std::string python = python_path(root);
    if (!system_.is_regular_file(python))
        return Outcome::failure(std::string(text::kPythonMissingPrefix) + python +
                                std::string(text::kPythonMissingSuffix));
    auto token = read_token_();
    if (token.error) return Outcome::failure(*token.error);
    if (!token.token) return Outcome::failure(std::string(text::kNotSignedIn));

    switch (state_.try_admit(args.recordId)) {
        // A repeat request for the running record succeeds without starting a second worker.
        case ExecutorState::Admit::AlreadyRunning: return Outcome::success();
        case ExecutorState::Admit::Busy: return Outcome::failure(std::string(text::kAlreadyRunning));
        case ExecutorState::Admit::Started: break;
    }
    // The worker gets its own copy of these values, since run returns before the thread uses them.
    LocalPublish publish{args.recordId, args.apiBase, args.chromePort, python, root, std::move(*token.token)};
    if (!system_.spawn_thread([this, publish] { work(publish); })) {
        // No worker means no final status would ever free the record. The page
        // puts its own "启动本机执行器失败：" before this text.
        state_.finish(args.recordId);
        return Outcome::failure("无法创建后台线程");
    }
    return Outcome::success();
}

void ExecutorLauncher::emit_log(const std::string& record_id, std::string_view stream, std::string line) {
    sink_(event::kExecutorLog, log_payload(record_id, stream, std::move(line)));
}

void ExecutorLauncher::ensure_browser(const LocalPublish& p) {
    if (system_.probe_port(p.port, kProbeTimeoutMs)) return;

    const std::string chrome = chrome_path();
    if (!system_.is_regular_file(chrome)) {
        emit_log(p.record_id, "stderr", "未找到 Google Chrome；请安装 Chrome 或设置 TALLOW_CHROME_PATH");
    } else if (auto home = system_.getenv("HOME") ? system_.getenv("HOME") : system_.getenv("USERPROFILE"); !home) {
        emit_log(p.record_id, "stderr", "无法确定用户主目录，不能启动执行器浏览器");
    } else {
        LaunchSpec spec;
        spec.program = chrome;
        // A separate profile under the home folder and the same debugging port the executor is
        // given; e.g. home "/home/u" on POSIX gives
        // "--user-data-dir=/home/u/.tallow-executor/chrome".
        spec.args = {"--user-data-dir=" + *home + defaults_.separator + defaults_.profile,
                     "--remote-debugging-port=" + std::to_string(p.port)};
        // Chromium refuses to start as root unless its sandbox is turned off.
        if (system_.running_as_root()) spec.args.push_back("--no-sandbox");
        spec.args.push_back(kExecutorStartPage);
        if (auto err = system_.start_detached(spec)) emit_log(p.record_id, "stderr", "启动 Chrome 失败：" + *err);
    }
    // Whether or not Chrome was started, the port is probed up to kPortWaitAttempts more times; if
    // it never answers, this returns anyway and the executor is started regardless.
    for (int attempt = 0; attempt < kPortWaitAttempts; ++attempt) {
        if (system_.probe_port(p.port, kProbeTimeoutMs)) return;
        system_.pause_ms(kPortWaitPauseMs);
    }
}

void ExecutorLauncher::work(const LocalPublish& p) {
    sink_(event::kExecutorStatus, status_payload(p.record_id, "started", std::nullopt, "正在启动本机执行器"));
    ensure_browser(p);

    LaunchSpec spec;
    spec.program = p.python;
    spec.args = {"-m", "local_executor", "publish", "--record-id", p.record_id, "--api-base", p.api_base,
                 "--port", std::to_string(p.port)};
    spec.extra_env = {{"PYTHONPATH", "src"}, {"TALLOW_ACCESS_TOKEN", p.token}};
    spec.working_dir = p.agent_root;
    std::string error;
    auto child = system_.start_piped(spec, error);
    if (!child) {
        sink_(event::kExecutorStatus,
              status_payload(p.record_id, "failed", std::nullopt, "启动本机执行器失败：" + error));
        state_.finish(p.record_id);
        return;
    }

    // These locals are shared by reference with the pump threads, so work must not return before
    // both pumps have counted themselves done; the wait below ensures that.
    std::string last_error_line;
    std::mutex last_error_lock;
    const std::string record_id = p.record_id;
    std::mutex done_lock;
    std::condition_variable done_cv;
    int pumps_done = 0;
    auto run_pump = [&](ByteSource& src, std::string_view name, bool keep_last) {
        pump_output(src, record_id, name, sink_, keep_last ? &last_error_line : nullptr,
                    keep_last ? &last_error_lock : nullptr);
        std::lock_guard lock(done_lock);
        ++pumps_done;
        done_cv.notify_all();
    };
    // Only stderr keeps its last line, for the failure message; the init-captures copy each
    // tuple's values into the thread's closure.
    for (auto [src, name, keep] : {std::tuple{&child->stdout_source(), std::string_view("stdout"), false},
                                   std::tuple{&child->stderr_source(), std::string_view("stderr"), true}}) {
        if (!system_.spawn_thread([&run_pump, src = src, name = name, keep = keep] { run_pump(*src, name, keep); })) {
            // No reader for this stream: closing it keeps the executor from
            // blocking on a full pipe; its output is lost.
            src->close();
            std::lock_guard lock(done_lock);
            ++pumps_done;
        }
    }

    // The process exit is awaited first, then both pumps, so every log event is sent before the
    // final status.
    ChildProcess::Exit exit = child->wait();
    {
        std::unique_lock lock(done_lock);
        done_cv.wait(lock, [&] { return pumps_done >= 2; });
    }

    FinalStatus final;
    std::optional<int> code;
    // A failed wait leaves the code unset, so the status carries a null exit_code.
    if (!exit.ok) {
        final = {"failed", "等待本机执行器结束失败：" + exit.error};
    } else {
        code = exit.code;
        final = status_for_exit_code(exit.code);
    }
    // For any failure, the trimmed last stderr line, if not blank, replaces the fixed message;
    // e.g. exit 8 with last line " upload timed out " reports "upload timed out".
    if (final.status == "failed") {
        std::string last;
        {
            std::lock_guard lock(last_error_lock);
            last = trim(last_error_line);
        }
        if (!last.empty()) final.message = last;
    }
    sink_(event::kExecutorStatus, status_payload(p.record_id, final.status, code, final.message));
    // The slot is freed only after the final status has gone to the sink, so no other record is
    // admitted before that status exists.
    state_.finish(p.record_id);
}

}  // namespace orvane
