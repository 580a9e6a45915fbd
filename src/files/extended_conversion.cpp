#include "extended_conversion.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vorlamm {

#if defined(_WIN32)

// mingw-w64's strtold is its own correctly rounded conversion (David Gay's gdtoa), not
// the Microsoft runtime's double one. It takes the C locale's decimal mark, so "." is
// rewritten as that mark first. ERANGE marks both ends as from_chars does: an infinite
// result and a result that underflowed.
ExtendedConversion extendedFromDecimal(const std::string& text) {
  const std::lconv* conventions = std::localeconv();
  const std::string mark =
      conventions != nullptr && conventions->decimal_point != nullptr && conventions->decimal_point[0] != '\0'
          ? conventions->decimal_point
          : ".";
  std::string localised;
  for (char c : text) {
    if (c == '.') {
      localised += mark;
    } else {
      localised += c;
    }
  }
  errno = 0;
  char* end = nullptr;
  const long double value = std::strtold(localised.c_str(), &end);
  ExtendedConversion result;
  result.value = value;
  result.outOfRange = errno == ERANGE || std::isinf(value) || end != localised.c_str() + localised.size();
  return result;
}

#else

ExtendedConversion extendedFromDecimal(const std::string& text) {
  ExtendedConversion result;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result.value);
  (void)end;
  result.outOfRange = ec == std::errc::result_out_of_range;
  return result;
}

#endif

}  // namespace vorlamm
