/*
 * Formats doubles through std::to_chars into stack buffers; the Real variants pass the same text
 * through an exponent-capitalising step.
 */
#include "files/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vorlamm {

namespace {

std::string withCapitalExponent(std::string text) {
  // The only 'e' in such text is the exponent's, so 1e-05 becomes 1E-05; inf and nan contain none.
  std::replace(text.begin(), text.end(), 'e', 'E');
  return text;
}

}  // namespace

std::string shortestText(double value) {
  // 40 characters suffice: the longest shortest form, such as -2.2250738585072014e-308, takes 24.
  std::array<char, 40> buffer{};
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

std::string shortestReal(double value) { return withCapitalExponent(shortestText(value)); }

std::string significantReal(double value, int digits) {
  return withCapitalExponent(significantText(value, digits));
}

}  // namespace vorlamm
