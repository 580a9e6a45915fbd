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
  std::vector<double> differences;
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    differences.push_back(std::fabs(values[i + 1] - 2 * values[i] + values[i - 1]));
  }
  const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
  std::nth_element(differences.begin(), middle, differences.end());
  const double level = *middle / (0.6745 * std::sqrt(6.0));
  return std::max(level, kLowestNoiseFraction * spreadOf(values));
}

double residualLevel(double sumOfSquares, std::size_t ownParameters, std::span<const double> values) {
  const std::size_t m = values.size();
  const double level = std::sqrt(sumOfSquares / static_cast<double>(m > ownParameters ? m - ownParameters : m));
  return std::max(level, kLowestNoiseFraction * spreadOf(values));
}

}  // namespace vorlamm
