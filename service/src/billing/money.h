#pragma once

// Yuan amounts as integer millionths ("micros"). Amounts enter as decimal text and
// leave as decimal text, so no sum or comparison ever goes through floating point.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

constexpr std::int64_t kMicrosPerYuan = 1'000'000;

// A plain unsigned decimal ("50", "0.01", "12.345678") in micros. Nothing for any other
// text, more than six decimals, or a value past what an int64 holds.
std::optional<std::int64_t> parse_amount_micros(std::string_view text);

// Micros as yuan text with two decimals, or as many as needed (up to six) when the
// amount is finer than a fen: 1'500'000 -> "1.50", 1'234'567 -> "1.234567".
std::string format_amount(std::int64_t micros);

}  // namespace orvane
