#include "files/number_syntax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using vorlamm::parseFieldReal;
using vorlamm::parseFileReal;
using vorlamm::parseInteger32;
using vorlamm::RealStatus;

TEST(Integer32, AcceptsDecimalAndHexadecimalForms) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"12", 12},
      {"  12", 12},
      {"+7", 7},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"$10", 16},
      {"x1F", 31},
      {"X1f", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"-0x7FFFFFFF", -2147483647},
      {"2147483648", {}},
      {"-2147483649", {}},
      {"$100000000", {}},
      {"", {}},
      {" ", {}},
      {"12 ", {}},
      {"3.0", {}},
      {"+", {}},
      {"$", {}},
      {"0x", {}},
      {"1e3", {}},
      {"--1", {}},
      {"\xEF\xBB\xBF"
       "3",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseInteger32(c.text), c.value);
  }
}

TEST(FileReal, FollowsTheDataFileSyntax) {
  struct Case {
    const char* text;
    RealStatus status;
    double value;
  };
  const Case cases[] = {
      {"400", RealStatus::Ok, 400},
      {"1.20", RealStatus::Ok, 1.2},
      {"5.", RealStatus::Ok, 5},
      {".5", RealStatus::Ok, 0.5},
      {"-.5e1", RealStatus::Ok, -5},
      {"+2E-3", RealStatus::Ok, 0.002},
      {"1e-400", RealStatus::Ok, 0},
      {"4.9406564584124654e-324", RealStatus::Ok, 4.9406564584124654e-324},
      {"1e400", RealStatus::Overflow, 0},
      {"-1.8e308", RealStatus::Overflow, 0},
      {"0,5", RealStatus::Malformed, 0},
      {"1,000", RealStatus::Malformed, 0},
      {"+", RealStatus::Malformed, 0},
      {".", RealStatus::Malformed, 0},
      {"1e", RealStatus::Malformed, 0},
      {"1e+", RealStatus::Malformed, 0},
      {"1.2.3", RealStatus::Malformed, 0},
      {"1d5", RealStatus::Malformed, 0},
      {"inf", RealStatus::Malformed, 0},
      {"0x1p3", RealStatus::Malformed, 0},
      {"exchange", RealStatus::Malformed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseFileReal(c.text);
    EXPECT_EQ(parsed.status, c.status);
    if (c.status == RealStatus::Ok) {
      EXPECT_EQ(parsed.value, c.value);
    }
  }
}

TEST(FieldReal, TakesTheGivenDecimalSeparatorOnly) {
  struct Case {
    const char* text;
    const char* separator;
    std::optional<long double> value;
  };
  const Case cases[] = {
      {"-10.0", ".", -10.0L}, {"  564.67  ", ".", 564.67L},
      {".5", ".", 0.5L},      {"1e3", ".", 1000.0L},
      {"-10,0", ",", -10.0L}, {"2,5E-1", ",", 0.25L},
      {"-10.0", ",", {}},     {"1,0", ".", {}},
      {"1,000.5", ".", {}},   {"", ".", {}},
      {"  ", ".", {}},        {"1 0", ".", {}},
      {"1e", ".", {}},        {"1..0", ".", {}},
      {"abc", ".", {}},       {"1e5000", ".", {}},
      {"1e-5000", ".", 0.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + c.separator);
    EXPECT_EQ(parseFieldReal(c.text, c.separator), c.value);
  }
}

// The conversion must round once, to nearest with ties to even, on every platform (mingw's
// from_chars goes through double). The expected values are the compiler's own conversions
// of the same literals, or exact binary values where the row is about a tie.
TEST(FieldReal, ConvertsHardCasesCorrectlyRounded) {
  struct Case {
    const char* text;
    std::optional<long double> value;
  };
  const Case cases[] = {
      // 1 + 2^-64 lies halfway between 1 and the next value: the even one, 1.
      {"1.0000000000000000000542101086242752217003726400434970855712890625", 1.0L},
      // Just above that halfway point: up.
      {"1.00000000000000000005421010862427522170037264004349708557128906251", 0x1.0000000000000002p0L},
      // 1 + 3 * 2^-64, halfway between 1 + 2^-63 (odd) and 1 + 2^-62 (even).
      {"1.0000000000000000001626303258728256651011179320514202117919921875", 0x1.0000000000000004p0L},
      // 19, 20 and 21 significant digits.
      {"1.234567890123456789", 1.234567890123456789L},
      {"12345678901234567891", 12345678901234567891.0L},
      {"9.87654321098765432109e-3", 9.87654321098765432109e-3L},
      {"0.1", 0.1L},
      {"564.67", 564.67L},
      // Past the double range, inside the extended one.
      {"1e400", 1e400L},
      {"-1e-400", -1e-400L},
      // The ends of the extended range: the largest value, the smallest normal value.
      {"1.18973149535723176502e4932", 1.18973149535723176502e4932L},
      {"3.36210314311209350626e-4932", 3.36210314311209350626e-4932L},
      {"1.2e4932", {}},
      // Subnormal magnitudes, whose rounding loses digits, read as zero, as does one below
      // every subnormal.
      {"1e-4940", 0.0L},
      {"-3.6e-4951", -0.0L},
      {"1e-5000", 0.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parseFieldReal(c.text, ".");
    EXPECT_EQ(value, c.value);
  }
}

TEST(FieldReal, KeepsTheExtendedValue) {
  // 0.1 in the extended format differs from 0.1 rounded to double.
  const auto value = parseFieldReal("0.1", ".");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 0.1L);
  EXPECT_NE(*value, static_cast<long double>(0.1));
}
