/*
 * Checks billing/money.h. parse_amount_micros turns a decimal string into an integer count of
 * millionths, or nullopt, and format_amount writes micros back as text. A round trip checks that
 * the two agree over sampled values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "billing/money.h"

namespace orvane::testing {
namespace {

TEST(Money, ParsesPlainDecimalsToMicrosAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> micros;
  };
  // Accepted shape: digits, optionally a point and one to six more digits; leading zeros pass, so
  // "007.5" gives 7,500,000. Signs, exponents, spaces, separators, a bare point at either end, a
  // seventh decimal and a value beyond int64 all give nullopt.
  const Case cases[] = {
      {"50", 50'000'000},
      {"0.01", 10'000},
      {"12.345678", 12'345'678},
      {"0", 0},
      {"007.5", 7'500'000},
      {"", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1.2345678", std::nullopt},  // finer than a millionth
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {" 1", std::nullopt},
      {"1,000", std::nullopt},
      {"99999999999999999999", std::nullopt},  // past int64
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_amount_micros(c.text), c.micros);
  }
}

TEST(Money, FormatsTwoDecimalsOrAsManyAsTheAmountNeeds) {
  EXPECT_EQ(format_amount(0), "0.00");
  EXPECT_EQ(format_amount(1'500'000), "1.50");
  EXPECT_EQ(format_amount(50'000'000), "50.00");
  EXPECT_EQ(format_amount(10'000), "0.01");
  EXPECT_EQ(format_amount(1'234'567), "1.234567");
  EXPECT_EQ(format_amount(1'230'000), "1.23");
  EXPECT_EQ(format_amount(-12'300'000), "-12.30");
  // The int64 minimum formats in full even though its negation does not fit in int64.
  EXPECT_EQ(format_amount(std::numeric_limits<std::int64_t>::min()), "-9223372036854.775808");
  // What is written reads back to the same micros.
  for (std::int64_t m : {0LL, 1LL, 999'999LL, 123'456'789LL, 5'000'000'000'000LL}) {
    // Round trips also hold where more than two decimals are written, as with 1'234'567 giving
    // "1.234567".
    EXPECT_EQ(parse_amount_micros(format_amount(m)), m);
  }
}

}  // namespace
}  // namespace orvane::testing
