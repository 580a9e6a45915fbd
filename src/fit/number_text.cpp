/*
 * Both functions format through std::to_chars into a stack buffer and build the string from the
 * returned end pointer, because to_chars writes no terminating null.
 */
#include "fit/number_text.h"

#include <array>
#include <charconv>

namespace vorlamm {

std::string shortestText(double value) {
  std::array<char, 32> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return std::string(buffer.data(), end);
}

std::string significantText(double value, int digits) {
  std::array<char, 64> buffer{};
  const auto end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, digits)
          .ptr;
  return std::string(buffer.data(), end);
}

}  // namespace vorlamm
