#pragma once
// Reals written into spectrum files and messages: the shortest text that reads back as
// the same double, with "." as the decimal mark and "E" before an exponent, whatever the
// process locale.

#include <string>

namespace vorlamm {

// Returns the shortest text of a finite double that reads back as it ("0.5", "1E+21").
std::string shortestReal(double value);

// Returns a double's text with at most `digits` significant digits ("24.85").
std::string significantReal(double value, int digits);

}  // namespace vorlamm
