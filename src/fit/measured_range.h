#pragma once
// The part of a measured spectrum a fit uses: its points within a range of shifts given in
// ppm, their frequencies converted to Hz. The spectrum comes from the readers of
// spectra/spectrum_reader.h: measured two-column text, XY data or spc files.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/spin_system.h"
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

// Refuses a spectrum whose frequencies, in the unit it was read in, lie away from every
// line of the spin system while in the other unit (ppm for Hz, Hz for ppm) they lie over
// them: a spectrum in ppm read as Hz, or the other way round. "Over the lines" is the
// span of the sites' frequencies widened on each side by a fifth of itself and 10 Hz.
// Raises FitInputError naming `file`, both ranges and --ppm.
void checkFrequencyUnit(const Spectrum& spectrum, const SpinSystemFile& system, const std::string& file);

}  // namespace vorlamm
