#pragma once
// The minimisation of a series fit and the model at its optimum.

#include <span>
#include <vector>

#include "core/spin_system.h"
#include "fit/least_squares.h"
#include "fit/scale_baseline.h"
#include "fit/series_cost.h"
#include "fit/series_fit.h"
#include "fit/series_model.h"

namespace vorlamm {

// What the minimiser may move.
enum class ShapeFreedom {
  Free,  // every fitted parameter
  Held,  // each spectrum's extra width and phase stay where they are
};

// Minimises the sum of all spectra's projected, weighted squares over the blocks of `p`,
// starting from and leaving the best point in `p`. `values` holds one vector per
// spectrum, `noiseLevels` each spectrum's level. Throws what the context kept and
// FitCancelled when the fit is asked to stop.
Minimisation minimiseSeries(SeriesFitContext& context, const SpinSystemFile& system,
                            const std::vector<SeriesSpectrum>& spectra,
                            const std::vector<std::vector<double>>& values,
                            const std::vector<double>& noiseLevels, SeriesParameters& p, int maxIterations,
                            ShapeFreedom shape = ShapeFreedom::Free);

// The model at the optimum for one spectrum.
struct SpectrumAtOptimum {
  ScaleAndBaseline linear;
  double sumOfSquares = 0;  // unweighted
  std::vector<double> model, fitted, residuals;
};

// Computes spectrum `index` of the series at `p`, its scale and baseline solved exactly.
SpectrumAtOptimum evaluateAt(SeriesFitContext& context, const SeriesSpectrum& spectrum,
                             const SeriesParameters& p, std::size_t index);

}  // namespace vorlamm
