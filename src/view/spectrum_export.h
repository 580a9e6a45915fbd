#pragma once
// Writing the spectra shown as data rather than a picture: JCAMP-DX (.jdx) or CSV (.csv)
// by the file name's extension, one file a spectrum as exportPaths names them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spectra/spectrum.h"

namespace vorlamm {

enum class SpectrumExportFormat { Jcamp, Csv };

// Returns the data format a file name's extension asks for (".jdx" or ".csv", in any case).
std::optional<SpectrumExportFormat> spectrumExportFormatOf(std::string_view path);

// Writes the spectra to `path` in the format its extension asks for, one file a spectrum
// (exportPaths); `fallbackMhz` stands in for spectra without their own spectrometer
// frequency. Returns a notice "FILE: the ppm column is empty: ..." for each CSV file with
// a column left empty (emptyCsvColumn). Throws Error for a name of another format or no
// spectra, and the writers' IoError and Error.
std::vector<std::string> exportSpectra(const std::vector<Spectrum>& spectra, const std::string& path,
                                       std::optional<double> fallbackMhz);

}  // namespace vorlamm
