// Fuzz target: the conversion of the window's number fields. Every text either converts or
// raises ConversionError; a converted real is finite; the decimal separator is only a
// spelling, so a text converts with "," as it does with "." once its "." is written ",".

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/errors.h"
#include "core/field_conversion.h"

namespace {

template <class Convert>
auto converted(Convert&& convert) -> std::optional<decltype(convert())> {
  try {
    return convert();
  } catch (const vorlamm::ConversionError&) {
    return std::nullopt;
  }
}

// Returns whether the text is blanks, an optional sign and 1 to 9 decimal digits: a value
// that strtol reads the same way.
bool isShortDecimal(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  const std::size_t digits = text.size() - i;
  if (digits == 0 || digits > 9) return false;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const auto point = converted([&] { return vorlamm::convertPointField(text); });
  if (isShortDecimal(text) && (!point || *point != std::strtol(text.c_str(), nullptr, 10))) std::abort();

  const auto withPoint = converted([&] { return vorlamm::convertRealField(text, "."); });
  if (withPoint && !std::isfinite(*withPoint)) std::abort();
  const auto withComma = converted([&] { return vorlamm::convertRealField(text, ","); });
  if (withComma && !std::isfinite(*withComma)) std::abort();
  const auto withArabic = converted([&] { return vorlamm::convertRealField(text, "\u066B"); });
  if (withArabic && !std::isfinite(*withArabic)) std::abort();

  if (text.find(',') == std::string::npos) {
    std::string commaText = text;
    for (char& c : commaText) {
      if (c == '.') c = ',';
    }
    const auto respelled = converted([&] { return vorlamm::convertRealField(commaText, ","); });
    if (withPoint.has_value() != respelled.has_value() || (withPoint && *withPoint != *respelled))
      std::abort();
  }
  return 0;
}
