#pragma once
// The calculation run: from a spin-system file and the window's field texts to the
// frequency grid, the spectrum, its extremes and the files written from them.

#include <string>

#include "base/run_limits.h"
#include "base/window_fields.h"
#include "core/notifier.h"
#include "core/thread_budget.h"
#include "files/run_output.h"

namespace vorlamm {

// The inputs of one run: the working folder and the window's fields as typed.
struct RunInputs {
  std::string Dir;
  WindowFields fields;
  // The decimal separator of the real fields: the user's locale in the window, "." elsewhere.
  std::string decimalSeparator = ".";
};

// How a run computes its grid. Whatever the options, the run writes the same bytes and
// shows the same notices and error in the same order.
struct RunOptions {
  // The most threads the grid is computed on, the calling thread included; 0 or less
  // means all hardware threads. Small grids stay on the calling thread.
  int threads = 0;
  // When set, the threads beyond the calling thread are borrowed from this budget for
  // the grid and given back after it, so that runs computing at once (a rate series)
  // share the machine; the run takes only what is free, at most `threads` - 1.
  ThreadBudget* budget = nullptr;
  // Two grid points per pass through the kernel.
  bool twoPointsAtATime = true;
};

// Returns the options of the grid as it was computed before it was spread over threads:
// one thread, one point at a time.
inline RunOptions oneThreadOnePointAtATime() { return RunOptions{1, nullptr, false}; }

// Runs one calculation, writing the debug listing and the output file on disk, with
// the grid on all cores.
// When the point count is clamped, inputs.fields.point becomes "10000", also when the run
// fails afterwards. Errors are exceptions derived from vorlamm::Error.
void calculationRun(RunInputs& inputs, Notifier& notifier);

// Runs one calculation, handing the debug listing and the output to `files`, with the
// grid on all cores.
void calculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files);

// Runs one calculation, handing the debug listing and the output to `files`, with the
// grid computed as `options` say. The notifier is only called on the calling thread.
void calculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files, const RunOptions& options);

// Returns the decimal separator of the C library's current locale.
std::string currentDecimalSeparator();

}  // namespace vorlamm
