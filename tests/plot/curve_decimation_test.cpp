// Thinning a curve for drawing: every pixel column keeps its lowest and highest point, a
// spike survives, short curves and zoomed-in ranges keep every point, and the line still
// runs to the edges of the range.

#include "plot/curve_decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vorlamm;

namespace {

std::vector<double> ramp(std::size_t n, double from, double step) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = from + step * static_cast<double>(i);
  return x;
}

bool kept(const std::vector<std::size_t>& indices, std::size_t i) {
  return std::find(indices.begin(), indices.end(), i) != indices.end();
}

TEST(PointsToDraw, ShortCurvesAndDegenerateRangesKeepEveryPoint) {
  const std::vector<double> x = ramp(400, 0, 1), y(400, 1.0);
  struct Case {
    double from, to;
    int columns;
  };
  for (const Case& c : {Case{0, 399, 100}, Case{0, 399, 1000}, Case{5, 5, 10}, Case{0, 399, 0}}) {
    const std::vector<std::size_t> all = pointsToDraw(x, y, c.from, c.to, c.columns);
    ASSERT_EQ(all.size(), x.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i);
  }
}

TEST(PointsToDraw, EachColumnKeepsItsExtremesInCurveOrder) {
  // 10000 points of a sine over 100 columns (100 points a column), falling x as spectra
  // in ppm run, with a one-point spike.
  const std::size_t n = 10000;
  // Half a step off the columns' edges (multiples of 0.1), so each point's column is plain.
  const std::vector<double> x = ramp(n, 9.9995, -0.001);
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = std::sin(static_cast<double>(i) / 300);
  y[4321] = 50;
  const std::vector<std::size_t> indices = pointsToDraw(x, y, 0, 10, 100);
  EXPECT_LE(indices.size(), 200u);
  EXPECT_GE(indices.size(), 100u);
  EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
  EXPECT_TRUE(kept(indices, 4321));
  // Every column's lowest and highest value appear among the points kept.
  for (int column = 0; column < 100; ++column) {
    double low = INFINITY, high = -INFINITY, keptLow = INFINITY, keptHigh = -INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::min(static_cast<int>(x[i] / 0.1), 99) != column) continue;
      low = std::min(low, y[i]);
      high = std::max(high, y[i]);
      if (kept(indices, i)) keptLow = std::min(keptLow, y[i]), keptHigh = std::max(keptHigh, y[i]);
    }
    EXPECT_EQ(keptLow, low) << column;
    EXPECT_EQ(keptHigh, high) << column;
  }
}

TEST(PointsToDraw, ZoomedInRangeKeepsItsPointsAndOneNeighbourEachSide) {
  const std::size_t n = 10000;
  const std::vector<double> x = ramp(n, 0, 1);
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = std::cos(static_cast<double>(i));
  // 50 points inside [1000.5, 1050.5] over 400 columns: all kept, with 1000 and 1051.
  const std::vector<std::size_t> indices = pointsToDraw(x, y, 1050.5, 1000.5, 400);
  ASSERT_EQ(indices.size(), 52u);
  EXPECT_EQ(indices.front(), 1000u);
  EXPECT_EQ(indices.back(), 1051u);
  // A range between two points draws the segment that crosses it.
  EXPECT_EQ(pointsToDraw(x, y, 20.25, 20.75, 1), (std::vector<std::size_t>{20, 21}));
}

}  // namespace
