// vorlamm-calc built without the coupled model (no Eigen, as for Windows): a coupled
// system is refused with a message.

#include "base/errors.h"
#include "vorlamm_calc/coupled_run.h"

namespace vorlamm {

bool coupledRunsAvailable() { return false; }

void coupledCalculationRun(RunInputs& inputs, Notifier&, RunFiles&, const RunOptions&) {
  throw DataFileError(inputs.fields.inFile, 0, "this vorlamm-calc was built without coupled spin systems");
}

}  // namespace vorlamm
