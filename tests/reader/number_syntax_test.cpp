/*
 * Checks three number parsers against tables of texts and expected results. They differ in how
 * they refuse: the integer and field parsers return an empty optional, while the file parser
 * returns a status that tells malformed text from overflow. They also differ in syntax, as the
 * integer parser knows hexadecimal forms and the field parser is told its decimal separator.
 * Results are compared exactly, without a tolerance, so a parser that rounds differently from the
 * compiler's literals fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "files/number_syntax.h"

using vorlamm::parseFieldReal;
using vorlamm::parseFileReal;
using vorlamm::parseInteger32;
using vorlamm::RealStatus;

// Blanks may lead but not trail. Hexadecimal digits without a sign fill all 32 bits, so $FFFFFFFF
// is -1, while $100000000 needs a 33rd bit and is refused.
TEST(Integer32, AcceptsDecimalAndHexadecimalForms) {
  struct Case { const char* text; std::optional<std::int32_t> value; };
  // The lowest value is written as -2147483647 - 1 because 2147483648 itself does not fit a 32-bit
  // int. The byte-order mark and the "3" are separate literals, or the 3 would be read as part of
  // the \xBF escape.
  const Case cases[] = {
      {"12", 12},          {"  12", 12},          {"+7", 7},
      {"-2147483648", -2147483647 - 1},           {"2147483647", 2147483647},
      {"$10", 16},         {"x1F", 31},           {"X1f", 31},
      {"0x10", 16},        {"0X10", 16},          {"-$10", -16},
      {"$FFFFFFFF", -1},   {"-0x7FFFFFFF", -2147483647},
      {"2147483648", {}},  {"-2147483649", {}},   {"$100000000", {}},
      {"", {}},            {" ", {}},             {"12 ", {}},
      {"3.0", {}},         {"+", {}},             {"$", {}},
      {"0x", {}},          {"1e3", {}},           {"--1", {}},
      {"\xEF\xBB\xBF" "3", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseInteger32(c.text), c.value);
  }
}

// Only a decimal point is accepted, and no thousands separators. Too small a number is not an
// error: 1e-400 becomes 0 with status Ok, whereas 1e400 is an overflow.
TEST(FileReal, FollowsTheDataFileSyntax) {
  struct Case { const char* text; RealStatus status; double value; };
  const Case cases[] = {
      {"400", RealStatus::Ok, 400},      {"1.20", RealStatus::Ok, 1.2},
      {"5.", RealStatus::Ok, 5},         {".5", RealStatus::Ok, 0.5},
      {"-.5e1", RealStatus::Ok, -5},     {"+2E-3", RealStatus::Ok, 0.002},
      {"1e-400", RealStatus::Ok, 0},     {"4.9406564584124654e-324", RealStatus::Ok, 4.9406564584124654e-324},
      {"1e400", RealStatus::Overflow, 0}, {"-1.8e308", RealStatus::Overflow, 0},
      {"0,5", RealStatus::Malformed, 0}, {"1,000", RealStatus::Malformed, 0},
      {"+", RealStatus::Malformed, 0},   {".", RealStatus::Malformed, 0},
      {"1e", RealStatus::Malformed, 0},  {"1e+", RealStatus::Malformed, 0},
      {"1.2.3", RealStatus::Malformed, 0}, {"1d5", RealStatus::Malformed, 0},
      {"inf", RealStatus::Malformed, 0}, {"0x1p3", RealStatus::Malformed, 0},
      {"exchange", RealStatus::Malformed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseFileReal(c.text);
    EXPECT_EQ(parsed.status, c.status);
    // The 0 in the rows that are refused is a filler; no value is promised there.
    if (c.status == RealStatus::Ok) {
      EXPECT_EQ(parsed.value, c.value);
    }
  }
}

// Unlike the integer parser, this one allows blanks at both ends. The separator not given is
// refused rather than skipped, so "1,000.5" with "." has no value. Beyond the extended range
// 1e5000 is refused and 1e-5000 becomes 0.
TEST(FieldReal, TakesTheGivenDecimalSeparatorOnly) {
  struct Case { const char* text; const char* separator; std::optional<long double> value; };
  const Case cases[] = {
      {"-10.0", ".", -10.0L},  {"  564.67  ", ".", 564.67L}, {".5", ".", 0.5L},
      {"1e3", ".", 1000.0L},   {"-10,0", ",", -10.0L},       {"2,5E-1", ",", 0.25L},
      {"-10.0", ",", {}},      {"1,0", ".", {}},             {"1,000.5", ".", {}},
      {"", ".", {}},           {"  ", ".", {}},              {"1 0", ".", {}},
      {"1e", ".", {}},         {"1..0", ".", {}},            {"abc", ".", {}},
      {"1e5000", ".", {}},     {"1e-5000", ".", 0.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + c.separator);
    EXPECT_EQ(parseFieldReal(c.text, c.separator), c.value);
  }
}

TEST(FieldReal, KeepsTheExtendedValue) {
  // 0.1 in the extended format differs from 0.1 rounded to double.
  const auto value = parseFieldReal("0.1", ".");
  // The value is dereferenced below, which an empty optional does not allow.
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 0.1L);
  // Shows that the text did not pass through a double on its way; this can hold only where long
  // double is wider than double.
  EXPECT_NE(*value, static_cast<long double>(0.1));
}
