#pragma once
// Which points of a curve to draw: a line of many thousand points drawn into a few
// hundred pixel columns costs the painter far more than it shows. Within the visible
// range, each column of the chart keeps the lowest and the highest point falling into it,
// in their order along the curve, so every peak, trough and spike keeps its height; beyond
// the range only the nearest point on each side stays, for the line to run to the edge.

#include <cstddef>
#include <span>
#include <vector>

namespace vorlamm {

// Returns the indices of the points of (x, y) to draw in `columns` pixel columns spanning
// the x range from..to (either order), ascending. x is monotonic (rising or falling).
// A curve of at most 4 points per column is kept whole.
std::vector<std::size_t> pointsToDraw(std::span<const double> x, std::span<const double> y, double from,
                                      double to, int columns);

}  // namespace vorlamm
