#pragma once
// Numbers as the fitting program writes them, independent of the process locale.

#include <string>

namespace vorlamm {

// Returns the shortest text that reads back as the same double ("0.1", "1e-05", "452.3125").
std::string shortestText(double value);

// Returns the value rounded to `digits` significant digits, in %g style without trailing
// zeros ("452.31", "1.2e-05").
std::string significantText(double value, int digits);

}  // namespace vorlamm
