#pragma once
// The debug listing: a header line and one line per row of the exchange-and-relaxation
// matrix, each entry a fixed real of width 7 with 3 decimals.

#include "run_output.h"
#include "text_file_writer.h"

namespace vorlamm {

// Writes the header line and the row lines of R.
void writeDebugListingLines(TextWriter& file, const ExchangeMatrix& R);

}  // namespace vorlamm
