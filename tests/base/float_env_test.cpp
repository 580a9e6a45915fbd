// The process's float mode and the saving of the error flags around a notice. On x86 the
// mode lives in two places, the x87 control word and the SSE control register, and both
// must hold it.
#include "base/float_env.h"

#include <gtest/gtest.h>

#include <cfenv>

#if defined(__x86_64__) && defined(__GNUC__)
#include <xmmintrin.h>

namespace vorlamm {
namespace {

constexpr unsigned kSseMasks = 0x1F80;           // the six exception masks
constexpr unsigned kSseModeBits = 0xFFC0;        // masks, rounding, flush-to-zero, denormals-are-zero
constexpr unsigned short kX87ModeBits = 0x0F3F;  // masks, precision, rounding

unsigned short x87Control() {
  unsigned short control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  return control;
}

void setX87Control(unsigned short control) { __asm__ __volatile__("fldcw %0" : : "m"(control)); }

TEST(FloatMode, EnteringSetsExtendedPrecisionNearestRoundingAndMaskedExceptions) {
  std::feclearexcept(FE_ALL_EXCEPT);
  // As a library might leave it: double precision, rounding up, a trap unmasked, subnormals
  // flushed.
  setX87Control(0x0A7B);
  _mm_setcsr((_mm_getcsr() & ~kSseModeBits) | (kSseMasks & ~0x0200u) | 0x4000u | 0x8040u);
  enterFloatMode();
  EXPECT_EQ(x87Control() & kX87ModeBits, 0x033F);
  EXPECT_EQ(_mm_getcsr() & kSseModeBits, kSseMasks);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(FloatMode, KeepingTheFlagsAroundANoticeRestoresThemAndLeavesTheMasks) {
  enterFloatMode();
  volatile double zero = 0;
  volatile double invalid = zero / zero;
  (void)invalid;
  keepingFloatFlags([&] {
    clearFloatErrors();
    volatile double huge = 1e308;
    volatile double overflow = huge * 10;
    (void)overflow;
  });
  EXPECT_EQ(std::fetestexcept(kFloatErrorFlags), FE_INVALID);
  EXPECT_EQ(_mm_getcsr() & kSseMasks, kSseMasks);
  EXPECT_EQ(x87Control() & 0x003F, 0x003F);
  // A division by zero after the notice raises its flag; it does not stop the process.
  clearFloatErrors();
  volatile double quotient = 1.0 / zero;
  (void)quotient;
  EXPECT_EQ(std::fetestexcept(kFloatErrorFlags), FE_DIVBYZERO);
  clearFloatErrors();
}

}  // namespace
}  // namespace vorlamm
#endif
