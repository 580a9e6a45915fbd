#include "base/float_env.h"

namespace vorlamm {

void enterFloatMode() {
  std::fesetround(FE_TONEAREST);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  unsigned short control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0300u) | 0x0300u);  // precision: extended
  __asm__ __volatile__("fldcw %0" : : "m"(control));
#endif
  clearFloatErrors();
}

void throwFloatError() {
  const int raised = std::fetestexcept(kFloatErrorFlags);
  clearFloatErrors();
  if (raised & FE_INVALID) throw FloatError(FloatFault::InvalidOperation);
  if (raised & FE_DIVBYZERO) throw FloatError(FloatFault::DivisionByZero);
  throw FloatError(FloatFault::Overflow);
}

}  // namespace vorlamm
