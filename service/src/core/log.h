#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

class Clock;

// The service log: standard output plus service.log in the data folder.
// Observers see every line exactly as written (tests read SMS codes from it).
class Logger {
public:
  using Observer = std::function<void(const std::string& line)>;

  Logger(const Clock& clock, const std::string& file_path, bool echo_stdout);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void info(const std::string& message);
  void warn(const std::string& message);
  void error(const std::string& message);
  // Writes the line as given, without time or level (the SMS stand-in's format).
  void raw(const std::string& line);

  int add_observer(Observer observer);
  void remove_observer(int id);

private:
  void write(const std::string& level, const std::string& message);
  void emit(const std::string& line);

  const Clock& clock_;
  std::FILE* file_ = nullptr;
  bool echo_stdout_;
  std::mutex mutex_;
  int next_observer_ = 1;
  std::vector<std::pair<int, Observer>> observers_;
};

}  // namespace orvane
