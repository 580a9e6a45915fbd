#pragma once
// A spectrum as read from a file: points along a frequency axis whose unit the file
// decides, the spectrometer frequency when the file gives it, and what the file records
// of the experiment.

#include <optional>
#include <string>
#include <vector>

namespace vorlamm {

// The unit of a spectrum's frequency values.
enum class FrequencyUnit { Hz, Ppm };

struct Spectrum {
  std::string name;  // shown in the legend: the file's name without its folder
  FrequencyUnit unit = FrequencyUnit::Hz;
  std::vector<double> x;              // frequencies in `unit`, in the file's order
  std::vector<double> y;              // the spectrum value at each frequency
  std::optional<double> mhz;          // spectrometer frequency in MHz, when the file gives it
  std::optional<double> temperature;  // sample temperature in kelvin, when the file records it
  std::string nucleus;                // observed nucleus such as "1H", when the file records it
  std::string title;                  // the experiment's title, when the file records one
};

}  // namespace vorlamm
