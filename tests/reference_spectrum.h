#pragma once
// The reference spectrum the model and fit tests hold their results against: the
// calculation's own exchange matrix and spectrum model, evaluated at given frequencies.

#include <numbers>
#include <vector>

#include "base/float_env.h"
#include "core/exchange_matrix.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "core/spin_system.h"
#include "recording_notifier.h"

// Each site's frequency moved by `offset` Hz and by its own `siteShifts[j]` (none when
// empty), each line widened by `extraWidth` Hz through 1/T2' = 1/T2 + pi w.
inline std::vector<double> referenceSpectrum(const vorlamm::SpinSystemFile& s, double rate,
                                             const std::vector<double>& nu, double offset = 0,
                                             double extraWidth = 0,
                                             const std::vector<double>& siteShifts = {}) {
  std::vector<double> Ome, T2;
  for (std::size_t j = 0; j < s.shifts.size(); ++j) {
    const double site = static_cast<double>(static_cast<long double>(s.shifts[j]) * s.Larmour);
    Ome.push_back(static_cast<double>(static_cast<long double>(site) + offset +
                                      (siteShifts.empty() ? 0.0L : siteShifts[j])));
    T2.push_back(static_cast<double>(
        1 / (1 / static_cast<long double>(s.T2[j]) + std::numbers::pi_v<long double> * extraWidth)));
  }
  vorlamm::clearFloatErrors();
  const std::vector<double> R = vorlamm::buildExchangeMatrix(s.n, s.P, T2, rate, s.coefficients);
  vorlamm::N = s.n;
  vorlamm::SpectrumModel model(s.n, Ome, s.P, R);
  std::vector<double> values(nu.size());
  RecordingNotifier notifier;
  vorlamm::computeSpectrumAt(model, nu, values, notifier);
  return values;
}
