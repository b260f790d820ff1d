#include "win32_system.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "command_line.h"
#include "wide.h"

namespace orvane::windows {

namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    HANDLE* out() {
        reset();
        return &h_;
    }
    explicit operator bool() const { return h_ != nullptr; }
    HANDLE release() { return std::exchange(h_, nullptr); }
    void reset() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

std::string last_error() { return error_text(GetLastError()); }

class PipeSource : public ByteSource {
public:
    explicit PipeSource(HANDLE h) : pipe_(h) {}
    long read(char* buffer, std::size_t size) override {
        if (!pipe_) return 0;
        DWORD n = 0;
        const DWORD want = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        if (ReadFile(pipe_.get(), buffer, want, &n, nullptr)) return static_cast<long>(n);
        // The child (and every copy of the write end) has gone: the end of its output.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    void close() override { pipe_.reset(); }

private:
    Handle pipe_;
};

class Win32Child : public ChildProcess {
public:
    Win32Child(HANDLE process, HANDLE out, HANDLE err) : process_(process), out_(out), err_(err) {}
    ByteSource& stdout_source() override { return out_; }
    ByteSource& stderr_source() override { return err_; }
    Exit wait() override {
        if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) return {false, 0, last_error()};
        DWORD code = 0;
        if (!GetExitCodeProcess(process_.get(), &code)) return {false, 0, last_error()};
        // Exit codes are 32-bit patterns; a crash's 0xC0000005 and ExitProcess(-1)
        // are negative numbers to the page.
        return {true, static_cast<int>(static_cast<std::int32_t>(code)), {}};
    }

private:
    Handle process_;
    PipeSource out_;
    PipeSource err_;
};

// A NUL there would end the command line or split an environment entry in two,
// handing the child other arguments or variables than the ones asked for.
bool holds_nul(const LaunchSpec& spec) {
    auto nul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (nul(spec.program) || nul(spec.working_dir)) return true;
    for (const std::string& a : spec.args)
        if (nul(a)) return true;
    for (const auto& [k, v] : spec.extra_env)
        if (nul(k) || nul(v) || k.empty() || k.find('=') != std::string::npos) return true;
    return false;
}

HANDLE open_nul() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                       0, nullptr);
}

// Starts the program with the given standard handles, which must be inheritable, and
// no other handle of this process: other threads may hold inheritable handles
// meant for their own children at the same moment.
bool create(const LaunchSpec& spec, HANDLE in, HANDLE out, HANDLE err, DWORD flags, PROCESS_INFORMATION& pi) {
    if (holds_nul(spec)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::wstring program = widen(spec.program);
    std::vector<std::wstring> args;
    for (const std::string& a : spec.args) args.push_back(widen(a));
    std::wstring command_line = join_command_line(program, args);

    std::vector<std::pair<std::wstring, std::wstring>> extra;
    for (const auto& [k, v] : spec.extra_env) extra.emplace_back(widen(k), widen(v));
    wchar_t* current = GetEnvironmentStringsW();
    std::wstring environment = environment_block(current, extra);
    if (current) FreeEnvironmentStringsW(current);

    const std::wstring folder = widen(spec.working_dir);

    // The list may not name a handle twice.
    std::vector<HANDLE> inherit;
    for (HANDLE h : {in, out, err})
        if (std::find(inherit.begin(), inherit.end(), h) == inherit.end()) inherit.push_back(h);

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                   inherit.size() * sizeof(HANDLE), nullptr, nullptr)) {
        const DWORD e = GetLastError();
        DeleteProcThreadAttributeList(attributes);
        SetLastError(e);
        return false;
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in;
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = err;
    si.lpAttributeList = attributes;
    // The program is named on its own so the system never searches for it or
    // reads it out of a command line the page's texts are part of.
    const BOOL ok = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                   flags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                   environment.data(), folder.empty() ? nullptr : folder.c_str(),
                                   &si.StartupInfo, &pi);
    const DWORD e = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    SetLastError(e);
    return ok;
}

}  // namespace

Win32ExecutorSystem::Win32ExecutorSystem() {
    WSADATA data;
    winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Win32ExecutorSystem::~Win32ExecutorSystem() {
    if (winsock_) WSACleanup();
}

bool Win32ExecutorSystem::is_regular_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32ExecutorSystem::probe_port(std::uint16_t port, int timeout_ms) {
    if (!winsock_) return false;
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return false;
    u_long nonblocking = 1;
    bool ok = false;
    if (ioctlsocket(s, FIONBIO, &nonblocking) == 0) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ok = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            // A refused connection shows in the exception set, not the write set.
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
            if (select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable)) {
                int err = 0;
                int len = sizeof err;
                ok = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
            }
        }
    }
    closesocket(s);
    return ok;
}

void Win32ExecutorSystem::pause_ms(int ms) { Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms)); }

std::optional<std::string> Win32ExecutorSystem::start_detached(const LaunchSpec& spec) {
    Handle nul(open_nul());
    if (!nul) return last_error();
    PROCESS_INFORMATION pi{};
    // Its own process group and no console: the browser neither sees the shell's
    // Ctrl+C nor ends with it.
    if (!create(spec, nul.get(), nul.get(), nul.get(), DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, pi))
        return last_error();
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return std::nullopt;
}

std::unique_ptr<ChildProcess> Win32ExecutorSystem::start_piped(const LaunchSpec& spec, std::string& error) {
    // The write ends become inheritable here and are closed right after the
    // start; the read ends never are.
    Handle out_read, out_write, err_read, err_write;
    if (!CreatePipe(out_read.out(), out_write.out(), nullptr, 0) ||
        !CreatePipe(err_read.out(), err_write.out(), nullptr, 0) ||
        !SetHandleInformation(out_write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !SetHandleInformation(err_write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        error = last_error();
        return nullptr;
    }
    Handle nul(open_nul());
    if (!nul) {
        error = last_error();
        return nullptr;
    }
    PROCESS_INFORMATION pi{};
    if (!create(spec, nul.get(), out_write.get(), err_write.get(), CREATE_NO_WINDOW, pi)) {
        error = last_error();
        return nullptr;
    }
    CloseHandle(pi.hThread);
    // Only the child may hold the write ends now, so its exit ends both streams.
    out_write.reset();
    err_write.reset();
    return std::make_unique<Win32Child>(pi.hProcess, out_read.release(), err_read.release());
}

bool Win32ExecutorSystem::spawn_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace orvane::windows
