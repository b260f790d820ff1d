#pragma once

// One reply of the scripted agent as it goes out on the wire: server-sent events framed
// with bare line feeds, every payload but an error's wrapped in the envelope. The turn
// also keeps what the page keeps of it, so the stored assistant message matches what
// the user saw when the reply ended.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/http.h"

namespace orvane {
class App;
}

namespace orvane::agent {

using json = nlohmann::json;

// Thrown from inside a script when the reader has gone (or the service is stopping):
// it unwinds the script at once.
struct ReaderGone : std::exception {
  const char* what() const noexcept override { return "reader gone"; }
};

// The assistant message a finished turn leaves behind.
struct TurnResult {
  std::string content;
  std::string finish_reason;
  json tool_calls = json::array();
  json interaction = json::array();
};

class Turn {
public:
  // pace_ms: real milliseconds after each text delta; -1 for a realistic 15-40 ms.
  Turn(App& app, StreamWriter& out, int pace_ms);

  App& app() { return app_; }

  // Markdown in deltas of min_chars to max_chars code points (never splitting one).
  void say(std::string_view text, int min_chars = 2, int max_chars = 5);
  // The same at a fixed real pace, whatever the turn's pace (for replies that must
  // stay open long enough to be interrupted).
  void say_paced(std::string_view text, int ms_per_delta);
  // One event with its payload in the envelope.
  void emit(const std::string& event, const json& payload);
  // The error event: a plain {message}, not an envelope.
  void fail(const std::string& message);
  void done(const std::string& finish_reason = "completed") {
    emit("done", json{{"finish_reason", finish_reason}});
  }
  // An event whose data line(s) are written as given (one data line per line); kept
  // in the result when the page would accept it.
  void raw_event(const std::string& event, std::string_view data);
  // Bytes written verbatim; never read back into the result.
  void raw(std::string_view bytes);

  // Real time as long as `deltas` text deltas would take at the turn's pace (none at 0).
  void pause_deltas(int deltas);
  // Service time (so --time-scale shortens it), checking the reader meanwhile.
  void wait_service_ms(std::int64_t ms);
  // Waits on the service clock until `ready` holds (true) or the clock reaches
  // `until_ms` (false), asking both every few real milliseconds and checking the reader.
  bool wait_service_until(std::int64_t until_ms, const std::function<bool()>& ready);
  // Throws ReaderGone when the reader has left.
  void check_reader();

  bool ended() const { return ended_; }
  // What the page keeps: a turn that closes without done or error ends as an error.
  TurnResult result() const;

private:
  void write(std::string_view bytes);
  void record(const std::string& event, const json& payload);
  void sleep_real_ms(std::int64_t ms);
  int next_pace_ms();

  App& app_;
  StreamWriter& out_;
  int pace_ms_;
  std::minstd_rand rng_;

  std::string all_text_;
  std::string answer_text_;
  bool tool_seen_ = false;
  bool ended_ = false;
  std::string finish_reason_;
  json tool_calls_ = json::array();
  json interaction_ = json::array();
};

}  // namespace orvane::agent
