/*
 * Converts between epoch milliseconds and calendar text: UTC formatting through gmtime_r, a strict
 * ISO 8601 parser that insists on a zone, and fixed UTC+8 conversions for Shanghai calendar days
 * and month ranges. The parser and the Shanghai helpers rely on the days_from_civil and
 * civil_from_days pair, which is pure arithmetic on the Gregorian calendar, so none of them depend
 * on the host's time zone settings.
 */
#include "core/time_util.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "core/clock.h"

namespace orvane {

namespace {
// Floors toward negative infinity so the whole seconds agree with the non-negative millisecond
// part that iso_utc adds: -1 ms gives secs -1, the last second before the epoch, rather than 0.
std::tm to_tm(std::int64_t epoch_ms) {
  std::int64_t secs = epoch_ms / 1000;
  if (epoch_ms < 0 && epoch_ms % 1000 != 0) --secs;
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

constexpr std::int64_t kShanghaiOffsetMs = 8 * kHourMs;  // no daylight saving since 1991

// Counts years from March so the leap day falls at the end of a year; an era is 400 years of
// 146097 days, and subtracting 719468 makes 1970-01-01 day 0.
std::int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// Inverse of days_from_civil, so day 0 gives 1970, 1, 1; the z - 146096 branch floors the era for
// days before the epoch.
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0);
}

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads `count` digits at `pos` into `out`; false when they are not all there.
bool digits_at(const std::string& s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string iso_utc(std::int64_t epoch_ms) {
  std::tm tm = to_tm(epoch_ms);
  // Adding 1000 before the second modulo keeps the part non-negative: -1 ms gives 999.
  int ms = static_cast<int>(((epoch_ms % 1000) + 1000) % 1000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

std::string file_stamp_utc(std::int64_t epoch_ms) {
  std::tm tm = to_tm(epoch_ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<std::int64_t> parse_iso_timestamp(const std::string& s) {
  // sec starts at 0, so a time written only to the minute, such as T02:00Z, is accepted.
  int y, mo, d, h, mi, sec = 0;
  if (!digits_at(s, 0, 4, y) || s.size() < 16 || s[4] != '-' || !digits_at(s, 5, 2, mo) || s[7] != '-' ||
      !digits_at(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits_at(s, 11, 2, h) || s[13] != ':' ||
      !digits_at(s, 14, 2, mi)) {
    return std::nullopt;
  }
  std::size_t pos = 16;
  std::int64_t millis = 0;
  // Seconds and a fraction are optional. Only the first three fraction digits count and the rest
  // are read and dropped; fewer digits are scaled up, so .5 gives 500 and .1234 gives 123.
  if (pos < s.size() && s[pos] == ':') {
    if (!digits_at(s, pos + 1, 2, sec)) return std::nullopt;
    pos += 3;
    if (pos < s.size() && s[pos] == '.') {
      std::size_t start = ++pos;
      while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        if (pos - start < 3) millis = millis * 10 + (s[pos] - '0');
        ++pos;
      }
      if (pos == start) return std::nullopt;
      for (std::size_t n = std::min<std::size_t>(pos - start, 3); n < 3; ++n) millis *= 10;
    }
  }
  // Ranges are checked only after every field is read; hour 24 and second 60 are refused, and day
  // 29 of February passes only in a leap year.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || sec > 59) {
    return std::nullopt;
  }
  std::int64_t offset_ms = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // The offset may be written +08:00 or +0800; the colon only moves where the minutes start, and
    // the minutes are required.
    bool colon = pos + 3 < s.size() && s[pos + 3] == ':';
    if (!digits_at(s, pos + 1, 2, oh) || !digits_at(s, pos + (colon ? 4 : 3), 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // The offset is subtracted in the result, so 10:00+08:00 gives the same instant as 02:00Z.
    offset_ms = (oh * kHourMs + om * kMinuteMs) * (s[pos] == '-' ? -1 : 1);
    pos += colon ? 6 : 5;
  } else {
    return std::nullopt;  // a time without a zone means nothing on a server
  }
  if (pos != s.size()) return std::nullopt;
  return days_from_civil(y, mo, d) * kDayMs + h * kHourMs + mi * kMinuteMs + sec * kSecondMs + millis - offset_ms;
}

ShanghaiTime shanghai_time_of(std::int64_t epoch_ms) {
  std::int64_t local = epoch_ms + kShanghaiOffsetMs;
  // Floors the day for instants before local midnight of the epoch, so in_day stays within one
  // day.
  std::int64_t days = local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
  std::int64_t in_day = local - days * kDayMs;
  ShanghaiTime t{};
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(in_day / kHourMs);
  t.minute = static_cast<int>(in_day % kHourMs / kMinuteMs);
  return t;
}

std::int64_t shanghai_epoch_ms(int year, int month, int day, int hour, int minute) {
  return days_from_civil(year, month, day) * kDayMs + hour * kHourMs + minute * kMinuteMs - kShanghaiOffsetMs;
}

// The range starts at Shanghai midnight, which is 16:00 UTC on the previous day; for December the
// end is the first day of the next year.
std::optional<std::pair<std::int64_t, std::int64_t>> shanghai_month_range(const std::string& month) {
  int y, m;
  if (month.size() != 7 || !digits_at(month, 0, 4, y) || month[4] != '-' || !digits_at(month, 5, 2, m) ||
      y < 1970 || m < 1 || m > 12) {
    return std::nullopt;
  }
  return std::make_pair(shanghai_epoch_ms(y, m, 1, 0, 0),
                        m == 12 ? shanghai_epoch_ms(y + 1, 1, 1, 0, 0) : shanghai_epoch_ms(y, m + 1, 1, 0, 0));
}

}  // namespace orvane
