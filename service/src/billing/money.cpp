/*
 * Converts between decimal yuan text and integer micros. Parsing reads the whole digits and up to
 * six fraction digits separately, then combines them. Formatting splits the magnitude by
 * kMicrosPerYuan and trims fraction zeros down to two.
 */
#include "billing/money.h"

#include <limits>

namespace orvane {

std::optional<std::int64_t> parse_amount_micros(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || fraction.size() > 6) {
    return std::nullopt;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t yuan = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    // Rejects before appending a digit once yuan * 10 + 9 could exceed kMax / kMicrosPerYuan.
    if (yuan > (kMax / kMicrosPerYuan - 9) / 10) return std::nullopt;
    yuan = yuan * 10 + (c - '0');
  }
  std::int64_t micros = 0;
  std::int64_t scale = kMicrosPerYuan;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    // Each fraction digit is worth a tenth of the one before: "0.05" adds 0 * 100000, then 5 *
    // 10000, giving 50000 micros.
    scale /= 10;
    micros += (c - '0') * scale;
  }
  return yuan * kMicrosPerYuan + micros;
}

std::string format_amount(std::int64_t micros) {
  const bool negative = micros < 0;
  // Through unsigned, so the most negative value does not overflow on negation.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(micros + 1)) + 1 : static_cast<std::uint64_t>(micros);
  std::string fraction = std::to_string(magnitude % kMicrosPerYuan);
  // Left-pads the remainder to six digits, so 5 micros becomes "000005" and formats as "0.000005".
  fraction.insert(0, 6 - fraction.size(), '0');
  while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
  return (negative ? "-" : "") + std::to_string(magnitude / kMicrosPerYuan) + "." + fraction;
}

}  // namespace orvane
