#include "number_syntax.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "extended_conversion.h"

namespace vorlamm {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Returns a rough decimal exponent of a validated "d.dEx" text (point already "."),
// enough to tell a magnitude far above 1 from one far below it.
long long roughDecimalExponent(std::string_view text) {
  long long exponent = 0;
  std::size_t e = text.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    for (char c : digits) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000'000LL) break;  // far beyond every range either way
    }
    if (negative) exponent = -exponent;
    text = text.substr(0, e);
  }
  std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::size_t firstNonZero = whole.find_first_not_of('0');
  if (firstNonZero != std::string_view::npos)
    return exponent + static_cast<long long>(whole.size() - firstNonZero);
  if (point == std::string_view::npos) return std::numeric_limits<long long>::min();
  std::string_view fraction = text.substr(point + 1);
  std::size_t firstFractionDigit = fraction.find_first_not_of('0');
  if (firstFractionDigit == std::string_view::npos) return std::numeric_limits<long long>::min();
  return exponent - static_cast<long long>(firstFractionDigit);
}

// Checks the mantissa-and-exponent shape shared by both real syntaxes, on a text whose
// sign is already removed and whose decimal mark is ".". Needs at least one mantissa digit.
bool isUnsignedReal(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
      ++i;
      ++exponentDigits;
    }
    if (exponentDigits == 0) return false;
  }
  return i == text.size();
}

// Splits off an optional sign; returns whether it was "-".
bool takeSign(std::string_view& text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    bool negative = text[0] == '-';
    text.remove_prefix(1);
    return negative;
  }
  return false;
}

}  // namespace

std::optional<std::int32_t> parseInteger32(std::string_view text) {
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  const bool negative = takeSign(text);

  int base = 10;
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (startsWith(text, prefix)) {
      base = 16;
      text.remove_prefix(prefix.size());
      break;
    }
  }
  if (text.empty()) return std::nullopt;

  std::uint64_t magnitude = 0;
  for (char c : text) {
    int digit = base == 16 ? hexDigitValue(c) : (isDigit(c) ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  }

  if (base == 16) {
    // A 32-bit pattern; negation wraps as two's complement does.
    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

ParsedReal parseFileReal(std::string_view token) {
  std::string_view text = token;
  const bool negative = takeSign(text);
  if (!isUnsignedReal(text)) return {RealStatus::Malformed, 0};

  double magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Out of the double range: either beyond its largest value, or rounding to zero.
    if (roughDecimalExponent(text) > 0) return {RealStatus::Overflow, 0};
    magnitude = 0;
  }
  return {RealStatus::Ok, negative ? -magnitude : magnitude};
}

std::optional<long double> parseFieldReal(std::string_view text, std::string_view decimalSeparator) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const bool negative = takeSign(text);

  // Rewrite the locale's separator as "."; a literal "." is then no longer accepted
  // unless it is the separator itself.
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator) {
      normalised += '.';
      i += decimalSeparator.size();
    } else if (text[i] == '.') {
      return std::nullopt;
    } else {
      normalised += text[i++];
    }
  }
  if (!isUnsignedReal(normalised)) return std::nullopt;

  const ExtendedConversion converted = extendedFromDecimal(normalised);
  long double magnitude = converted.value;
  if (converted.outOfRange) {
    if (roughDecimalExponent(normalised) > 0) return std::nullopt;
    magnitude = 0;
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace vorlamm
