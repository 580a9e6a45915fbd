#pragma once
// The part of a measured spectrum a fit uses: its frequencies converted to Hz and
// restricted to a window given in ppm. The spectrum comes from the viewer's readers
// (spectra/spectrum_reader.h): measured two-column text, XY data or spc files.

#include <cstddef>
#include <optional>
#include <vector>

#include "spectra/spectrum.h"

namespace vorlamm {

struct MeasuredWindow {
  std::vector<double> x;            // the frequencies in the spectrum's unit (Hz or ppm)
  std::vector<double> frequencies;  // Hz
  std::vector<double> values;
};

// The ends of a window, in either order.
struct PpmWindow {
  double fromPpm = 0;
  double toPpm = 0;
};

// Keeps the points of `spectrum` whose frequency lies within `window` (ends included; all
// points without a window), in the file's order. Frequencies in ppm become Hz by the
// product with the spectrometer frequency `Larmour` (MHz) of the spin system, rounded once. Raises FitInputError when ppm must be
// converted and Larmour is not positive, and when the window holds fewer than
// `minimumPoints` points.
MeasuredWindow selectWindow(const Spectrum& spectrum, double Larmour, const std::optional<PpmWindow>& window,
                            std::size_t minimumPoints);

}  // namespace vorlamm
