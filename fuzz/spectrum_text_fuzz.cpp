// Fuzz target: a spectrum file's text through the reader of our XY data and spc files and
// two-column text. The first byte chooses whether the first column of measured text is in
// ppm; the rest is the file. A DataFileError is an expected outcome; a spectrum must have
// as many values as frequencies, and at least one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "printable_message.h"
#include "spectra/spectrum_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool ppm = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const vorlamm::Spectrum spectrum = vorlamm::parseSpectrum(text, "fuzz.txt", ppm);
    if (spectrum.x.size() != spectrum.y.size() || spectrum.x.empty()) std::abort();
  } catch (const vorlamm::DataFileError& error) {
    requirePrintableMessage(error);
  }
  return 0;
}
