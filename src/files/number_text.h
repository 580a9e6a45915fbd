#pragma once
// Numbers written as text by every program (reports, messages, spectrum files, fields),
// with "." as the decimal mark whatever the process locale: std::to_chars never consults
// the locale.

#include <string>

namespace vorlamm {

// Returns the shortest text that reads back as the same double ("0.1", "1e-05", "452.3125").
std::string shortestText(double value);

// Returns the value rounded to `digits` significant digits, in %g style without trailing
// zeros ("452.31", "1.2e-05").
std::string significantText(double value, int digits);

// As shortestText, with "E" before an exponent, as spectrum files write reals ("1E+21").
std::string shortestReal(double value);

// As significantText, with "E" before an exponent ("24.85", "1.2E-05").
std::string significantReal(double value, int digits);

}  // namespace vorlamm
