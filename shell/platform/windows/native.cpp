/*
 * Implements the native layer's environment, file-descriptor, rename, error-text and random-number
 * calls on Windows through the C runtime's wide-character functions and Win32, so paths and
 * variable names stay Unicode. Files open in binary mode and are not inheritable. replace maps
 * Win32 errors onto errno values, so callers can read failures as on POSIX.
 */
#include "native.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

#include <bcrypt.h>

#include <cerrno>
#include <cstring>

#include "executor.h"
#include "wide.h"

namespace orvane::native {

std::optional<std::string> env(const char* name) {
    const std::wstring wide_name = windows::widen(name);
    // A zero count is ambiguous, so the error code is cleared first; only ERROR_ENVVAR_NOT_FOUND
    // reads as absent, and any other zero return gives an empty string.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(n, L'\0');
    // The variable may change between the two calls; the second says how much it wrote.
    n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
    // A count at least the buffer size means the variable grew, and the call returned the size it
    // now needs instead of the value, so the lookup starts over.
    if (n >= value.size()) return env(name);
    value.resize(n);
    return windows::narrow(value);
}

// _O_NOINHERIT: a child started with inherited handles (the executor's pipes) gets
// none of these.
int open_read(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int open_truncate(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int open_append(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

namespace {
// Caps each transfer at 0x40000000 bytes so the count fits the runtime's unsigned int; e.g. a 3
// GiB request moves at most 1 GiB, and the caller sees a short count.
unsigned int chunk(std::size_t size) { return size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size); }
}  // namespace

ssize_t read(int fd, void* buffer, std::size_t size) { return ::_read(fd, buffer, chunk(size)); }
ssize_t write(int fd, const void* data, std::size_t size) { return ::_write(fd, data, chunk(size)); }
int sync(int fd) { return ::_commit(fd); }
int close(int fd) { return ::_close(fd); }
long long size(int fd) { return ::_filelengthi64(fd); }

int replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: errno = EACCES; break;
        case ERROR_DISK_FULL: errno = ENOSPC; break;
        default: errno = EIO; break;
    }
    return -1;
}

// MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk, and a
// folder cannot be flushed on its own.
void sync_folder(const std::filesystem::path&) {}

std::string error_text(int err) {
    char text[256] = {};
    if (strerror_s(text, sizeof text, err) != 0) return "error " + std::to_string(err);
    return text;
}

bool random_bytes(unsigned char* buffer, std::size_t size) {
    return BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace orvane::native

namespace orvane {
ExecutorDefaults native_executor_defaults() { return windows_executor_defaults(); }
}  // namespace orvane
