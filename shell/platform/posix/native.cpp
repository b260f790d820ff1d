/*
 * Thin POSIX wrappers that the shell's file and randomness code calls through one namespace. Each
 * returns the raw system result (a descriptor, a byte count, or -1) rather than throwing. Each
 * descriptor opened here is close-on-exec, so spawned children do not inherit it.
 */
#include "native.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane::native {

// The value is copied at once, because the pointer getenv returns may not survive a later change
// to the environment.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

int open_read(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int open_truncate(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int open_append(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

ssize_t read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int sync(int fd) { return ::fsync(fd); }
int close(int fd) { return ::close(fd); }

// Returns -1 when fstat fails, so callers must check the sign before using the value as a length.
long long size(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// rename replaces an existing target in one step when both paths are on the same filesystem, and
// returns nonzero otherwise.
int replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str());
}

// An empty path means the current directory. Syncing the directory makes a rename inside it
// durable, and a folder that cannot be opened is silently skipped.
void sync_folder(const std::filesystem::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

std::string error_text(int err) { return std::strerror(err); }

// getrandom may return fewer bytes than asked, so the loop keeps filling from the offset reached.
// EINTR is retried, while a zero or any other error returns false and may leave the buffer partly
// filled.
bool random_bytes(unsigned char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::getrandom(buffer + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace orvane::native
