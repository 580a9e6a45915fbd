// Fuzz target: JCAMP-DX text through the reader, and every spectrum it returns through the
// writer and the reader again. A DataFileError from the reader is an expected outcome, as
// is the writer's Error for a spectrum in ppm without a frequency. A spectrum read must
// have finite points, as many values as frequencies; written and read again it must come
// back with as many points and every value within the resolution of the Y factor.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "printable_message.h"
#include "spectra/jcamp_reader.h"
#include "spectra/jcamp_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorlamm::Spectrum spectrum;
  try {
    spectrum = vorlamm::parseJcamp(text, "fuzz.jdx");
  } catch (const vorlamm::DataFileError&) {
    return 0;
  }
  if (spectrum.x.size() != spectrum.y.size() || spectrum.x.empty()) std::abort();
  double largest = 0;
  for (std::size_t i = 0; i < spectrum.x.size(); ++i) {
    if (!std::isfinite(spectrum.x[i]) || !std::isfinite(spectrum.y[i])) std::abort();
    largest = std::fmax(largest, std::fabs(spectrum.y[i]));
  }

  std::string written;
  try {
    written = vorlamm::jcampText(spectrum);
  } catch (const vorlamm::Error&) {
    if (spectrum.unit == vorlamm::FrequencyUnit::Ppm && !spectrum.mhz) return 0;
    throw;
  }
  vorlamm::Spectrum back;
  try {
    back = vorlamm::parseJcamp(written, "back.jdx");
  } catch (const vorlamm::DataFileError&) {
    // Hz values converted from ppm can reach beyond the range of doubles.
    if (spectrum.unit == vorlamm::FrequencyUnit::Ppm) return 0;
    throw;
  }
  if (back.y.size() != spectrum.y.size()) std::abort();
  // YFACTOR is at most largest x 2^-29, so rounding moves a value by at most half of it;
  // subnormal values are scaled with a smaller exponent and are not checked.
  if (largest < 1e-290) return 0;
  const double tolerance = std::ldexp(largest, -29);
  for (std::size_t i = 0; i < back.y.size(); ++i) {
    if (!(std::fabs(back.y[i] - spectrum.y[i]) <= tolerance)) std::abort();
  }
  return 0;
}
