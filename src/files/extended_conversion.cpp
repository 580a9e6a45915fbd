#include "extended_conversion.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vorlamm {

#if defined(_WIN32)

// mingw-w64's strtold is its own correctly rounded conversion (David Gay's gdtoa), not
// the Microsoft runtime's double one. The program keeps the "C" locale, so "." is the
// decimal mark it expects. ERANGE marks both ends as from_chars does: an infinite result
// and a result that underflowed.
ExtendedConversion extendedFromDecimal(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long double value = std::strtold(text.c_str(), &end);
  ExtendedConversion result;
  result.value = value;
  result.outOfRange = errno == ERANGE || std::isinf(value) || end != text.c_str() + text.size();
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
