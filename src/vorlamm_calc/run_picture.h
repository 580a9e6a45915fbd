#pragma once
// vorlamm-calc --plot: the output files of a run or a series drawn into a picture by the
// viewer's drawing code, as vorlamm-view --export draws them. With the plot library,
// run_picture_loader.cpp loads the picture module (run_picture_module.cpp) when a picture
// is asked for; without Qt, run_picture_absent.cpp says that none can be drawn.

#include <string>
#include <vector>

#include "core/calc_run.h"

namespace vorlamm {

// Returns whether this build can draw pictures.
bool runPicturesAvailable();

// Draws the output files (names in inputs.Dir) into `picture` (.png or .svg) at the
// viewer's default size, stacked when `stack` is set. XY files take the spectrometer
// frequency of the run's spin-system file, so the axis is in ppm. Prints a failure on
// standard error and returns the exit status: 0, or 1 when a file cannot be read or the
// picture not written.
int drawRunPicture(const RunInputs& inputs, const std::vector<std::string>& outFiles, bool stack,
                   const std::string& picture);

}  // namespace vorlamm
