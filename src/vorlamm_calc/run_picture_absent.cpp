/*
 * Refuses every picture request with a message on standard error and status 1, whatever the
 * arguments are.
 */
#include <iostream>

#include "vorlamm_calc/run_picture.h"

namespace vorlamm {

bool runPicturesAvailable() { return false; }

int drawRunPicture(const RunInputs&, const std::vector<std::string>&, bool, const std::string&) {
  std::cerr << "vorlamm-calc: --plot is not available: this vorlamm-calc was built without Qt" << std::endl;
  return 1;
}

}  // namespace vorlamm
