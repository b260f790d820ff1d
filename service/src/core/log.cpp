/*
 * Writes timestamped log lines to stdout, an append-mode file, or both, and passes each line to
 * registered observers. One mutex orders console and file writes and guards the observer list.
 */
#include "core/log.h"

#include <iostream>

#include "core/clock.h"
#include "core/time_util.h"

namespace orvane {

Logger::Logger(const Clock& clock, const std::string& file_path, bool echo_stdout)
    : clock_(clock), echo_stdout_(echo_stdout) {
  // If the file cannot be opened file_ stays null and lines go only to stdout and observers.
  if (!file_path.empty()) file_ = std::fopen(file_path.c_str(), "a");
}

Logger::~Logger() {
  if (file_) std::fclose(file_);
}

void Logger::info(const std::string& message) { write("INFO", message); }
void Logger::warn(const std::string& message) { write("WARN", message); }
void Logger::error(const std::string& message) { write("ERROR", message); }
void Logger::raw(const std::string& line) { emit(line); }

void Logger::write(const std::string& level, const std::string& message) {
  // A line looks like "[<UTC time from the service clock>][WARN] message"; raw() skips this
  // prefix.
  emit("[" + iso_utc(clock_.now_ms()) + "][" + level + "] " + message);
}

void Logger::emit(const std::string& line) {
  // Observers are copied under the lock and called after it is released, so an observer may log or
  // remove itself without deadlocking.
  std::vector<Observer> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (echo_stdout_) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    if (file_) {
      std::fwrite(line.data(), 1, line.size(), file_);
      std::fputc('\n', file_);
      // Flushing each line keeps the file current if the process stops abruptly.
      std::fflush(file_);
    }
    for (auto& [id, fn] : observers_) observers.push_back(fn);
  }
  for (auto& fn : observers) fn(line);
}

int Logger::add_observer(Observer observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  int id = next_observer_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void Logger::remove_observer(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unknown id matches nothing and leaves the list unchanged.
  std::erase_if(observers_, [id](const auto& p) { return p.first == id; });
}

}  // namespace orvane
