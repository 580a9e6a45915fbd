#pragma once
// The spin systems the fit benchmarks measure.

#include "core/spin_system.h"

namespace bench {

// Two sites 200 Hz apart at 400 MHz, populations 1:2.
inline vorlamm::SpinSystemFile twoSites() {
  return {2, 400, {3.0, 3.5}, {1.0 / 3, 2.0 / 3}, {0.1, 0.1}, {1.0}};
}

// Six sites over 2.5 ppm, every pair exchanging with its own coefficient.
inline vorlamm::SpinSystemFile sixSites() {
  vorlamm::SpinSystemFile s{6, 400, {}, {}, {}, {}};
  for (int j = 0; j < 6; ++j) {
    s.shifts.push_back(1.0 + 0.5 * j);
    s.P.push_back((1.0 + j % 3) / 12);
    s.T2.push_back(0.2);
  }
  for (int L = 0; L < 15; ++L) s.coefficients.push_back(0.2 + 0.1 * (L % 5));
  return s;
}

}  // namespace bench
