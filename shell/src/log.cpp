#include "log.h"

#include <sys/stat.h>

#include <filesystem>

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
    std::tm tm{};
    gmtime_r(&when, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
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
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    path_.clear();
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "abe");  // "e": close-on-exec
    if (!f) return;
    struct stat st{};
    size_ = (fstat(fileno(f), &st) == 0) ? static_cast<std::size_t>(st.st_size) : 0;
    file_ = f;
    path_ = path;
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
    if (size_ + out.size() > kLogFileCap) {
        std::FILE* fresh = std::freopen(path_.c_str(), "wbe", file_);
        if (!fresh) {
            file_ = nullptr;
            return;
        }
        file_ = fresh;
        size_ = 0;
    }
    if (std::fwrite(out.data(), 1, out.size(), file_) == out.size()) size_ += out.size();
    std::fflush(file_);
}

void Logger::write_at(std::time_t when, Level level, std::string_view target, std::string_view message) {
    if (static_cast<int>(level) < static_cast<int>(Level::Info)) return;
    std::string line = format_log_line(when, target, level, message);
    std::lock_guard lock(mutex_);
    if (stdout_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (file_) append_to_file(line);
}

void Logger::write(Level level, std::string_view target, std::string_view message) {
    write_at(std::time(nullptr), level, target, message);
}

Logger::~Logger() {
    if (file_) std::fclose(file_);
}

Logger& shell_log() {
    static Logger logger;
    return logger;
}

}  // namespace orvane
