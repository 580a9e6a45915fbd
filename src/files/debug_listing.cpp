#include "debug_listing.h"

namespace vorlamm {

void writeDebugListingLines(TextFileWriter& file, const ExchangeMatrix& R) {
  // TODO(output-file issue): header and row lines.
  (void)file;
  (void)R;
}

}  // namespace vorlamm
