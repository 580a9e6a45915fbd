#pragma once
// Complex numbers of two doubles and their scalar operations. Every product, sum and
// difference inside one formula is formed in the 80-bit extended format (long double on
// x86-64 GCC), and a part is rounded to double only when it is stored into a TCmplx.

#include <cfloat>
#include <cmath>

#include "base/float_env.h"

static_assert(LDBL_MANT_DIG == 64, "the arithmetic needs the 80-bit extended format as long double");

namespace vorlamm {

// A complex number: real part, then imaginary part.
struct TCmplx {
  double re = 0;
  double im = 0;
};

// Returns the modulus of A in extended precision, without scaling.
inline long double ZAbs(TCmplx A) {
  return std::sqrt(static_cast<long double>(A.re) * A.re + static_cast<long double>(A.im) * A.im);
}

// Returns A / B. The denominator stays in extended precision and is not guarded by
// scaling, so B = 0 gives 0/0, an invalid operation. With CheckEachOperation a failing
// part throws before anything is returned.
template <class Check = NoFloatChecks>
inline TCmplx ZDiv(TCmplx A, TCmplx B) {
  const long double d = static_cast<long double>(B.re) * B.re + static_cast<long double>(B.im) * B.im;
  TCmplx quotient;
  quotient.re = static_cast<double>(
      (static_cast<long double>(A.re) * B.re + static_cast<long double>(A.im) * B.im) / d);
  Check::after(quotient.re);
  quotient.im = static_cast<double>(
      (static_cast<long double>(A.im) * B.re - static_cast<long double>(A.re) * B.im) / d);
  Check::after(quotient.im);
  return quotient;
}

// Returns A * B, each part rounded to double.
template <class Check = NoFloatChecks>
inline TCmplx ZMuls(TCmplx A, TCmplx B) {
  TCmplx product;
  product.re =
      static_cast<double>(static_cast<long double>(A.re) * B.re - static_cast<long double>(A.im) * B.im);
  Check::after(product.re);
  product.im =
      static_cast<double>(static_cast<long double>(A.re) * B.im + static_cast<long double>(A.im) * B.re);
  Check::after(product.im);
  return product;
}

// Replaces X by X - P * Q: the product's parts are rounded to double first, then each
// difference is formed in extended precision and rounded to double.
template <class Check = NoFloatChecks>
inline void ZMulSub(TCmplx& X, TCmplx P, TCmplx Q) {
  const TCmplx Z = ZMuls<Check>(P, Q);
  X.re = static_cast<double>(static_cast<long double>(X.re) - Z.re);
  Check::after(X.re);
  X.im = static_cast<double>(static_cast<long double>(X.im) - Z.im);
  Check::after(X.im);
}

}  // namespace vorlamm
