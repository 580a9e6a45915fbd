#pragma once
// Writing a spectrum's points as CSV for spreadsheets and scripts: the header line
// "hz,ppm,intensity", then one line a point in the spectrum's order; a frequency that
// cannot be known (ppm without a spectrometer frequency, or Hz of a spectrum in ppm
// without one) is left empty. Reals are written as the shortest text that reads back as
// the same double, with "." as the decimal mark. Lines end in CR LF, as RFC 4180 asks.
//
// Several spectra are written one file each, named as exportPaths (export_paths.h) says:
// spectra rarely share their frequencies, and a column per spectrum would force one
// grid on all of them and change the measured points.

#include <optional>
#include <string>

#include "spectra/spectrum.h"

namespace vorlamm {

// Returns the spectrum as CSV text. `fallbackMhz` stands in for a spectrum without its
// own spectrometer frequency.
std::string csvText(const Spectrum& spectrum, std::optional<double> fallbackMhz = std::nullopt);

// Returns why csvText leaves a column empty, or nothing when it fills both: "the ppm column
// is empty: the spectrum NAME is in Hz and its spectrometer frequency is unknown", or the
// same of the hz column for a spectrum in ppm.
std::optional<std::string> emptyCsvColumn(const Spectrum& spectrum,
                                          std::optional<double> fallbackMhz = std::nullopt);

// Writes csvText to the file at `path`, replacing it; failures are IoError.
void writeCsvFile(const Spectrum& spectrum, const std::string& path,
                  std::optional<double> fallbackMhz = std::nullopt);

}  // namespace vorlamm
