#pragma once
// The frequency axis that spectra are drawn on: ppm whenever the spectrometer frequency
// is known, Hz otherwise, and the conversion of each spectrum's frequencies to it.

#include <optional>
#include <vector>

#include "spectra/spectrum.h"

namespace vorlamm {

// The unit of the x axis and the spectrometer frequency that relates ppm and Hz on it.
struct FrequencyAxis {
  FrequencyUnit unit = FrequencyUnit::Hz;
  std::optional<double> mhz;
};

// Returns the spectrometer frequency of a spectrum: its own, or else `fallbackMhz`.
std::optional<double> spectrometerFrequency(const Spectrum& spectrum, std::optional<double> fallbackMhz);

// Chooses ppm when every spectrum can be placed in ppm, otherwise Hz. The axis frequency
// is that of the first spectrum that has one, else `fallbackMhz`.
FrequencyAxis chooseFrequencyAxis(const std::vector<Spectrum>& spectra, std::optional<double> fallbackMhz);

// Returns the spectrum's frequencies in `unit`, or nothing when converting needs a
// spectrometer frequency that is unknown.
std::optional<std::vector<double>> frequenciesIn(const Spectrum& spectrum, FrequencyUnit unit,
                                                 std::optional<double> fallbackMhz);

// A position on the axis in both units, each when it can be known.
struct AxisReading {
  std::optional<double> ppm;
  std::optional<double> hz;
};

// Returns a value of the axis in ppm and in Hz.
AxisReading readAxis(const FrequencyAxis& axis, double value);

}  // namespace vorlamm
