/*
 * Writes the matrix as text, one row at a time, after checking its storage so that a short one
 * throws before any output.
 */
#include "debug_listing.h"

#include <string>

#include "base/errors.h"
#include "number_format.h"

namespace vorlamm {

void writeDebugListingLines(TextWriter& file, const ExchangeMatrix& R) {
  // A negative size counts as 0, leaving just the header.
  const int n = R.n > 0 ? R.n : 0;
  if (R.entries.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
    throw InternalError("debug listing: fewer matrix entries than N x N");
  }
  file.writeLine("Sum of Exchange and -1/T2 matrix");
  std::string line;
  for (int r = 0; r < n; ++r) {
    line.clear();
    for (int c = 0; c < n; ++c) {
      if (c > 0) line += ' ';
      appendFixed(line, R.at(r, c), 7, 3);
    }
    file.writeLine(line);
  }
}

}  // namespace vorlamm
