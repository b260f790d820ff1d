// Win32 processes for the local executor and its browser, under Wine: command
// lines, environment blocks, pipes, exit codes, inherited handles.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "command_line.h"
#include "executor.h"
#include "native.h"
#include "wide.h"
#include "win32_system.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// n is the count that GetModuleFileNameW wrote, so the wstring is built from exactly those
// characters.
fs::path test_child() {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return fs::path(std::wstring(self, n)).parent_path() / L"orvane_test_child.exe";
}

// A fresh folder with CJK and a space in its name, removed at the end.
class ScratchFolder {
public:
    // The process id keeps parallel test runs apart, and the space and CJK text make every path
    // built under this folder exercise quoting and UTF-16 conversion. Anything left over from an
    // earlier run is removed first.
    explicit ScratchFolder(const wchar_t* name)
        : path_(fs::temp_directory_path() / (std::wstring(name) + L" 临时 " + std::to_wstring(GetCurrentProcessId()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // Uses the error_code overload so a failed removal cannot throw out of a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads until read returns 0 for end of stream or a negative value for an error. The expectation
// then records which of the two ended the loop.
std::string read_all(ByteSource& source) {
    std::string text;
    char buffer[4096];
    long n;
    while ((n = source.read(buffer, sizeof buffer)) > 0) text.append(buffer, n);
    EXPECT_EQ(n, 0) << "read error before the end of the stream";
    return text;
}

struct Drained {
    std::string out;
    std::string err;
    ChildProcess::Exit exit;
};

// Both outputs to their end, then the exit. A stream that never ends (a write
// end left open somewhere) fails the test instead of hanging it; the reader is
// then left behind holding the child.
std::optional<Drained> drain(std::unique_ptr<ChildProcess> child) {
    // Shared lives in a shared_ptr and owns the child, so the detached reader keeps both alive if
    // drain returns early on a timeout.
    struct Shared {
        std::shared_ptr<ChildProcess> child;
        Drained result;
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    shared->child = std::move(child);
    // Both streams are read to their end before wait is called, so the child can never block on a
    // full pipe while it is being waited on.
    std::thread([shared] {
        // Standard error is read on its own thread so a child that fills it
        // first cannot stall the read of standard output.
        std::string err;
        // err is captured by reference, so it may only be read after the join below.
        std::thread err_reader([&] { err = read_all(shared->child->stderr_source()); });
        std::string out = read_all(shared->child->stdout_source());
        err_reader.join();
        ChildProcess::Exit exit = shared->child->wait();
        // The result and done are set under the mutex before notifying, so the waiter's predicate
        // cannot miss the change.
        std::lock_guard lock(shared->mutex);
        shared->result = {std::move(out), std::move(err), std::move(exit)};
        shared->done = true;
        shared->cv.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // Waits at most 60 seconds. On a timeout it returns nullopt and leaves the detached thread
    // running.
    if (!shared->cv.wait_for(lock, std::chrono::seconds(60), [&] { return shared->done; })) return std::nullopt;
    return shared->result;
}

// Splits on CR LF. Text after the last separator becomes a final line, but a trailing separator
// adds no empty line. For example, "a\r\n\r\nb" gives "a", "" and "b": the segments end at 1, 3
// and then at the end of the text, and start reaches 8, which is past the size of 6.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Polls for a file the child renames into place once it is complete.
std::string wait_for_file(const fs::path& file) {
    // Makes 3000 attempts 10 ms apart, about 30 seconds in all. The file is opened in binary mode
    // so CR bytes survive. It returns a marker text instead of failing, so the caller's comparison
    // shows what happened.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(file, std::ios::binary);
        if (in) return std::string(std::istreambuf_iterator<char>(in), {});
        Sleep(10);
    }
    return "(never written)";
}

// Arguments each parser reads differently when quoted carelessly.
const std::vector<std::wstring> kAwkward = {
    L"plain",
    L"",
    L"two words",
    L"tab\there",
    L"say \"hi\"",
    L"\"",
    L"\"\"",
    L"C:\\Program Files\\dir\\",
    L"C:\\no space\\",
    L"back\\slash",
    L"\\\\server\\share",
    L"a\\\"b",
    L"a\\\\\"b c",
    L"trailing\\\\",
    L"用户 数据\\张三\\",
    L"--record-id=x\" --port 1",
    L"😀 emoji",
    L"%PATH% & | < > ^",
};

// argc of 3 shows that no argument was split or merged, including the empty one. The program path
// also holds a space and CJK text.
TEST(CommandLine, AwkwardArgumentsSurviveTheSystemsParser) {
    const std::wstring program = L"C:\\Program Files\\解释器\\python.exe";
    for (const std::wstring& arg : kAwkward) {
        const std::wstring line = windows::join_command_line(program, {arg, L"next"});
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
        ASSERT_TRUE(argv);
        ASSERT_EQ(argc, 3) << windows::narrow_lossy(line);
        EXPECT_EQ(std::wstring(argv[0]), program);
        EXPECT_EQ(std::wstring(argv[1]), arg) << windows::narrow_lossy(line);
        EXPECT_EQ(std::wstring(argv[2]), L"next") << windows::narrow_lossy(line);
        // The argv array from CommandLineToArgvW is one LocalAlloc block and must be freed with
        // LocalFree.
        LocalFree(argv);
    }
}

// The C runtime of the child splits the line itself, with its own rules.
TEST(CommandLine, AChildReceivesTheSameArguments) {
    // The child's echo mode prints each argument after "echo", one per line. The parser in its
    // runtime must undo join_command_line's quoting exactly.
    windows::Win32ExecutorSystem sys;
    LaunchSpec spec;
    spec.program = path_utf8(test_child());
    spec.args = {"echo"};
    std::vector<std::string> expected;
    for (const std::wstring& arg : kAwkward) {
        // Every entry of kAwkward is valid UTF-16, so the lossy conversion equals the exact one.
        spec.args.push_back(windows::narrow_lossy(arg));
        expected.push_back(windows::narrow_lossy(arg));
    }
    std::string error;
    auto child = sys.start_piped(spec, error);
    ASSERT_TRUE(child) << error;
    const auto drained = drain(std::move(child));
    ASSERT_TRUE(drained) << "the child's outputs never ended";
    EXPECT_EQ(drained->err, "");
    ASSERT_TRUE(drained->exit.ok) << drained->exit.error;
    EXPECT_EQ(drained->exit.code, 0);
    // Text mode ends each line with CR LF; an empty argument is an empty line.
    std::vector<std::string> lines = crlf_lines(drained->out);
    EXPECT_EQ(lines, expected);
}

// environment_block takes a NUL-separated block ending in an extra NUL. Each extra replaces a base
// entry with the same name regardless of case and keeps the extra's spelling, so pythonpath
// becomes PYTHONPATH. The result is sorted by name ignoring case. The drive entry "=C:" comes
// first because '=' (0x3D) is below every letter. AB precedes A_B because 'B' (0x42) is below '_'
// (0x5F) once both are upper case.
TEST(EnvironmentBlock, ReplacesNamesWhateverTheirCaseAndSorts) {
    struct Case {
        const char* what;
        std::wstring base;  // entries separated by NUL, block-terminated
        std::vector<std::pair<std::wstring, std::wstring>> extra;
        std::wstring expected;
    };
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"added and replaced in another case",
         L"=C:=C:\\work\0Path=C:\\bin\0pythonpath=old\0Zeta=z\0alpha=1\0\0"s,
         {{L"PYTHONPATH", L"src"}, {L"TALLOW_ACCESS_TOKEN", L"令牌 秘密"}},
         L"=C:=C:\\work\0alpha=1\0Path=C:\\bin\0PYTHONPATH=src\0TALLOW_ACCESS_TOKEN=令牌 秘密\0Zeta=z\0\0"s},
        {"a value holding '=' keeps it", L"A=1\0\0"s, {{L"B", L"x=y"}}, L"A=1\0B=x=y\0\0"s},
        {"the later of two settings wins", L"\0"s, {{L"k", L"1"}, {L"K", L"2"}}, L"K=2\0\0"s},
        {"underscore sorts after the letters, as in upper case", L"A_B=1\0AB=2\0\0"s, {}, L"AB=2\0A_B=1\0\0"s},
        {"nothing at all is still a valid block", L"\0"s, {}, L"\0\0"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windows::environment_block(c.base.c_str(), c.extra), c.expected) << c.what;
    }
}

// Real processes through the launcher; the debugging port counts as taken so no
// browser is involved.
class PortTakenSystem : public windows::Win32ExecutorSystem {
public:
    // The launcher's getenv reads only this map. Names missing from it count as unset, so the
    // test's real environment cannot leak into the launcher's lookups.
    std::map<std::string, std::string> env;
    std::optional<std::string> getenv(const char* name) override {
        auto it = env.find(name);
        if (it != env.end()) return it->second;
        return std::nullopt;
    }
    // Reporting the port as taken makes the launcher skip starting a browser.
    bool probe_port(std::uint16_t, int) override { return true; }
};

class Collected {
public:
    EventSink sink() {
        // Each event is appended under the lock. A local-executor-status event whose status is
        // anything but "started" is final and wakes wait_final.
        return [this](std::string_view name, OrderedJson payload) {
            std::lock_guard lock(mutex);
            const bool final = name == "local-executor-status" && payload["status"] != "started";
            events.push_back({std::string(name), std::move(payload)});
            if (final) {
                done = true;
                cv.notify_all();
            }
        };
    }
    bool wait_final() {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
    }
    // Returns the log lines of one stream in the order the sink received them.
    std::vector<std::string> lines(const char* stream) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& [name, p] : events)
            if (name == "local-executor-log" && p["stream"] == stream) out.push_back(p["line"]);
        return out;
    }
    // Reads the last event, which is the final status when called after wait_final and no event
    // follows it.
    OrderedJson final_payload() {
        std::lock_guard lock(mutex);
        return events.back().second;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::vector<std::pair<std::string, OrderedJson>> events;
};

// Sets a variable of this process (which the child inherits) for one scope.
class ScopedVariable {
public:
    // Stores the name pointer without copying it, so the name must outlive the object, as the
    // string literals used here do. The destructor deletes the variable instead of restoring an
    // earlier value.
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }

private:
    const wchar_t* name_;
};

// Exit code 0 succeeds with the fixed message even when standard error has a line. A nonzero code
// uses the last error line, trimmed, as the message. When that line is only whitespace, the
// message is a generic one that carries the exit code.
TEST(Win32Launcher, ExecutorRunsInItsAgentRootAndReportsItsExit) {
    struct Case {
        const wchar_t* exit;
        const wchar_t* last_error;  // nullptr: none
        int lines;
        const char* status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {L"0", L"a warning, not a failure", 0, "succeeded", "本机发布完成"},
        {L"7", L"  回执未提交，请人工回填  ", 0, "failed", "回执未提交，请人工回填"},
        {L"-1", L" \t ", 0, "failed", "本机发布失败（退出码 -1）"},
        // Far more than a pipe holds, on both streams at once.
        {L"0", nullptr, 20000, "succeeded", "本机发布完成"},
    };
    ScratchFolder scratch(L"代理");
    const fs::path root = scratch.path() / L"agent 根";
    fs::create_directories(root / L"src" / L"local_executor");
    std::ofstream(root / L"src" / L"local_executor" / L"__main__.py") << "# stands in for the executor\n";
    const fs::path python = scratch.path() / L"解释器 副本" / L"python.exe";
    fs::create_directories(python.parent_path());
    // The test child is copied in as python.exe under a folder with a space and CJK text, so the
    // launcher runs it as the interpreter.
    fs::copy_file(test_child(), python);
    // Already set in the shell's environment in another case: must not win.
    ScopedVariable stale(L"pythonpath", L"stale");

    for (const Case& c : cases) {
        SCOPED_TRACE(windows::narrow_lossy(c.exit) + " with " + std::to_string(c.lines) + " lines");
        // These variables tell the child which exit code to use, how many filler lines to write
        // and which last error line to print. They are set on this process, so the child inherits
        // them.
        ScopedVariable exit(L"ORVANE_CHILD_EXIT", c.exit);
        ScopedVariable lines(L"ORVANE_CHILD_LINES", std::to_wstring(c.lines));
        std::optional<ScopedVariable> last;
        if (c.last_error) last.emplace(L"ORVANE_CHILD_LAST_ERROR", c.last_error);

        // Each case gets a fresh system, state and event collector, so nothing carries over
        // between cases.
        PortTakenSystem sys;
        sys.env["TALLOW_AI_AGENT_ROOT"] = path_utf8(root);
        sys.env["TALLOW_AGENT_PYTHON"] = path_utf8(python);
        ExecutorState state;
        Collected events;
        ExecutorLauncher launcher(state, sys, [] { return TokenVault::Loaded{std::string("令牌 \"秘密\""), {}}; },
                                  events.sink(), "C:\\nonexistent", windows_executor_defaults());
        // The record id holds quotes, a space and a trailing backslash. It must reach the child as
        // one argument, as the first echoed line shows.
        Outcome out = launcher.run({"rec \"1\" \\", "http://127.0.0.1:8790", 9222});
        ASSERT_TRUE(out.ok) << out.value.dump();
        ASSERT_TRUE(events.wait_final());

        OrderedJson final = events.final_payload();
        EXPECT_EQ(final["status"], c.status);
        EXPECT_EQ(final["exit_code"], std::stoi(windows::narrow_lossy(c.exit)));
        EXPECT_EQ(final["message"], c.message);

        const auto out_lines = events.lines("stdout");
        // Four header lines come first (argv, working folder, pythonpath and token), then the
        // child's filler lines.
        ASSERT_EQ(out_lines.size(), 4u + c.lines);
        EXPECT_EQ(out_lines[0],
                  "argv=local_executor publish --record-id rec \"1\" \\ --api-base http://127.0.0.1:8790 --port 9222");
        // Skips the line's four-character prefix. fs::equivalent compares the file identity, so
        // differences in spelling of the same folder do not fail the check.
        EXPECT_TRUE(fs::equivalent(utf8_path(out_lines[1].substr(4)), root)) << out_lines[1];
        // The inherited pythonpath=stale was replaced under the same name regardless of case.
        EXPECT_EQ(out_lines[2], "pythonpath=src");
        EXPECT_EQ(out_lines[3], "token=令牌 \"秘密\"");
        const auto err_lines = events.lines("stderr");
        // Standard error holds the filler lines, plus one line when a last error is set.
        ASSERT_EQ(err_lines.size(), c.lines + (c.last_error ? 1u : 0u));
        // Samples indices 0, 4999, 9998, 14997 and 19996, covering both ends of the 20000-line
        // case. With 0 lines the loop does not run.
        for (int i = 0; i < c.lines; i += 4999) {
            EXPECT_EQ(out_lines[4 + i], "out " + std::to_string(i) + " " + std::string(100, 'x'));
            EXPECT_EQ(err_lines[i], "err " + std::to_string(i) + " " + std::string(100, 'x'));
        }
        if (c.last_error) {
            EXPECT_EQ(err_lines.back(), windows::narrow_lossy(c.last_error));
        }
        // The record leaves the running set right after the final status.
        for (int i = 0; i < 1000 && !state.snapshot().empty(); ++i) Sleep(10);
        EXPECT_TRUE(state.snapshot().empty());
    }
}

TEST(Win32Process, StartFailuresCarryTheSystemsText) {
    ScratchFolder scratch(L"缺失");
    struct Case {
        const char* what;
        LaunchSpec spec;
        // Several codes are accepted because the same failure can be reported with different
        // system codes.
        std::vector<DWORD> codes;  // any of these
    };
    const std::string missing = path_utf8(scratch.path() / L"没有这个程序.exe");
    const std::string child = path_utf8(test_child());
    const std::vector<Case> cases = {
        {"a program that does not exist", {missing, {"-m"}, {}, ""}, {ERROR_FILE_NOT_FOUND}},
        {"a program in a folder that does not exist",
         {path_utf8(scratch.path() / L"无" / L"python.exe"), {}, {}, ""},
         {ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND}},
        {"a working folder that does not exist",
         {child, {"echo"}, {}, path_utf8(scratch.path() / L"无")},
         {ERROR_DIRECTORY, ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND}},
        // Would cut the command line short and drop the arguments after it.
        {"a NUL inside an argument", {child, {"echo", std::string("rec\0--port", 10), "9222"}, {}, ""},
         {ERROR_INVALID_PARAMETER}},
        // Would add a variable of its own to the child's environment.
        {"a NUL inside a variable", {child, {"echo"}, {{"TALLOW_ACCESS_TOKEN", std::string("t\0PATH=x", 8)}}, ""},
         {ERROR_INVALID_PARAMETER}},
    };
    windows::Win32ExecutorSystem sys;
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (DWORD code : c.codes) texts.push_back(windows::error_text(code));
        std::string error;
        EXPECT_FALSE(sys.start_piped(c.spec, error)) << c.what;
        EXPECT_NE(std::find(texts.begin(), texts.end(), error), texts.end()) << c.what << ": " << error;
        // start_detached returns an error text, or nothing on success. Both start paths must
        // report the same system text.
        const auto detached = sys.start_detached(c.spec);
        ASSERT_TRUE(detached) << c.what;
        EXPECT_NE(std::find(texts.begin(), texts.end(), *detached), texts.end()) << c.what << ": " << *detached;
    }
}

// The handle's value and file name, for the child to look for.
struct Stray {
    HANDLE handle;
    std::wstring name;
};

// The child's report mode writes a file describing its standard handles and whether the given
// handle value refers to the named file. wait_for_file then polls until that file appears.
std::string report_of(const std::function<void(const LaunchSpec&)>& start, const Stray& stray,
                      const fs::path& report) {
    LaunchSpec spec;
    spec.program = path_utf8(test_child());
    spec.args = {"report", path_utf8(report), std::to_string(reinterpret_cast<std::uintptr_t>(stray.handle)),
                 windows::narrow_lossy(stray.name)};
    start(spec);
    return wait_for_file(report);
}

TEST(Win32Process, OnlyItsStandardHandlesReachAChild) {
    ScratchFolder scratch(L"句柄");
    // An inheritable file of the shell, as another thread might hold one for its own child.
    const std::wstring name = L"继承 " + std::to_wstring(GetCurrentProcessId()) + L".txt";
    // bInheritHandle is TRUE, so this handle is one that any process created with inheritance
    // enabled would receive.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE file = CreateFileW((scratch.path() / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &sa,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const Stray stray{file, name};
    windows::Win32ExecutorSystem sys;

    // The probe itself: a child that inherits everything finds the file.
    const std::string control = report_of(
        [](const LaunchSpec& spec) {
            std::vector<std::wstring> args;
            for (const auto& a : spec.args) args.push_back(windows::widen(a));
            std::wstring line = windows::join_command_line(windows::widen(spec.program), args);
            STARTUPINFOW si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            ASSERT_TRUE(CreateProcessW(windows::widen(spec.program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                       CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        },
        stray, scratch.path() / L"control.txt");
    EXPECT_NE(control.find("stray=held\n"), std::string::npos) << control;

    const std::string piped = report_of(
        [&](const LaunchSpec& spec) {
            std::string error;
            auto child = sys.start_piped(spec, error);
            ASSERT_TRUE(child) << error;
            const auto drained = drain(std::move(child));
            ASSERT_TRUE(drained) << "the child's outputs never ended";
            // The report goes to a file, so standard output stays empty.
            EXPECT_EQ(drained->out, "");
            EXPECT_EQ(drained->exit.code, 0);
        },
        stray, scratch.path() / L"piped.txt");
    EXPECT_EQ(piped, "stdin=char stdout=pipe stderr=pipe\nstray=not held\n");

    const std::string detached = report_of(
        [&](const LaunchSpec& spec) { EXPECT_FALSE(sys.start_detached(spec)); }, stray,
        scratch.path() / L"detached.txt");
    // In the detached start, standard input, output and error all report as char, and none of them
    // is a pipe.
    EXPECT_EQ(detached, "stdin=char stdout=char stderr=char\nstray=not held\n");
    // The stray handle stays open until all three children have reported.
    CloseHandle(file);
}

TEST(Win32Process, DetachedStartReturnsWhileTheChildRuns) {
    ScratchFolder scratch(L"分离");
    const std::wstring event_name = L"orvane-detached-" + std::to_wstring(GetCurrentProcessId());
    // The event is manual-reset, starts unsignaled and is named so the child can open it by that
    // name.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_TRUE(event);
    windows::Win32ExecutorSystem sys;
    LaunchSpec spec;
    spec.program = path_utf8(test_child());
    const fs::path report = scratch.path() / L"报告.txt";
    spec.args = {"report", path_utf8(report), "0", "none", windows::narrow_lossy(event_name)};
    // The child waits for the event before it writes anything: a start that
    // waited for the child would come back only after its wait had run out.
    EXPECT_FALSE(sys.start_detached(spec));
    // The start has already returned while the child waits. Setting the event releases the child,
    // which then writes "released" as its first line.
    SetEvent(event);
    const std::string text = wait_for_file(report);
    EXPECT_EQ(text.substr(0, text.find('\n')), "released") << text;
    CloseHandle(event);
}

TEST(Win32System, FilesAndPorts) {
    ScratchFolder scratch(L"文件");
    std::ofstream(scratch.path() / L"入口.py") << "x";
    fs::create_directories(scratch.path() / L"文件夹.py");
    windows::Win32ExecutorSystem sys;
    const std::vector<std::pair<fs::path, bool>> files = {
        {scratch.path() / L"入口.py", true},
        {scratch.path() / L"文件夹.py", false},
        {scratch.path() / L"不存在.py", false},
    };
    // Only an existing regular file counts. A folder named like a script and a missing path both
    // give false.
    for (const auto& [path, expected] : files) EXPECT_EQ(sys.is_regular_file(path_utf8(path)), expected) << path_utf8(path);

    // A listening loopback port answers the probe; once closed, it does not.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    // The zeroed port asks the system for a free one, and getsockname reads back the port it
    // chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::uint16_t port = ntohs(addr.sin_port);
    EXPECT_TRUE(sys.probe_port(port, kProbeTimeoutMs));
    closesocket(listener);
    // With the socket closed nothing listens on that port, so the probe must fail.
    EXPECT_FALSE(sys.probe_port(port, kProbeTimeoutMs));
}

}  // namespace
