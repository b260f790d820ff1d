// The shell log: one facility for shell and page, information and above, to
// standard output and to a size-capped file that keeps only its current content.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane {

// Numbering matches the page's log records.
enum class Level : int { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

inline constexpr std::size_t kLogFileCap = 40000;

const char* level_name(Level level);

// "[2026-12-15][12:01:02][target][INFO] message" (UTC), without a line ending.
std::string format_log_line(std::time_t when, std::string_view target, Level level, std::string_view message);

class Logger {
public:
    // An empty path or a folder that cannot be created leaves only standard output;
    // either way a file opened before is closed.
    void open_file(const std::string& path);
    void set_stdout(bool enabled) { stdout_ = enabled; }
    bool has_file() const { return fd_ >= 0; }

    void write(Level level, std::string_view target, std::string_view message);
    void write_at(std::time_t when, Level level, std::string_view target, std::string_view message);

    ~Logger();

private:
    void append_to_file(const std::string& line);
    void close_file();

    std::mutex mutex_;
    int fd_ = -1;
    std::filesystem::path path_;
    std::size_t size_ = 0;
    bool stdout_ = true;
};

// The process-wide log used by shell modules.
Logger& shell_log();

inline void log_info(std::string_view target, std::string_view msg) { shell_log().write(Level::Info, target, msg); }
inline void log_warn(std::string_view target, std::string_view msg) { shell_log().write(Level::Warn, target, msg); }
inline void log_error(std::string_view target, std::string_view msg) { shell_log().write(Level::Error, target, msg); }
inline void log_debug(std::string_view target, std::string_view msg) { shell_log().write(Level::Debug, target, msg); }

}  // namespace orvane
