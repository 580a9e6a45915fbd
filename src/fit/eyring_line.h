#pragma once
// The line of an Eyring plot, ln(k/T) against x = 1/T, with the variance of the line at
// any x, for drawing the line and its 95 % confidence band. It comes from the fit of a
// table of rates (fit/activation.h) or from a series fit (fit/series_fit.h).

#include <array>
#include <optional>

#include "fit/activation.h"
#include "fit/series_fit.h"

namespace vorlamm {

struct EyringLine {
  double intercept = 0;  // ln(k/T) at x = 0, k in s^-1 and T in K
  double slope = 0;      // K
  // The variance of the line at x is variance[0] + variance[1] x + variance[2] x^2.
  std::optional<std::array<double, 3>> variance;
  double degreesOfFreedom = 0;  // of the band's Student quantile

  // Returns ln(k/T) on the line at x = 1/T.
  double at(double x) const { return intercept + slope * x; }
  // Returns half the width of the 95 % band at x, when the variance is known.
  std::optional<double> halfBandAt(double x) const;
};

// Returns the line of a table's Eyring fit. The variance of the line is rebuilt from the
// three errors the fit reports (dH gives the slope's, dS the intercept's, dG(298.15 K) the
// line's at 1/298.15 K), which fix the quadratic; the band uses n - 2 degrees of freedom.
EyringLine eyringLineOf(const EyringResult& result);

// Returns the line of a series fit, its variance from the covariance of theta.
EyringLine eyringLineOf(const SeriesFitResult& fit);

// Returns the 97.5 % quantile of Student's t distribution with `dof` degrees of freedom
// (1.96 for many; infinite below one).
double studentQuantile975(double dof);

}  // namespace vorlamm
