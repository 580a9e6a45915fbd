/*
 * Writes spectra to data files in the format the path's extension selects. Both checks in
 * exportSpectra come before the first write, so a wrong name or an empty list leaves nothing on
 * disk.
 */
#include "view/spectrum_export.h"

#include "base/errors.h"
#include "command_line/picture_options.h"
#include "spectra/csv_writer.h"
#include "spectra/export_paths.h"
#include "spectra/jcamp_writer.h"

namespace vorlamm {

std::optional<SpectrumExportFormat> spectrumExportFormatOf(std::string_view path) {
  if (endsWithNoCase(path, ".jdx")) return SpectrumExportFormat::Jcamp;
  if (endsWithNoCase(path, ".csv")) return SpectrumExportFormat::Csv;
  return std::nullopt;
}

std::vector<std::string> exportSpectra(const std::vector<Spectrum>& spectra, const std::string& path,
                                       std::optional<double> fallbackMhz) {
  const std::optional<SpectrumExportFormat> format = spectrumExportFormatOf(path);
  if (!format) throw Error(path + ": a spectrum is written as .jdx or .csv");
  if (spectra.empty()) throw Error(path + ": there is no spectrum to write");
  // Each spectrum is paired with the path at its own index, so the count passed here must be that
  // of the list.
  const std::vector<std::string> paths = exportPaths(path, spectra.size());
  std::vector<std::string> notices;
  // An exception from a writer ends the loop: files already written stay, and no notices are
  // returned.
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    if (*format == SpectrumExportFormat::Jcamp) {
      writeJcampFile(spectra[i], paths[i], fallbackMhz);
    } else {
      writeCsvFile(spectra[i], paths[i], fallbackMhz);
      if (const std::optional<std::string> empty = emptyCsvColumn(spectra[i], fallbackMhz))
        notices.push_back(paths[i] + ": " + *empty);
    }
  }
  return notices;
}

}  // namespace vorlamm
