#pragma once
// Reading numbers from text: the integer syntax shared by the spin-system file, the point
// field and the settings file, the real syntax of data files (always "."), and the real
// syntax of the window's fields (the locale's decimal separator). None of these depend on
// the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlamm {

// Parses optional leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "$", "x", "X", "0x" or "0X"; nothing may follow. A decimal value must lie
// in the signed 32-bit range; a hexadecimal one must fit 32 bits and is taken as a 32-bit
// pattern ("$FFFFFFFF" is -1), the sign applied afterwards. Returns nothing otherwise.
std::optional<std::int32_t> parseInteger32(std::string_view text);

// Outcome of reading a real from a data file.
enum class RealStatus { Ok, Malformed, Overflow };

struct ParsedReal {
  RealStatus status = RealStatus::Malformed;
  double value = 0;
};

// Parses a data-file real: an optional sign, decimal digits, optionally "." and more
// digits (one of the two runs may be empty), optionally an exponent "E"/"e" with an
// optional sign and at least one digit. The value is rounded once to the nearest double;
// a magnitude beyond the double range is an overflow, one below it gives zero.
ParsedReal parseFileReal(std::string_view token);

// Parses a window field's real: optional leading blanks, an optional sign, a mantissa of
// decimal digits with at most one `decimalSeparator`, optionally an exponent, optional
// trailing blanks. Returns the value in the extended format, or nothing when the text is
// not a real or lies beyond the extended range.
std::optional<long double> parseFieldReal(std::string_view text, std::string_view decimalSeparator);

}  // namespace vorlamm
