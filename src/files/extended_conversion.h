#pragma once
// Converting a decimal text to the extended format, rounded once to nearest (ties to even),
// the same on every platform. The C++ library's from_chars(long double) is exact on glibc
// but parses through double in mingw-w64's libstdc++; the one platform difference lives here.

#include <string>

namespace vorlamm {

struct ExtendedConversion {
  long double value = 0;
  // Beyond the extended range, or so small that the rounding lost digits below its
  // normal range; `value` is then meaningless.
  bool outOfRange = false;
};

// Converts an unsigned decimal text (digits, optionally "." and digits, optionally an
// exponent), already validated, to the nearest extended value.
ExtendedConversion extendedFromDecimal(const std::string& text);

}  // namespace vorlamm
