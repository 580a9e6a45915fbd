#include "number_format.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "base/errors.h"

namespace vorlamm {

static_assert(LDBL_MANT_DIG == 64, "the number formats expect the 80-bit extended long double");

namespace {

constexpr int kHeldDigits = 18;
constexpr int kScientificDigits = 15;
constexpr int kFallbackMinWidth = 10;

// The magnitudes written in the fixed form, both included.
constexpr long double kFixedLowest = 0x1p-116L;
constexpr long double kFixedHighest = 0xFFFFFFFFFFFFFFF3p55L;  // (2^64 - 13) * 2^55

// The leading significant decimal digits of a magnitude: digit 0 stands for
// 10^exponent, digit i for 10^(exponent - i). Positions beyond the held digits are 0.
class DecimalDigits {
 public:
  // Zero.
  DecimalDigits() = default;

  // Reduces a finite positive magnitude to 18 significant digits, rounded to nearest.
  // std::to_chars is exact; it writes the C locale's decimal mark on some runtimes
  // (mingw-w64), so the digits are taken around whatever mark stands there.
  explicit DecimalDigits(long double magnitude) : zero_(false) {
    // "d.ddddddddddddddddde+x...": 18 digits, a mark, "e", a sign, up to 4 exponent digits.
    std::array<char, 48> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                       std::chars_format::scientific, kHeldDigits - 1);
    const char* exponentMark = std::find(text.data(), written.ptr, 'e');
    std::size_t held = 0;
    for (const char* c = text.data(); c != exponentMark && held < digit_.size(); ++c) {
      if (*c >= '0' && *c <= '9') digit_[held++] = *c;
    }
    const char* exponentSign = exponentMark + 1;
    std::from_chars(exponentSign + 1, written.ptr, exponent_);
    if (*exponentSign == '-') exponent_ = -exponent_;
  }

  // Rounds half away from zero on the held digits, so that none is left below the
  // decimal position `lowest` (the digit of 10^lowest is the last one kept).
  void roundToPosition(int lowest) {
    if (zero_) return;
    const int keep = exponent_ - lowest + 1;
    if (keep >= kHeldDigits) return;
    if (keep < 0) {
      zero_ = true;
      return;
    }
    const bool up = digit_[static_cast<std::size_t>(keep)] >= '5';
    std::fill(digit_.begin() + keep, digit_.end(), '0');
    if (!up) {
      zero_ = keep == 0;
      return;
    }
    int i = keep - 1;
    while (i >= 0 && digit_[static_cast<std::size_t>(i)] == '9') digit_[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++digit_[static_cast<std::size_t>(i)];
    } else {
      // The carry ran out of the first digit (or nothing was kept): a 1 one place higher.
      digit_[0] = '1';
      ++exponent_;
    }
  }

  // Rounds half away from zero to `count` (at least 1) significant digits.
  void roundToSignificant(int count) { roundToPosition(exponent_ - count + 1); }

  // Returns the digit of 10^position.
  char digitAt(int position) const {
    const int i = exponent_ - position;
    if (zero_ || i < 0 || i >= kHeldDigits) return '0';
    return digit_[static_cast<std::size_t>(i)];
  }

  int exponent() const { return exponent_; }
  bool isZero() const { return zero_; }

 private:
  std::array<char, kHeldDigits> digit_{};
  int exponent_ = 0;
  bool zero_ = true;
};

// Infinite and undefined values are stopped by the arithmetic that would make them;
// should one arrive all the same, it is that arithmetic's error rather than a garbled number.
void requireFinite(long double x) {
  if (std::isnan(x)) throw FloatError(FloatFault::InvalidOperation);
  if (std::isinf(x)) throw FloatError(FloatFault::Overflow);
}

// Appends a sign position, one digit, ".", significant - 1 digits, "E", the exponent's
// sign and 4 exponent digits.
void appendScientificForm(std::string& out, long double x, int significant) {
  out += x < 0 ? '-' : ' ';
  DecimalDigits digits;
  if (x != 0) {
    digits = DecimalDigits(std::fabs(x));
    digits.roundToSignificant(significant);
  }
  const int exponent = digits.exponent();
  out += digits.digitAt(exponent);
  out += '.';
  for (int i = 1; i < significant; ++i) out += digits.digitAt(exponent - i);
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  // The extended format's decimal exponents lie within +-4951.
  int rest = exponent < 0 ? -exponent : exponent;
  std::array<char, 4> exponentDigits{};
  for (auto it = exponentDigits.rbegin(); it != exponentDigits.rend(); ++it, rest /= 10)
    *it = static_cast<char>('0' + rest % 10);
  out.append(exponentDigits.data(), exponentDigits.size());
}

}  // namespace

void appendInteger(std::string& out, std::int64_t value) {
  std::array<char, 24> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  out.append(text.data(), written.ptr);
}

void appendScientific(std::string& out, long double x) {
  requireFinite(x);
  appendScientificForm(out, x, kScientificDigits);
}

void appendFixed(std::string& out, long double x, int width, int decimals) {
  requireFinite(x);
  const long double magnitude = std::fabs(x);
  if (x != 0 && (magnitude < kFixedLowest || magnitude > kFixedHighest)) {
    const int fallbackWidth = std::max(width, kFallbackMinWidth);
    appendScientificForm(out, x, fallbackWidth - 8);
    return;
  }
  decimals = std::max(decimals, 0);
  DecimalDigits digits;
  if (x != 0) {
    digits = DecimalDigits(magnitude);
    digits.roundToPosition(-decimals);
  }
  const std::size_t start = out.size();
  if (x < 0) out += '-';
  if (digits.isZero() || digits.exponent() < 0) {
    out += '0';
  } else {
    for (int position = digits.exponent(); position >= 0; --position) out += digits.digitAt(position);
  }
  if (decimals > 0) {
    out += '.';
    for (int position = -1; position >= -decimals; --position) out += digits.digitAt(position);
  }
  const std::size_t length = out.size() - start;
  if (width > 0 && length < static_cast<std::size_t>(width))
    out.insert(start, static_cast<std::size_t>(width) - length, ' ');
}

std::string formatInteger(std::int64_t value) {
  std::string text;
  appendInteger(text, value);
  return text;
}

std::string formatScientific(long double x) {
  std::string text;
  appendScientific(text, x);
  return text;
}

std::string formatFixed(long double x, int width, int decimals) {
  std::string text;
  appendFixed(text, x, width, decimals);
  return text;
}

}  // namespace vorlamm
