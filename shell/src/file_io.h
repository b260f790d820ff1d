// Whole-file reads and replacing writes for the shell's small state files.
// No descriptor is ever inherited by a child process, and a write replaces the old file
// only once the new content is known to be on disk.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct FileRead {
    std::optional<std::string> text;  // the content; nothing when the file is missing or unreadable
    std::optional<std::string> error;  // the reason when the file exists but could not be read
};

// A missing file (or folder) is not an error: both fields are empty then.
FileRead read_whole_file(const std::string& path);

// The system calls a replacing write makes; tests put failures in.
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
};

// Writes all of `data` to `fd`, going on after short writes and interruptions. 0, or
// the errno of the write that failed (EIO for one that wrote nothing); `written`
// gets what did reach the file.
int write_all(int fd, std::string_view data, FileOps& ops, std::size_t* written = nullptr);
int write_all(int fd, std::string_view data, std::size_t* written = nullptr);

// Writes `content` to a file beside `path`, flushes, syncs and closes it, and
// only then renames it over `path`. On any failure the old file stays as it
// was, the partial file is removed, and the reason is returned.
std::optional<std::string> replace_file(const std::string& path, const std::string& content, FileOps& ops);
std::optional<std::string> replace_file(const std::string& path, const std::string& content);

}  // namespace orvane
