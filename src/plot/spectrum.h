#pragma once
// A spectrum as the viewer reads it from a file: points along a frequency axis whose unit
// the file decides, and the spectrometer frequency when the file gives it.

#include <optional>
#include <string>
#include <vector>

namespace vorlamm {

// The unit of a spectrum's frequency values.
enum class FrequencyUnit { Hz, Ppm };

struct Spectrum {
  std::string name;  // shown in the legend: the file's name without its folder
  FrequencyUnit unit = FrequencyUnit::Hz;
  std::vector<double> x;  // frequencies in `unit`, in the file's order
  std::vector<double> y;  // the spectrum value at each frequency
  std::optional<double> mhz;  // spectrometer frequency in MHz, when the file gives it
};

}  // namespace vorlamm
