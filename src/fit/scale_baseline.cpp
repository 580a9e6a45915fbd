/*
 * Solves the straight-line regression of the measured values on the model spectrum, then forms the
 * residuals for a given scale and baseline. Sums run in long double and are rounded on return.
 */
#include "fit/scale_baseline.h"

namespace vorlamm {

ScaleAndBaseline fitScaleAndBaseline(std::span<const double> model, std::span<const double> measured) {
  const std::size_t m = model.size();
  long double meanS = 0, meanY = 0;
  for (std::size_t i = 0; i < m; ++i) {
    meanS += model[i];
    meanY += measured[i];
  }
  meanS /= static_cast<long double>(m);
  meanY /= static_cast<long double>(m);
  // Centred sums avoid the cancellation of the normal equations when the model spectrum
  // sits far from zero.
  long double sss = 0, ssy = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const long double ds = model[i] - meanS;
    sss += ds * ds;
    ssy += ds * (measured[i] - meanY);
  }
  // For s = 1, 2, 3 and y = 3, 5, 7 the means are 2 and 5, sss = 2 and ssy = 4, so a = 2 and b = 5
  // - 2 * 2 = 1. The test keeps a flat model from dividing by zero.
  const long double a = sss > 0 ? ssy / sss : 0.0L;
  return {static_cast<double>(a), static_cast<double>(meanY - a * meanS)};
}

double residualsOf(std::span<const double> model, std::span<const double> measured,
                   const ScaleAndBaseline& linear, std::span<double> residuals) {
  long double sum = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const double r = static_cast<double>(
        measured[i] - (static_cast<long double>(linear.scale) * model[i] + linear.baseline));
    // The sum squares the rounded r, so it agrees with the residuals stored.
    residuals[i] = r;
    sum += static_cast<long double>(r) * r;
  }
  return static_cast<double>(sum);
}

}  // namespace vorlamm
