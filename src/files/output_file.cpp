#include "output_file.h"

namespace vorlamm {

void writeOutputLines(TextFileWriter& file, const RunOutput& output) {
  // TODO(output-file issue): XY and spc styles.
  (void)file;
  (void)output;
}

}  // namespace vorlamm
