#pragma once
// The linear part of a lineshape fit: for a given model spectrum s, the intensity scale a
// and the constant baseline b that bring a s + b closest to the measured y in the least-
// squares sense. They enter the fit linearly, so they are solved exactly for every model
// spectrum instead of being searched for (the variable projection of separable problems).

#include <span>

namespace vorlamm {

struct ScaleAndBaseline {
  double scale = 0;
  double baseline = 0;
};

// Returns the a and b minimising sum (y_i - a s_i - b)^2. The sums are centred and formed
// in the extended format; a flat model (all s_i equal) gets a = 0 and b the mean of y.
// `model` and `measured` have the same, non-zero size.
ScaleAndBaseline fitScaleAndBaseline(std::span<const double> model, std::span<const double> measured);

// Writes r_i = y_i - (a s_i + b) into `residuals` and returns sum r_i^2.
double residualsOf(std::span<const double> model, std::span<const double> measured,
                   const ScaleAndBaseline& linear, std::span<double> residuals);

}  // namespace vorlamm
