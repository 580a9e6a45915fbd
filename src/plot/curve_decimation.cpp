/*
 * Thins a monotonic curve in one pass and returns indices into the caller's arrays. Points before
 * the range are skipped but for the last of them, and points inside go into one open bucket at a
 * time, closed when the column changes. The first point past the range ends the walk.
 */
#include "plot/curve_decimation.h"

#include <algorithm>
#include <cmath>

namespace vorlamm {

std::vector<std::size_t> pointsToDraw(std::span<const double> x, std::span<const double> y, double from,
                                      double to, int columns) {
  const std::size_t n = std::min(x.size(), y.size());
  std::vector<std::size_t> kept;
  const double low = std::min(from, to), high = std::max(from, to);
  // The negated comparison also catches a NaN bound.
  if (columns < 1 || n <= 4 * static_cast<std::size_t>(columns) || !(high > low)) {
    kept.resize(n);
    for (std::size_t i = 0; i < n; ++i) kept[i] = i;
    return kept;
  }

  const double perColumn = static_cast<double>(columns) / (high - low);
  const bool rising = x[n - 1] >= x[0];
  // The column of the open bucket, its lowest and highest point.
  long column = -1;
  std::size_t lowest = 0, highest = 0;
  const auto closeBucket = [&] {
    if (column < 0) return;
    kept.push_back(std::min(lowest, highest));
    if (lowest != highest) kept.push_back(std::max(lowest, highest));
  };
  std::size_t before = n;  // the last point before the range along the curve
  for (std::size_t i = 0; i < n; ++i) {
    const bool inside = x[i] >= low && x[i] <= high;
    if (!inside && (rising ? x[i] < low : x[i] > high)) {
      before = i;
      continue;
    }
    // When no point lies inside the range, this one and the first past it still carry the line
    // across.
    if (kept.empty() && column < 0 && before < n) kept.push_back(before);
    if (!inside) {  // the first point past the range ends the line
      closeBucket();
      kept.push_back(i);
      return kept;
    }
    // A point exactly at high would land one column too far: for 0 to 10 in 5 columns, x = 10
    // gives 5, cut to 4.
    const long c = std::min(static_cast<long>((x[i] - low) * perColumn), static_cast<long>(columns) - 1);
    if (c != column) {
      closeBucket();
      column = c;
      lowest = highest = i;
    } else {
      if (y[i] < y[lowest]) lowest = i;
      if (y[i] > y[highest]) highest = i;
    }
  }
  closeBucket();
  if (kept.empty() && before < n) kept.push_back(before);
  return kept;
}

}  // namespace vorlamm
