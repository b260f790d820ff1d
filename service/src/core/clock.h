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

// Service time that runs `scale` times faster than real time from the moment it is
// made, so a plan that takes minutes of service time runs in seconds of a test's time.
class ScaledClock final : public Clock {
public:
  explicit ScaledClock(double scale)
      : scale_(scale),
        start_wall_ms_(SystemClock().now_ms()),
        start_steady_(std::chrono::steady_clock::now()) {}
  std::int64_t now_ms() const override {
    using namespace std::chrono;
    auto real = duration_cast<microseconds>(steady_clock::now() - start_steady_).count();
    return start_wall_ms_ + static_cast<std::int64_t>(static_cast<double>(real) * scale_ / 1000.0);
  }
  double scale() const { return scale_; }

private:
  double scale_;
  std::int64_t start_wall_ms_;
  std::chrono::steady_clock::time_point start_steady_;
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
