#pragma once
// How far two sampled curves lie apart, for tests that hold a model against a reference.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Returns the largest modulus of the values: the peak height that differences are measured against.
inline double peakOf(const std::vector<double>& values) {
  double peak = 0;
  for (double v : values) peak = std::max(peak, std::fabs(v));
  return peak;
}

// Returns the largest modulus of the pointwise difference of two curves of the same size.
inline double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
  return largest;
}
