#pragma once
// The two-site spin system the viewer's fit tests open, written as the user's file, and its
// spectrum from the closed form; with the helpers that write it and the numbers it holds.

#include <QString>
#include <cstdio>
#include <string>

#include "closed_forms.h"
#include "test_support.h"

namespace vorlamm::view_testing {

inline void writeText(const QString& path, const std::string& text) { writeBytes(path.toStdString(), text); }

// `value` with every digit a double holds.
inline std::string exact(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// Two sites 0.5 ppm apart at 400 MHz, populations 1 : 2, different T2.
inline constexpr const char* kTwoSites = "2 sites\n400\n3.00 1.0 0.1\n3.50 2.0 0.05\nexchange coefficients\n1.0\n";

// The absorption of kTwoSites at `nu` Hz and rate k (site 1 to 2; back k P1 / P2).
inline double twoSiteValue(double nu, double k) {
  const closed_forms::TwoSites<long double> sites{1200, 1400, 1.0L / 3, 2.0L / 3, 0.1L, 0.05L};
  return static_cast<double>(closed_forms::twoSiteValue<long double>(sites, k, nu).real());
}

}  // namespace vorlamm::view_testing
