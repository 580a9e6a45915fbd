#pragma once
// The float environment of a run: its mode (64-bit significand, rounding to nearest) and
// the floating-point errors found from the status flags. An invalid operation, a division of
// a non-zero number by zero and an overflow are errors; underflow and inexact results are
// not. Flags are sticky: clear them before a stretch of arithmetic, test them after it.

#include <cfenv>

#include "base/errors.h"

namespace vorlamm {

inline constexpr int kFloatErrorFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Clears the error flags, so that only what follows is tested.
inline void clearFloatErrors() { std::feclearexcept(kFloatErrorFlags); }

// Returns whether an error flag is raised.
inline bool floatErrorRaised() { return std::fetestexcept(kFloatErrorFlags) != 0; }

// Sets the x87 unit to its 64-bit significand, every unit to rounding to nearest and every
// exception to masked (errors are found from the flags, never by a trap), whatever a
// library may have changed, and clears stale error flags.
void enterFloatMode();

// Runs `action` (a notice, say) without letting what it computes disturb the error flags.
// The flags are saved by testing and restored by clearing and raising them: mingw-w64's
// fesetexceptflag writes the SSE exception masks instead of the flags, unmasking traps.
template <class Action>
void keepingFloatFlags(Action&& action) {
  const int saved = std::fetestexcept(kFloatErrorFlags);
  action();
  std::feclearexcept(kFloatErrorFlags);
  if (saved != 0) std::feraiseexcept(saved);
}

// Throws the FloatError of the raised flag (invalid operation before division by zero
// before overflow) and clears the flags, so a failed run leaves nothing behind.
[[noreturn]] void throwFloatError();

// Throws when an error flag is raised.
inline void checkFloat() {
  if (floatErrorRaised()) throwFloatError();
}

// Makes the computation of `value` complete before whatever follows: the compiler may
// otherwise move arithmetic past a flag test, which it takes for an unrelated call.
template <class T>
inline void settle(const T& value) {
#if defined(__GNUC__)
  __asm__ __volatile__("" : : "m"(value));
#else
  volatile T sink = value;
  (void)sink;
#endif
}

// Makes `value` count as changed at this point, so that no computation that reads it is
// moved above it, for instance above the clearing of the flags.
template <class T>
inline void pin(T& value) {
#if defined(__GNUC__)
  __asm__ __volatile__("" : "+m"(value) : : "memory");
#else
  volatile T* sink = &value;
  (void)sink;
#endif
}

// Throws when the operation that produced `value`, or one before it, raised an error flag.
template <class T>
inline void checkFloatAfter(const T& value) {
  settle(value);
  checkFloat();
}

// Rounds an extended value to the double it is stored in and throws when that
// operation, or one before it, raised an error flag.
inline double storeChecked(long double value) {
  const double stored = static_cast<double>(value);
  checkFloatAfter(stored);
  return stored;
}

// Check policies for code that runs either fast (tested once afterwards) or checked
// after every operation, to find the first failing one.
struct NoFloatChecks {
  template <class T>
  static void after(const T&) {}
};
struct CheckEachOperation {
  template <class T>
  static void after(const T& value) {
    checkFloatAfter(value);
  }
};

}  // namespace vorlamm
