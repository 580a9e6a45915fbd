#pragma once
// The calculation run: from a spin-system file and the window's field texts to the
// frequency grid, the spectrum, its extremes and the files written from them.

#include <string>

#include "base/window_fields.h"
#include "core/notifier.h"
#include "files/run_output.h"

namespace vorlamm {

// The capacity of the frequency grid and of the spectrum.
inline constexpr int max_points = 10000;
// The most sites a run takes: their coefficients must fit the 100-value store.
inline constexpr int kMaxSites = 14;

// The inputs of one run: the working folder and the window's fields as typed.
struct RunInputs {
  std::string Dir;
  WindowFields fields;
  // The decimal separator of the real fields: the user's locale in the window, "." elsewhere.
  std::string decimalSeparator = ".";
};

// Runs one calculation, writing the debug listing and the output file on disk.
// When the point count is clamped, inputs.fields.point becomes "10000", also when the run
// fails afterwards. Errors are exceptions derived from vorlamm::Error.
void calculationRun(RunInputs& inputs, Notifier& notifier);

// Runs one calculation, handing the debug listing and the output to `files`.
void calculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files);

// Returns the decimal separator of the C library's current locale.
std::string currentDecimalSeparator();

}  // namespace vorlamm
