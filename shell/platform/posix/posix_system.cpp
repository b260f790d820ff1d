/*
 * Implements the executor's access to the system on POSIX: environment, file checks, a loopback
 * port probe, and starting children either detached with output discarded or with stdout and
 * stderr on pipes. Both start paths go through spawn, which builds argv and the merged environment
 * and closes each inherited descriptor above 2. Piped children are wrapped in PosixChild, whose
 * FdSource readers own the read ends and whose wait turns the exit status into a code.
 */
#include "posix_system.h"

#include "native.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace orvane {

namespace {

// Owns one descriptor and closes it on close or destruction. Reading after close returns 0, like
// end of stream.
class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    ~FdSource() override { close(); }
    // Retries on EINTR, and otherwise returns read's result unchanged, -1 included.
    long read(char* buffer, std::size_t size) override {
        if (fd_ < 0) return 0;
        for (;;) {
            ssize_t n = ::read(fd_, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            return static_cast<long>(n);
        }
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class PosixChild : public ChildProcess {
public:
    PosixChild(pid_t pid, int out, int err) : pid_(pid), out_(out), err_(err) {}
    ByteSource& stdout_source() override { return out_; }
    ByteSource& stderr_source() override { return err_; }
    // waitpid is retried on EINTR, and any other failure is reported as not ok with the errno
    // text. A normal exit gives its code, while a child killed by SIGKILL (9) gives 128 + 9 = 137,
    // and any other status gives -1.
    Exit wait() override {
        int status = 0;
        for (;;) {
            pid_t r = ::waitpid(pid_, &status, 0);
            if (r == pid_) break;
            if (r < 0 && errno == EINTR) continue;
            return {false, 0, std::strerror(errno)};
        }
        if (WIFEXITED(status)) return {true, WEXITSTATUS(status), {}};
        // Killed by a signal: reported the way a POSIX shell does (128 + signal).
        if (WIFSIGNALED(status)) return {true, 128 + WTERMSIG(status), {}};
        return {true, -1, {}};
    }

private:
    pid_t pid_;
    FdSource out_;
    FdSource err_;
};

// The pointers aim into the strings' own buffers, so items must outlive their use and must not
// change size. The trailing null ends the list, as posix_spawn requires.
std::vector<char*> pointers(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (auto& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Spawns `spec` with an explicit argv and environment (never through a shell).
// Returns posix_spawn's error number, 0 on success.
int spawn(const LaunchSpec& spec, posix_spawn_file_actions_t& actions, const posix_spawnattr_t* attr, pid_t& pid) {
    std::vector<std::string> argv{spec.program};
    argv.insert(argv.end(), spec.args.begin(), spec.args.end());
    auto argp = pointers(argv);
    // env must stay alive until posix_spawn returns, because envp points into its strings.
    std::vector<std::string> env = merged_environment(spec.extra_env);
    auto envp = pointers(env);
    // The child gets its three standard streams and nothing else of ours: not
    // the log, not WebKit's files, not another child's pipes.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!spec.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.working_dir.c_str());
    // posix_spawn, unlike posix_spawnp, does not search PATH, so spec.program is used as the path
    // given. The chdir action takes effect only in the child.
    return ::posix_spawn(&pid, spec.program.c_str(), &actions, attr, argp.data(), envp.data());
}

}  // namespace

// Entries are compared by exact, case-sensitive name, and an entry without '=' counts as all name.
// For example, with PATH=/a and HOME=/h in the environment and extra {PATH, /b}, the result is
// HOME=/h then PATH=/b. Repeated names in extra are each appended.
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        bool replaced = false;
        for (auto& [k, v] : extra) replaced = replaced || k == name;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

ExecutorDefaults native_executor_defaults() { return posix_executor_defaults(); }

std::optional<std::string> PosixExecutorSystem::getenv(const char* name) { return native::env(name); }

// stat follows symbolic links, so a link to a regular file counts, while a missing path or a
// folder gives false.
bool PosixExecutorSystem::is_regular_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixExecutorSystem::probe_port(std::uint16_t port, int timeout_ms) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (r == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeout_ms) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}

void PosixExecutorSystem::pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Tests the effective user id, so a setuid start counts as root too.
bool PosixExecutorSystem::running_as_root() { return ::geteuid() == 0; }

// stdout and stderr go to /dev/null, while stdin is inherited.
std::optional<std::string> PosixExecutorSystem::start_detached(const LaunchSpec& spec) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session, so the browser outlives the shell and ignores its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = spawn(spec, actions, &attr, pid);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // rc is posix_spawn's own error number, not errno, so it is the one turned into text.
    if (rc != 0) return std::string(std::strerror(rc));
    // Reap it whenever it ends so it never lingers as a zombie.
    try {
        // If the reaping thread cannot be created, the child is still running and success is still
        // returned.
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
    }
    return std::nullopt;
}

// The pipes are close-on-exec. Only the write ends duplicated onto fds 1 and 2 reach the child,
// because dup2 clears that flag on the copy.
std::unique_ptr<ChildProcess> PosixExecutorSystem::start_piped(const LaunchSpec& spec, std::string& error) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    int rc = spawn(spec, actions, nullptr, pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // On a spawn failure the read ends are closed too, so nothing leaks.
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        error = std::strerror(rc);
        return nullptr;
    }
    // The read ends are handed to PosixChild, whose FdSource members close them.
    return std::make_unique<PosixChild>(pid, out[0], err[0]);
}

// Returns false when no thread can be created, because std::thread throws in that case instead of
// returning.
bool PosixExecutorSystem::spawn_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace orvane
