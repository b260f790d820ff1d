// The handful of system calls the platform-free code needs. Each platform layer
// implements them once (platform/posix, platform/windows); everything above works
// on UTF-8 text and becomes a native path or name only here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// UTF-8 text and file-system paths, both ways. The narrow std::filesystem forms use
// the system's code page on Windows, which cannot hold a folder named 用户: every
// path the shell builds goes through these instead.
inline std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
inline std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// `path` made absolute against the working folder; unchanged when that fails.
inline std::string absolute_utf8(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(utf8_path(path), ec);
    return ec ? path : path_utf8(abs);
}

}  // namespace orvane

namespace orvane::native {

// An environment variable as UTF-8; nothing when it is unset. On Windows, a value
// that is not valid UTF-16 counts as unset; elsewhere the bytes are given as they are.
std::optional<std::string> env(const char* name);

// File descriptors of the C runtime, never inherited by a child process. The opening
// calls give -1 and set errno on failure, like the rest.
int open_read(const std::filesystem::path& path);
int open_truncate(const std::filesystem::path& path);  // write only; created or emptied
int open_append(const std::filesystem::path& path);    // write only; created when missing
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t write(int fd, const void* data, std::size_t size);
int sync(int fd);
int close(int fd);
long long size(int fd);  // -1 on failure

// Puts `from` in the place of `to` in one step, replacing it. 0, or -1 with errno.
int replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a finished rename durable where the system needs the folder flushed for it.
void sync_folder(const std::filesystem::path& folder);

// The system's description of an errno value, as UTF-8.
std::string error_text(int err);

// Fills `buffer` from the system's random source; false when it could not.
bool random_bytes(unsigned char* buffer, std::size_t size);

}  // namespace orvane::native
