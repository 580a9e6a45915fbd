// The three number formats, digit for digit.

#include "files/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace vorlamm;

namespace {

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
constexpr long double kFixedLowest = 0x1p-116L;
constexpr long double kFixedHighest = 0xFFFFFFFFFFFFFFF3p55L;  // (2^64 - 13) * 2^55

TEST(NumberFormat, PlainInteger) {
  struct Case {
    std::int64_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"}, {5, "5"}, {10000, "10000"}, {-1, "-1"}, {INT32_MIN, "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(formatInteger(c.value), c.text);
}

TEST(NumberFormat, ScientificReal) {
  struct Case {
    long double value;
    const char* text;
  };
  const Case cases[] = {
      // The worked examples.
      {210.0, " 2.10000000000000E+0002"},
      {-1.5e-7, "-1.50000000000000E-0007"},
      {0, " 0.00000000000000E+0000"},
      {2.0L / 3.0L, " 6.66666666666667E-0001"},
      // Negative zero has no sign.
      {-0.0L, " 0.00000000000000E+0000"},
      // A carry out of the first digit raises the exponent.
      {999.9999999999999, " 1.00000000000000E+0003"},
      // Half away from zero on the 16th digit, whatever the sign.
      {1.000000000000005L, " 1.00000000000001E+0000"},
      {-1.000000000000005L, "-1.00000000000001E+0000"},
      // Exponents of the double and extended ranges in 4 digits.
      {1.7976931348623157e308, " 1.79769313486232E+0308"},
      {0x1p-16445L, " 3.64519953188247E-4951"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatScientific(c.value), c.text);
  }
}

TEST(NumberFormat, FixedReal) {
  struct Case {
    long double value;
    int width, decimals;
    const char* text;
  };
  const Case cases[] = {
      // The worked examples.
      {123.4567, 15, 7, "    123.4567000"},
      {-1000, 15, 7, "  -1000.0000000"},
      {84026.1234567891, 15, 7, "  84026.1234568"},
      {-0.5, 7, 3, " -0.500"},
      {0.0625, 7, 3, "  0.063"},
      {99.9996, 7, 3, "100.000"},
      {-0.0001, 7, 3, " -0.000"},
      {1234567.891, 7, 3, "1234567.891"},
      {1e-40, 7, 3, " 1.0E-0040"},
      // Half away from zero, not half to even on the exact value.
      {-0.0625, 7, 3, " -0.063"},
      {2.5, 7, 0, "      3"},
      // The digits come from the 18 leading ones: this value lies just below 1.0005, but
      // its 18 digits are 1.00050000000000000.
      {std::nextafter(1.0005L, 0.0L), 7, 3, "  1.001"},
      // Digits beyond the 18 are zeros.
      {123456789012345678901234.0, 7, 3, "123456789012345686000000.000"},
      // A carry that adds an integer digit widens the field.
      {999.9996, 7, 3, "1000.000"},
      // Rounding up from nothing kept, and down to nothing.
      {0.0005, 7, 3, "  0.001"},
      {-0.0005, 7, 3, " -0.001"},
      {0.00005, 7, 3, "  0.000"},
      // Zero, and negative zero without a sign.
      {0, 15, 7, "      0.0000000"},
      {-0.0L, 7, 3, "  0.000"},
      // The bounds of the fixed form are included; beyond them the scientific form of
      // width max(w, 10) with w - 8 significant digits.
      {kFixedLowest, 7, 3, "  0.000"},
      {-kFixedLowest, 7, 3, " -0.000"},
      {std::nextafter(kFixedLowest, 0.0L), 7, 3, " 1.2E-0035"},
      {std::nextafter(kFixedLowest, 0.0L), 15, 7, " 1.203706E-0035"},
      {kFixedHighest, 7, 3, "664613997892457936000000000000000000.000"},
      {std::nextafter(kFixedHighest, kInfinity), 7, 3, " 6.6E+0035"},
      {-std::nextafter(kFixedHighest, kInfinity), 7, 3, "-6.6E+0035"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals), c.text);
  }
}

}  // namespace
