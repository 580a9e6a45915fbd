#pragma once
// A rate series: one calculation run per rate, each writing the file a single run with
// that rate writes, under the name seriesFileName gives.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "vorlamm_calc/series_progress.h"
#include "core/calc_run.h"

namespace vorlamm {

// One run of a series: calculationRun, or the run of a coupled system.
using SeriesRun = std::function<void(RunInputs&, Notifier&, RunFiles&, const RunOptions&)>;

struct SeriesResult {
  bool succeeded = false;
  std::vector<std::string> writtenFiles;  // output file names (relative to Dir), in series order
};

// Runs `base` once per rate text, up to `threads` runs at a time. The files are written
// in series order, and each run's notices and error are printed on `err` in that order,
// each line prefixed "rate TEXT: ". An error stops the series: the runs before it have
// written their files, none after it writes any. `base` must not ask for the debug
// listing, which every run would write to the same file. Each run is `runOne`.
SeriesResult runRateSeries(const RunInputs& base, const std::vector<std::string>& rates, unsigned threads,
                           std::ostream& err, SeriesProgress& progress,
                           const SeriesRun& runOne = SeriesRun(
                               static_cast<void (*)(RunInputs&, Notifier&, RunFiles&, const RunOptions&)>(
                                   calculationRun)));

// vorlamm-calc --rates: runs the series on `threads` threads (0: all cores), its runs and
// their grids sharing them, with the progress line on standard error when that is a
// terminal, then draws the stack into `picture` unless it is empty. Each run is `runOne`.
// Returns the exit status: 0, or 1 after an error.
int runRateSeriesCommand(const RunInputs& base, const std::vector<std::string>& rates, int threads,
                         const std::string& picture, const SeriesRun& runOne);

}  // namespace vorlamm
