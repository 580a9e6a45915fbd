#pragma once
// The covariance of a series fit's full problem at its optimum: every spectrum's scale
// and baseline a parameter block of its own beside theta, the drift and its extras.

#include <array>
#include <optional>
#include <vector>

#include "core/spin_system.h"
#include "fit/series_activation.h"
#include "fit/series_cost.h"
#include "fit/series_fit.h"
#include "fit/series_minimise.h"

namespace vorlamm {

// The blocks of the covariance a report needs, unscaled (for unit weighted residual
// variance).
struct FullCovariance {
  ThetaCovariance theta{};
  std::vector<double> drift;                  // sharedSize x sharedSize
  std::vector<std::vector<double>> extras;    // extrasSize x extrasSize per spectrum
  std::vector<std::array<double, 4>> linear;  // (alpha, beta) per spectrum, FullLinear's units
};

// Computes the covariance of the full problem at `p` with Ceres, the spectra weighted by
// `noiseLevels` and their linear blocks measured from `at`; nothing when the Jacobian is
// rank deficient. Throws what the context kept and FitCancelled when asked to stop.
std::optional<FullCovariance> fullCovariance(SeriesFitContext& context, const SpinSystemFile& system,
                                             const std::vector<SeriesSpectrum>& spectra,
                                             const std::vector<double>& noiseLevels, const SeriesParameters& p,
                                             const std::vector<SpectrumAtOptimum>& at);

}  // namespace vorlamm
