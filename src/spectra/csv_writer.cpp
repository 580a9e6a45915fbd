/*
 * Formats a spectrum as CSV rows and writes them to a file. Both frequency columns are worked out
 * for the whole spectrum before the first row; a column that cannot be computed leaves its fields
 * blank but keeps its commas, so the rows still have three fields. A separate function words the
 * reason for a blank column.
 */
#include "spectra/csv_writer.h"

#include <vector>

#include "files/number_text.h"
#include "files/text_file_writer.h"
#include "spectra/frequency_axis.h"

namespace vorlamm {

std::string csvText(const Spectrum& spectrum, std::optional<double> fallbackMhz) {
  const std::optional<std::vector<double>> hz = frequenciesIn(spectrum, FrequencyUnit::Hz, fallbackMhz);
  const std::optional<std::vector<double>> ppm = frequenciesIn(spectrum, FrequencyUnit::Ppm, fallbackMhz);
  std::string out = "hz,ppm,intensity\r\n";
  // Rows stop at the shorter of x and y, so an intensity is never read past its end.
  for (std::size_t i = 0; i < spectrum.x.size() && i < spectrum.y.size(); ++i) {
    if (hz) out += shortestReal((*hz)[i]);
    out += ',';
    if (ppm) out += shortestReal((*ppm)[i]);
    out += ',';
    out += shortestReal(spectrum.y[i]);
    out += "\r\n";
  }
  return out;
}

std::optional<std::string> emptyCsvColumn(const Spectrum& spectrum, std::optional<double> fallbackMhz) {
  // With a known spectrometer frequency either unit converts to the other; without one, the column
  // in the spectrum's own unit is still filled.
  if (spectrometerFrequency(spectrum, fallbackMhz)) return std::nullopt;
  const bool inHz = spectrum.unit == FrequencyUnit::Hz;
  return std::string(inHz ? "the ppm" : "the hz") + " column is empty: the spectrum " + spectrum.name +
         " is in " + (inHz ? "Hz" : "ppm") + " and its spectrometer frequency is unknown";
}

void writeCsvFile(const Spectrum& spectrum, const std::string& path, std::optional<double> fallbackMhz) {
  // The text is complete before the file is opened, so an error while formatting leaves an
  // existing file untouched.
  const std::string text = csvText(spectrum, fallbackMhz);
  TextFileWriter file(path);
  file.write(text);
  file.close();
}

}  // namespace vorlamm
