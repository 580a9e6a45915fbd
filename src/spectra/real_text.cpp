#include "spectra/real_text.h"

#include <array>
#include <charconv>

namespace vorlamm {

namespace {

// to_chars writes the C locale's decimal mark on some runtimes, a comma in some locales.
std::string normalised(const char* begin, const char* end) {
  std::string text(begin, end);
  for (char& c : text) {
    if (c == 'e') c = 'E';
    if (c == ',') c = '.';
  }
  return text;
}

}  // namespace

std::string shortestReal(double value) {
  std::array<char, 40> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return normalised(buffer.data(), written.ptr);
}

std::string significantReal(double value, int digits) {
  std::array<char, 64> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, digits);
  return normalised(buffer.data(), written.ptr);
}

}  // namespace vorlamm
