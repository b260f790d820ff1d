/*
 * Formats timestamped log lines and writes each one under one mutex to standard output and, once
 * open_file has succeeded, to a file whose size is tracked in size_. When an append would push the
 * file past kLogFileCap, the file is truncated and the count restarts at zero, so the file keeps
 * only the newest records. shell_log hands out the single process-wide Logger, which closes its
 * file when destroyed.
 */
#include "log.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "file_io.h"
#include "native.h"

namespace orvane {

const char* level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
    }
    return "INFO";
}

std::string format_log_line(std::time_t when, std::string_view target, Level level, std::string_view message) {
    using namespace std::chrono;
    // The time_t counts whole seconds since the epoch in UTC; flooring to days splits it into date
    // and time of day, so 86461 gives 1970-01-02 and 00:01:01.
    const sys_seconds at{seconds{static_cast<long long>(when)}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02u-%02u][%02d:%02d:%02d]", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    std::string line(stamp);
    line += '[';
    line += target;
    line += "][";
    line += level_name(level);
    line += "] ";
    line += message;
    return line;
}

void Logger::open_file(const std::string& path) {
    std::lock_guard lock(mutex_);
    close_file();
    if (path.empty()) return;
    const std::filesystem::path file = utf8_path(path);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    int fd = native::open_append(file);
    if (fd < 0) return;
    // The file is opened for appending, so the count starts from its current size; a failed size
    // query (-1) counts as 0.
    const long long size = native::size(fd);
    size_ = size > 0 ? static_cast<std::size_t>(size) : 0;
    fd_ = fd;
    path_ = file;
}

void Logger::append_to_file(const std::string& line) {
    std::string out = line;
    // A single record longer than the cap is cut (at a character boundary) so
    // the file never grows past it.
    if (out.size() + 1 > kLogFileCap) {
        std::size_t cut = kLogFileCap - 1;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    out += '\n';
    // With 39990 bytes already in the file, a 20-byte line would make 40010, so the file is
    // emptied first and that line becomes its only content.
    if (size_ + out.size() > kLogFileCap) {
        native::close(fd_);
        fd_ = native::open_truncate(path_);
        // When reopening fails, fd_ stays -1, so this record and later ones reach only standard
        // output.
        if (fd_ < 0) return;
        size_ = 0;
    }
    std::size_t written = 0;
    // size_ grows only by what was actually written, so the count still matches the file after a
    // write that failed partway.
    write_all(fd_, out, &written);
    size_ += written;
}

void Logger::close_file() {
    if (fd_ >= 0) native::close(fd_);
    fd_ = -1;
    path_.clear();
}

void Logger::write_at(std::time_t when, Level level, std::string_view target, std::string_view message) {
    // Trace and Debug records are dropped here, before any formatting and before the lock is
    // taken.
    if (static_cast<int>(level) < static_cast<int>(Level::Info)) return;
    std::string line = format_log_line(when, target, level, message);
    std::lock_guard lock(mutex_);
    if (stdout_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (fd_ >= 0) append_to_file(line);
}

void Logger::write(Level level, std::string_view target, std::string_view message) {
    write_at(std::time(nullptr), level, target, message);
}

Logger::~Logger() { close_file(); }

Logger& shell_log() {
    static Logger logger;
    return logger;
}

}  // namespace orvane
