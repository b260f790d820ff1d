/*
 * Reads whole files into memory and replaces files through a synced temporary file beside them.
 * Reading repeats native reads until end of file. Writing goes through write_all, which calls a
 * FileOps, so tests can make write, fsync or close fail. Opening, renaming and syncing the folder
 * always use the native layer directly. replace_file needs write_all to have written every byte
 * before it syncs and renames.
 */
#include "file_io.h"

#include <cerrno>

#include "native.h"

namespace orvane {

FileRead read_whole_file(const std::string& path) {
    FileRead result;
    int fd = native::open_read(utf8_path(path));
    if (fd < 0) {
        // ENOENT and ENOTDIR mean the file, or a folder on its path, is missing, and that is
        // reported with both fields empty; any other open failure gets an error text.
        if (errno != ENOENT && errno != ENOTDIR) result.error = native::error_text(errno);
        return result;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = native::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = native::error_text(errno);
            native::close(fd);
            return result;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    native::close(fd);
    result.text = std::move(text);
    return result;
}

ssize_t FileOps::write(int fd, const void* data, std::size_t size) { return native::write(fd, data, size); }
int FileOps::fsync(int fd) { return native::sync(fd); }
int FileOps::close(int fd) { return native::close(fd); }

int write_all(int fd, std::string_view data, FileOps& ops, std::size_t* written) {
    std::size_t done = 0;
    int err = 0;
    while (done < data.size()) {
        ssize_t n = ops.write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 would loop forever, so the loop stops and reports it as EIO.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return err;
}

int write_all(int fd, std::string_view data, std::size_t* written) {
    FileOps ops;
    return write_all(fd, data, ops, written);
}

std::optional<std::string> replace_file(const std::string& path, const std::string& content, FileOps& ops) {
    const std::filesystem::path target = utf8_path(path);
    std::error_code ec;
    // A failure here is ignored; the open below then fails and reports its own errno.
    std::filesystem::create_directories(target.parent_path(), ec);
    std::filesystem::path tmp = target;
    // The temporary is the target's name with ".tmp" added, so prefs.json is written as
    // prefs.json.tmp in the same folder before the rename.
    tmp += u8".tmp";
    int fd = native::open_truncate(tmp);
    if (fd < 0) return native::error_text(errno);
    // fail closes the descriptor only while it is still open, removes the temporary and reports
    // err; errno is passed in before any of these calls can change it.
    auto fail = [&](int err, bool still_open) -> std::optional<std::string> {
        if (still_open) ops.close(fd);
        std::filesystem::remove(tmp, ec);
        return native::error_text(err);
    };
    if (int err = write_all(fd, content, ops)) return fail(err, true);
    if (ops.fsync(fd) != 0) return fail(errno, true);
    if (ops.close(fd) != 0) return fail(errno, false);
    if (native::replace(tmp, target) != 0) return fail(errno, false);
    // The rename itself reaches the disk with the folder.
    native::sync_folder(target.parent_path());
    return std::nullopt;
}

std::optional<std::string> replace_file(const std::string& path, const std::string& content) {
    FileOps ops;
    return replace_file(path, content, ops);
}

}  // namespace orvane
