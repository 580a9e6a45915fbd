/*
 * Delegates parsing to the number-syntax helpers and turns their empty result into an exception.
 */
#include "core/field_conversion.h"

#include <optional>

#include "base/errors.h"
#include "files/number_syntax.h"

namespace vorlamm {

std::int32_t convertPointField(const std::string& text) {
  const std::optional<std::int32_t> value = parseInteger32(text);
  // The test is for presence, so a parsed 0 is returned, not rejected.
  if (!value) throw ConversionError::notInteger(text);
  return *value;
}

long double convertRealField(const std::string& text, const std::string& decimalSeparator) {
  const std::optional<long double> value = parseFieldReal(text, decimalSeparator);
  if (!value) throw ConversionError::notReal(text);
  return *value;
}

}  // namespace vorlamm
