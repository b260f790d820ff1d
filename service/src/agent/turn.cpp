/*
 * Writes one scripted reply as server-sent events and records, alongside, what the page would keep
 * of it. Every byte goes through write, which throws ReaderGone when the stream writer refuses it.
 * Real-time pauses and service-clock waits also check the reader, so a departed reader unwinds the
 * script. emit, fail and raw_event pass what they send to record, which gathers text, tool calls
 * and choices until done or error ends the turn; result turns that state into a TurnResult. Text
 * deltas are spaced by pace_ms_, or by a random 15–40 ms when it is negative.
 */
#include "agent/turn.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/app.h"

namespace orvane::agent {

namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t utf8_length(unsigned char lead) {
  // Lead bytes from 0xF0 give 4 bytes, from 0xE0 give 3 and from 0xC0 give 2. ASCII and
  // continuation bytes (0x80–0xBF) count as 1, so a stray continuation byte advances one byte.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// A string field of an object payload; anything else reads as empty.
std::string string_field(const json& payload, const char* key) {
  if (!payload.is_object()) return "";
  auto it = payload.find(key);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Turn::Turn(App& app, StreamWriter& out, int pace_ms)
    : app_(app), out_(out), pace_ms_(pace_ms), rng_(std::random_device{}()) {}

void Turn::write(std::string_view bytes) {
  if (!out_.write(bytes)) throw ReaderGone();
}

void Turn::check_reader() {
  if (!out_.alive()) throw ReaderGone();
}

void Turn::emit(const std::string& event, const json& payload) {
  // The payload is wrapped with code 0 and "ok", the same shape raw_event accepts back into the
  // record.
  write("event: " + event + "\ndata: " + envelope_text(0, "ok", payload) + "\n\n");
  record(event, payload);
}

void Turn::fail(const std::string& message) {
  json data{{"message", message}};
  // The replace handler substitutes invalid UTF-8 in the message instead of letting dump throw.
  write("event: error\ndata: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n");
  record("error", data);
}

void Turn::raw_event(const std::string& event, std::string_view data) {
  std::string block = "event: " + event + "\n";
  std::size_t start = 0;
  while (true) {
    std::size_t nl = data.find('\n', start);
    block += "data: ";
    // Each line of data becomes its own "data:" line. For example, "a\nb" gives "data: a\ndata:
    // b\n", and a trailing newline gives a final empty "data: " line.
    block += data.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    block += "\n";
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  write(block + "\n");
  // Kept as the page would read it: the lines joined, then an error's plain object or
  // another event's envelope.
  json parsed = json::parse(data, nullptr, false);
  if (event == "error") {
    // An error is recorded even when its data is not JSON (as an empty object), because any error
    // ends the turn.
    record(event, parsed.is_discarded() ? json::object() : parsed);
  } else if (parsed.is_object() && parsed.contains("code") && parsed["code"].is_number_integer() &&
             parsed["code"].get<std::int64_t>() == 0 && parsed.contains("data") &&
             !parsed["data"].is_null()) {
    // Other events are recorded only as a code-0 envelope with non-null data. Anything else goes
    // out on the wire but leaves the result unchanged.
    record(event, parsed["data"]);
  }
}

void Turn::raw(std::string_view bytes) { write(bytes); }

void Turn::say(std::string_view text, int min_chars, int max_chars) {
  std::size_t at = 0;
  while (at < text.size()) {
    // The chunk size is drawn inclusively between the bounds. For example, 2 and 5 give 2 + rng_()
    // % 4, so 2 to 5 code points.
    int want = min_chars + static_cast<int>(rng_() % static_cast<unsigned>(max_chars - min_chars + 1));
    std::size_t end = at;
    for (int i = 0; i < want && end < text.size(); ++i) {
      // The step is clamped to the text's end, so a sequence cut short at the end cannot run past
      // it.
      end = std::min(text.size(), end + utf8_length(static_cast<unsigned char>(text[end])));
    }
    emit("message", json{{"delta", std::string(text.substr(at, end - at))}});
    at = end;
    // The pause follows every delta, the last one included.
    sleep_real_ms(next_pace_ms());
  }
}

void Turn::say_paced(std::string_view text, int ms_per_delta) {
  const int saved = pace_ms_;
  pace_ms_ = ms_per_delta;
  try {
    say(text, 1, 2);
  } catch (...) {
    // The turn's own pace is restored whether say finishes or throws.
    pace_ms_ = saved;
    throw;
  }
  pace_ms_ = saved;
}

int Turn::next_pace_ms() {
  // A negative pace gives 15 + 0..25, so 15 to 40 ms, drawn anew for each delta.
  if (pace_ms_ < 0) return 15 + static_cast<int>(rng_() % 26);
  return pace_ms_;
}

void Turn::pause_deltas(int deltas) {
  std::int64_t total = 0;
  // Each delta's pace is drawn separately and summed. At 0 deltas the total is 0, so there is no
  // sleep and no reader check.
  for (int i = 0; i < deltas; ++i) total += next_pace_ms();
  sleep_real_ms(total);
}

void Turn::sleep_real_ms(std::int64_t ms) {
  // In short slices, so a reader who leaves during a long pause is noticed soon.
  while (ms > 0) {
    std::int64_t slice = std::min<std::int64_t>(ms, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    ms -= slice;
    check_reader();
  }
}

void Turn::wait_service_ms(std::int64_t ms) {
  // A predicate that is never ready makes this wait out the whole span on the service clock.
  wait_service_until(app_.now_ms() + ms, [] { return false; });
}

bool Turn::wait_service_until(std::int64_t until_ms, const std::function<bool()>& ready) {
  while (true) {
    // The reader is checked before ready, so a departed reader throws even when the condition
    // already holds.
    check_reader();
    if (ready()) return true;
    if (app_.now_ms() >= until_ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Turn::record(const std::string& event, const json& payload) {
  // The page stops reading at the end of a turn, and so does what it keeps.
  if (ended_) return;
  if (event == "message") {
    if (!payload.is_object() || !payload.contains("delta") || !payload["delta"].is_string()) return;
    all_text_ += payload["delta"].get<std::string>();
    // answer_text_ holds only the text after the latest new tool call, because each new call
    // clears it.
    if (tool_seen_) answer_text_ += payload["delta"].get<std::string>();
  } else if (event == "tool_call") {
    if (!payload.is_object()) return;
    std::string id = string_field(payload, "tool_call_id");
    auto same = std::find_if(tool_calls_.begin(), tool_calls_.end(),
                             [&](const json& t) { return string_field(t, "tool_call_id") == id; });
    // A new tool_call_id clears the answer text and appends the call. A repeated id replaces the
    // earlier payload in place and keeps the text. Calls without an id all share the empty id, so
    // they replace one another.
    if (same == tool_calls_.end()) {
      answer_text_.clear();
      tool_calls_.push_back(payload);
    } else {
      *same = payload;
    }
    tool_seen_ = true;
  } else if (event == "choices") {
    std::string id = string_field(payload, "choice_id");
    if (id.empty()) return;
    bool seen = std::any_of(interaction_.begin(), interaction_.end(),
                            [&](const json& c) { return string_field(c, "choice_id") == id; });
    // Choices are deduplicated by choice_id, and the first payload seen for an id is kept.
    if (!seen) interaction_.push_back(payload);
  } else if (event == "done") {
    ended_ = true;
    finish_reason_ = string_field(payload, "finish_reason");
    // A done event with no finish_reason counts as "completed".
    if (finish_reason_.empty()) finish_reason_ = "completed";
  } else if (event == "error") {
    ended_ = true;
    finish_reason_ = "error";
  }
}

TurnResult Turn::result() const {
  TurnResult r;
  // Any choices leave the content empty. Otherwise the content is the post-tool answer once a tool
  // was seen, or all the text when none was.
  r.content = !interaction_.empty() ? "" : (tool_seen_ ? answer_text_ : all_text_);
  // A turn that never saw done or error reports "error".
  r.finish_reason = ended_ ? finish_reason_ : "error";
  r.tool_calls = tool_calls_;
  r.interaction = interaction_;
  return r;
}

}  // namespace orvane::agent
