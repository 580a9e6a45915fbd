#pragma once
// Converts the window's field texts to numbers, raising the conversion error that names
// the field's text when a text is not a number of the field's kind.

#include <cstdint>
#include <string>

namespace vorlamm {

// Returns the point-count field as a 32-bit integer, or throws ConversionError.
std::int32_t convertPointField(const std::string& text);

// Returns a real field in the extended format, its decimal mark being `decimalSeparator`,
// or throws ConversionError.
long double convertRealField(const std::string& text, const std::string& decimalSeparator);

}  // namespace vorlamm
