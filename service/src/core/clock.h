#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orvane {

// Every expiry (codes, tokens, exports, cooling-off) reads time through this seam,
// so tests can jump days ahead without sleeping.
class Clock {
public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
public:
  std::int64_t now_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

class ManualClock final : public Clock {
public:
  explicit ManualClock(std::int64_t start_ms) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_.load(); }
  void advance_ms(std::int64_t delta) { now_ += delta; }
  void advance_seconds(std::int64_t s) { advance_ms(s * 1000); }
  void set_ms(std::int64_t ms) { now_ = ms; }

private:
  std::atomic<std::int64_t> now_;
};

constexpr std::int64_t kSecondMs = 1000;
constexpr std::int64_t kMinuteMs = 60 * kSecondMs;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

}  // namespace orvane
