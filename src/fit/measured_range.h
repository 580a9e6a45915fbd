#pragma once
// The part of a measured spectrum a fit uses: its points within a range of shifts given in
// ppm, their frequencies converted to Hz. The spectrum comes from the readers of
// spectra/spectrum_reader.h: measured two-column text, XY data or spc files.

#include <cstddef>
#include <optional>
#include <vector>

#include "spectra/spectrum.h"

namespace vorlamm {

// The measured points a fit uses.
struct MeasuredRange {
  FrequencyUnit unit = FrequencyUnit::Hz;  // of x, as the file gives it
  std::vector<double> x;                   // the frequencies in `unit`
  std::vector<double> frequencies;         // Hz
  std::vector<double> values;
};

// The ends of a range of shifts in ppm, in either order.
struct PpmRange {
  double fromPpm = 0;
  double toPpm = 0;
};

// Keeps the points of `spectrum` whose frequency lies within `range` (ends included; all
// points without a range), in the file's order. Frequencies in ppm become Hz by the
// product with the spectrometer frequency `Larmour` (MHz) of the spin system, rounded
// once. Raises FitInputError when ppm must be converted and Larmour is not positive, and
// when the range holds fewer than `minimumPoints` points.
MeasuredRange selectRange(const Spectrum& spectrum, double Larmour, const std::optional<PpmRange>& range,
                          std::size_t minimumPoints);

}  // namespace vorlamm
