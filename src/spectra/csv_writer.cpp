#include "spectra/csv_writer.h"

#include <vector>

#include "files/text_file_writer.h"
#include "spectra/frequency_axis.h"
#include "files/number_text.h"

namespace vorlamm {

std::string csvText(const Spectrum& spectrum, std::optional<double> fallbackMhz) {
  const std::optional<std::vector<double>> hz = frequenciesIn(spectrum, FrequencyUnit::Hz, fallbackMhz);
  const std::optional<std::vector<double>> ppm = frequenciesIn(spectrum, FrequencyUnit::Ppm, fallbackMhz);
  std::string out = "hz,ppm,intensity\r\n";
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

void writeCsvFile(const Spectrum& spectrum, const std::string& path, std::optional<double> fallbackMhz) {
  const std::string text = csvText(spectrum, fallbackMhz);
  TextFileWriter file(path);
  file.write(text);
  file.close();
}

}  // namespace vorlamm
