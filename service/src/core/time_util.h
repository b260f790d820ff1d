#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace orvane {

// ISO 8601 in UTC with milliseconds, e.g. 2026-12-15T12:00:00.000Z.
std::string iso_utc(std::int64_t epoch_ms);
// Compact stamp for file names, e.g. 20261215-120000.
std::string file_stamp_utc(std::int64_t epoch_ms);

// An ISO 8601 timestamp with a zone ("2026-12-17T02:00:00.000Z", "…+08:00") as epoch
// milliseconds; nothing when it is not one.
std::optional<std::int64_t> parse_iso_timestamp(const std::string& text);

// The instants [first, end) of a month written yyyy-MM, counted in Asia/Shanghai
// (calendar days are the users' days); nothing when the text is not such a month.
std::optional<std::pair<std::int64_t, std::int64_t>> shanghai_month_range(const std::string& month);

// A calendar day and time in Asia/Shanghai, and back.
struct ShanghaiTime {
  int year, month, day, hour, minute;
};
ShanghaiTime shanghai_time_of(std::int64_t epoch_ms);
std::int64_t shanghai_epoch_ms(int year, int month, int day, int hour, int minute);

}  // namespace orvane
