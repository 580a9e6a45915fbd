#include "fit/series_noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/least_squares.h"

namespace vorlamm {

namespace {

// The lowest noise level a spectrum is given, as a fraction of its values' spread: far
// below any measured noise, above the model's rounding.
constexpr double kLowestNoiseFraction = 1e-9;

}  // namespace

double noiseWithoutModel(std::span<const double> values) {
  if (values.size() < 3) return spreadOf(values);
  std::vector<double> differences, magnitudes;
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    differences.push_back(values[i + 1] - 2 * values[i] + values[i - 1]);
    magnitudes.push_back(std::fabs(differences.back()));
  }
  const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
  std::nth_element(magnitudes.begin(), middle, magnitudes.end());
  const double rough = *middle / (0.6745 * std::sqrt(6.0));
  // The mean square of the differences within 3.5 standard deviations, which leaves out
  // the points where lines curve and scatters less than the median (4 % against 5.6 % for
  // 600 points of white noise); the cut keeps 0.99389 of a normal variance.
  const double cut = 3.5 * std::sqrt(6.0) * rough;
  long double squares = 0;
  std::size_t kept = 0;
  for (double d : differences) {
    if (std::fabs(d) >= cut) continue;
    squares += static_cast<long double>(d) * d;
    ++kept;
  }
  const double level = kept > 0 && rough > 0
                           ? static_cast<double>(std::sqrt(squares / (static_cast<long double>(kept) * 6 * 0.99389L)))
                           : rough;
  return std::max(level, kLowestNoiseFraction * spreadOf(values));
}

double residualLevel(double sumOfSquares, std::size_t ownParameters, std::span<const double> values) {
  const std::size_t m = values.size();
  const double level = std::sqrt(sumOfSquares / static_cast<double>(m > ownParameters ? m - ownParameters : m));
  return std::max(level, kLowestNoiseFraction * spreadOf(values));
}

}  // namespace vorlamm
