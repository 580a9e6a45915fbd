#pragma once
// The output file of a run, in the XY style (item 0) or the spc style (any other item).

#include "run_output.h"
#include "text_file_writer.h"

namespace vorlamm {

// Writes the lines of the style that output.fields.outStyle selects.
void writeOutputLines(TextWriter& file, const RunOutput& output);

}  // namespace vorlamm
