/*
 * Turns the raised floating-point flags into one thrown FloatError.
 */
#include "float_check.h"

namespace vorlamm {

void throwFloatError() {
  // Read before the clear, which would otherwise erase the fault.
  const int raised = std::fetestexcept(kFloatErrorFlags);
  clearFloatErrors();
  if (raised & FE_INVALID) throw FloatError(FloatFault::InvalidOperation);
  if (raised & FE_DIVBYZERO) throw FloatError(FloatFault::DivisionByZero);
  throw FloatError(FloatFault::Overflow);
}

}  // namespace vorlamm
