#pragma once
// The calculation run of a coupled spin system (a ".toml" file): the same fields, grid,
// output file and notices as the run of a spin-system file, with the spectrum from the
// coupled model (coupled/coupled_lineshape.h) in double precision.

#include "core/calc_run.h"

namespace vorlamm {

// Returns whether this build computes coupled systems.
bool coupledRunsAvailable();

// Runs one calculation on the coupled system inputs.fields.inFile in inputs.Dir: reads
// the system, converts the point count (clamped to max_points with the run's notice and
// inputs.fields.point rewritten), the range and the rate as the run converts them,
// computes the spectrum at the run's grid frequencies and hands the output file to
// `files`. Never writes a debug listing (the caller refuses --debug). Raises
// DataFileError for the file, the fields' conversion errors and FloatError.
void coupledCalculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files, const RunOptions& options);

}  // namespace vorlamm
