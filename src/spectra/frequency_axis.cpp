/*
 * Decides whether a set of spectra is drawn in ppm or in Hz and converts values between the two, a
 * ppm value being the Hz value divided by the frequency in MHz. A spectrum's own frequency goes
 * before the fallback.
 */
#include "spectra/frequency_axis.h"

namespace vorlamm {

std::optional<double> spectrometerFrequency(const Spectrum& spectrum, std::optional<double> fallbackMhz) {
  return spectrum.mhz ? spectrum.mhz : fallbackMhz;
}

FrequencyAxis chooseFrequencyAxis(const std::vector<Spectrum>& spectra, std::optional<double> fallbackMhz) {
  FrequencyAxis axis;
  axis.mhz = fallbackMhz;
  for (const Spectrum& spectrum : spectra) {
    if (spectrum.mhz) {
      axis.mhz = spectrum.mhz;
      break;
    }
  }
  bool allInPpm = true;
  // A spectrum in ppm needs no frequency here, while a single one in Hz without any frequency puts
  // the whole axis in Hz.
  for (const Spectrum& spectrum : spectra) {
    if (spectrum.unit != FrequencyUnit::Ppm && !spectrometerFrequency(spectrum, fallbackMhz))
      allInPpm = false;
  }
  // With no spectra yet, the axis is in ppm only when a frequency was given.
  axis.unit = allInPpm && (!spectra.empty() || axis.mhz) ? FrequencyUnit::Ppm : FrequencyUnit::Hz;
  return axis;
}

std::optional<std::vector<double>> frequenciesIn(const Spectrum& spectrum, FrequencyUnit unit,
                                                 std::optional<double> fallbackMhz) {
  if (spectrum.unit == unit) return spectrum.x;
  const std::optional<double> mhz = spectrometerFrequency(spectrum, fallbackMhz);
  if (!mhz) return std::nullopt;
  std::vector<double> converted;
  converted.reserve(spectrum.x.size());
  // At 400 MHz, 800 Hz becomes 2 ppm and 2 ppm becomes 800 Hz.
  for (double x : spectrum.x) converted.push_back(unit == FrequencyUnit::Ppm ? x / *mhz : x * *mhz);
  return converted;
}

AxisReading readAxis(const FrequencyAxis& axis, double value) {
  AxisReading reading;
  if (axis.unit == FrequencyUnit::Ppm) {
    reading.ppm = value;
    if (axis.mhz) reading.hz = value * *axis.mhz;
  } else {
    reading.hz = value;
    if (axis.mhz) reading.ppm = value / *axis.mhz;
  }
  return reading;
}

}  // namespace vorlamm
