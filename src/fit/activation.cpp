/*
 * Computes activation parameters from rates and temperatures. A single rate gives its free energy
 * directly from the Eyring equation, while a table of rates goes through a closed-form
 * straight-line fit whose slope and intercept are then converted. The sums run in long double and
 * are narrowed only when a result is stored.
 */
#include "fit/activation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.h"

namespace vorlamm {

namespace {

// ln(k_B / h), K^-1 s^-1 under the logarithm.
long double logBoltzmannOverPlanck() { return std::log(kBoltzmann / kPlanck); }

}  // namespace

FittedValue freeEnergyOfActivation(double T, double k, std::optional<double> logRateError) {
  const long double RT = kGasConstant * T;
  FittedValue dG;
  dG.value = static_cast<double>(RT * std::log(kBoltzmann * T / (kPlanck * k)) / 1000);
  if (logRateError) dG.error = static_cast<double>(RT * *logRateError / 1000);
  return dG;
}

EyringResult fitEyring(std::span<const EyringPoint> points) {
  const std::size_t n = points.size();
  if (n < 2) throw InternalError("fitEyring needs two points");
  // The first point decides for the whole table. The loop below reads every kError without a test,
  // so errors must be given for all points or none.
  const bool weighted = points.front().kError.has_value();

  // Centred weighted sums in the extended format: the 1/T values lie close together.
  std::vector<long double> x(n), y(n), w(n);
  long double sumW = 0, meanX = 0, meanY = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const EyringPoint& p = points[i];
    x[i] = 1.0L / p.T;
    y[i] = std::log(static_cast<long double>(p.k) / p.T);
    // The relative error of k is the absolute error of ln k: k = 100 with error 5 gives 0.05 and a
    // weight of 400. Without errors every weight is 1.
    const long double logError = weighted ? static_cast<long double>(*p.kError) / p.k : 1.0L;
    w[i] = 1 / (logError * logError);
    sumW += w[i];
    meanX += w[i] * x[i];
    meanY += w[i] * y[i];
  }
  meanX /= sumW;
  meanY /= sumW;
  long double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += w[i] * (x[i] - meanX) * (x[i] - meanX);
    sxy += w[i] * (x[i] - meanX) * (y[i] - meanY);
  }
  // Written as a negation so that a NaN sum is refused too, before the division by sxx.
  if (!(sxx > 0)) throw InternalError("fitEyring needs two different temperatures");
  const long double slope = sxy / sxx;
  const long double intercept = meanY - slope * meanX;

  long double chiSquare = 0, squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const long double r = y[i] - (intercept + slope * x[i]);
    chiSquare += w[i] * r * r;
    squares += r * r;
  }

  // The variance factor of the covariance s^2 (X^T W X)^-1; none when it cannot be known.
  std::optional<long double> s2;
  const auto dof = static_cast<long double>(n) - 2;
  if (weighted) {
    // With 5 points there are 3 degrees of freedom: a chi-square of 6 gives a factor of 2, while
    // 1.5 gives 0.5 and is raised to 1. Two weighted points leave no scatter to judge, so their
    // errors are taken as given.
    s2 = dof > 0 ? std::max(1.0L, chiSquare / dof) : 1.0L;
  } else if (dof > 0) {
    s2 = chiSquare / dof;
  }

  const long double R = kGasConstant;
  const long double T0 = kReferenceTemperature;
  const long double x0 = 1 / T0;
  EyringResult result;
  result.slope = static_cast<double>(slope);
  result.intercept = static_cast<double>(intercept);
  result.dH.value = static_cast<double>(-R * slope / 1000);
  result.dS.value = static_cast<double>(R * (intercept - logBoltzmannOverPlanck()));
  result.dG298.value =
      static_cast<double>(R * T0 * (logBoltzmannOverPlanck() - (intercept + slope * x0)) / 1000);
  if (s2) {
    const long double varSlope = *s2 / sxx;
    // The same formula as the line's variance below, taken at x = 0.
    const long double varIntercept = *s2 * (1 / sumW + meanX * meanX / sxx);
    const long double varLineAtX0 = *s2 * (1 / sumW + (x0 - meanX) * (x0 - meanX) / sxx);
    result.dH.error = static_cast<double>(R * std::sqrt(varSlope) / 1000);
    result.dS.error = static_cast<double>(R * std::sqrt(varIntercept));
    result.dG298.error = static_cast<double>(R * T0 * std::sqrt(varLineAtX0) / 1000);
  }
  result.points = n;
  result.weighted = weighted;
  const auto [lowest, highest] = std::minmax_element(
      points.begin(), points.end(), [](const EyringPoint& a, const EyringPoint& b) { return a.T < b.T; });
  result.lowestT = lowest->T;
  result.highestT = highest->T;
  // Uses the plain squares and divides by n, not n - 2, so it measures scatter and not a variance
  // estimate.
  result.rmsResidual = static_cast<double>(std::sqrt(squares / static_cast<long double>(n)));
  return result;
}

}  // namespace vorlamm
