// Fuzz target: a Bruker 1r with its procs. The first two bytes give the length of the
// procs text that follows them (little-endian); the rest is the 1r. A DataFileError is an
// expected outcome; a spectrum decoded must have SI finite points.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "printable_message.h"
#include "spectra/bruker_parameters.h"
#include "spectra/bruker_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t procsLength =
      std::min<std::size_t>(data[0] | static_cast<std::size_t>(data[1]) << 8, size - 2);
  vorlamm::BrukerProcessedFiles files;
  files.procs.assign(reinterpret_cast<const char*>(data) + 2, procsLength);
  files.procsPath = "procs";
  files.data.assign(reinterpret_cast<const char*>(data) + 2 + procsLength, size - 2 - procsLength);
  files.dataPath = "1r";
  try {
    const vorlamm::Spectrum spectrum = vorlamm::decodeBrukerProcessed(files);
    const vorlamm::BrukerParameters procs(files.procs, "procs");
    if (spectrum.y.size() != static_cast<std::size_t>(procs.integer("SI")) ||
        spectrum.x.size() != spectrum.y.size()) {
      std::abort();
    }
    for (std::size_t i = 0; i < spectrum.y.size(); ++i) {
      if (!std::isfinite(spectrum.x[i]) || !std::isfinite(spectrum.y[i])) std::abort();
    }
  } catch (const vorlamm::DataFileError& error) {
    requirePrintableMessage(error);
  }
  return 0;
}
