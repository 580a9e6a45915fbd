#include "base/float_env.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <xmmintrin.h>
#endif

namespace vorlamm {

void enterFloatMode() {
  std::fesetround(FE_TONEAREST);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  unsigned short control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  // Precision extended (bits 8-9 set), rounding to nearest (bits 10-11 clear), all six
  // exceptions masked (bits 0-5 set).
  control = static_cast<unsigned short>((control & ~0x0F3Fu) | 0x0300u | 0x003Fu);
  __asm__ __volatile__("fldcw %0" : : "m"(control));
  // SSE: all six exceptions masked (bits 7-12), rounding to nearest (bits 13-14 clear), no
  // flushing of subnormals (bits 6 and 15 clear).
  _mm_setcsr((_mm_getcsr() & ~0xFFC0u) | 0x1F80u);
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
