#pragma once
// The noise levels that weigh the spectra of a series fit.

#include <cstddef>
#include <span>

namespace vorlamm {

// Returns the noise level of a spectrum's points without a model: second differences of
// white noise of level s have the standard deviation sqrt(6) s. A first level from their
// median absolute value (0.6745 times that) sets a cut at 3.5 standard deviations, which
// leaves out the few points where lines curve; the level is the root mean square of the
// differences within it. Noise smoothed by the processing (correlated from point to
// point) shows a lower level than it has. Kept above a floor far below any measured noise, so that a spectrum without noise keeps
// a finite weight.
double noiseWithoutModel(std::span<const double> values);

// Returns a spectrum's residual level sqrt(RSS / (points - its own parameters)), with the
// same floor.
double residualLevel(double sumOfSquares, std::size_t ownParameters, std::span<const double> values);

}  // namespace vorlamm
