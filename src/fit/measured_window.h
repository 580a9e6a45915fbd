#pragma once
// The part of a measured spectrum a fit uses: its frequencies converted to Hz and
// restricted to a window given in ppm.

#include <cstddef>
#include <optional>
#include <vector>

#include "files/column_text_reader.h"

namespace vorlamm {

struct MeasuredWindow {
  std::vector<double> x;            // the frequencies as the file gives them (Hz or ppm)
  std::vector<double> frequencies;  // Hz
  std::vector<double> values;
};

// The ends of a window, in either order.
struct PpmWindow {
  double fromPpm = 0;
  double toPpm = 0;
};

// Keeps the points of `data` whose frequency lies within `window` (ends included; all
// points without a window), in the file's order. The first column
// is in ppm when `inPpm`, else in Hz; ppm become Hz by the product with the spectrometer
// frequency `Larmour` (MHz), rounded once. Raises FitInputError when ppm must be
// converted and Larmour is not positive, and when the window holds fewer than
// `minimumPoints` points.
MeasuredWindow selectWindow(const TwoColumnData& data, bool inPpm, double Larmour,
                            const std::optional<PpmWindow>& window, std::size_t minimumPoints);

}  // namespace vorlamm
