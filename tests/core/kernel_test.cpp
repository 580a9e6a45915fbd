/*
 * Checks the complex arithmetic, the matrix type and the LU inversion against hand-worked results.
 * LUdecompose and MatInv take the matrix size from the global N, so their tests set N first and
 * leave it changed afterwards. Both write the factors over the matrix they are given, so a test
 * that needs the original elements later keeps its own copy. A RecordingNotifier collects the
 * pivot warnings, which are compared separately from the exceptions.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/errors.h"
#include "core/complex.h"
#include "core/matrix_inverse.h"
#include "recording_notifier.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Expected for a division by zero, whether ZDiv meets it directly or MatInv meets it at a zero
// pivot.
const char* const kInvalid = "不正な浮動小数点数演算命令";

// Fills row by row: with n = 2 the third element has i = 2 and lands in m[1][0]. More than n * n
// elements would index past the last row.
Matrix makeMatrix(int n, std::initializer_list<TCmplx> elements) {
  Matrix m;
  m.setLength(n, n);
  int i = 0;
  for (const TCmplx& e : elements) {
    m[i / n][i % n] = e;
    ++i;
  }
  return m;
}

}  // namespace

TEST(Complex, ScalarOperations) {
  const TCmplx a{3, 4};
  EXPECT_EQ(ZAbs(a), 5.0L);
  const TCmplx inverse = ZDiv(TCmplx{1, 0}, a);
  // 1/(3+4i) = (3-4i)/25. Exact equality holds if the quotient is formed in long double and
  // rounded to double once.
  EXPECT_EQ(inverse.re, static_cast<double>(3.0L / 25.0L));
  EXPECT_EQ(inverse.im, static_cast<double>(-4.0L / 25.0L));
  EXPECT_DOUBLE_EQ(inverse.re, 0.12);
  EXPECT_DOUBLE_EQ(inverse.im, -0.16);
  const TCmplx product = ZMuls(a, TCmplx{1, -2});
  EXPECT_EQ(product.re, 11);
  EXPECT_EQ(product.im, -2);
  TCmplx x{1, 1};
  ZMulSub(x, a, TCmplx{0, 1});  // (1+i) - (3+4i)i = 5 - 2i
  EXPECT_EQ(x.re, 5);
  EXPECT_EQ(x.im, -2);
}

TEST(Complex, ProductsKeepExtendedPrecisionWithinAFormula) {
  // (1 + 2^-30)^2 - 1 needs more than a double's significand before the subtraction.
  const double a = 1 + std::ldexp(1.0, -30);
  // The exact real part is 2^-29 + 2^-60. The square needs 61 significant bits, which fit the 64
  // of an x87 long double but not the 53 of a double, so plain double arithmetic loses the 2^-60.
  const TCmplx p = ZMuls(TCmplx{a, 1}, TCmplx{a, 1});
  EXPECT_EQ(p.re, static_cast<double>(static_cast<long double>(a) * a - 1.0L));
  EXPECT_NE(p.re, a * a - 1.0);
}

TEST(Complex, CheckedOperationsReportTheirKind) {
  // Operands the compiler cannot fold, so the operations happen at run time.
  volatile double zero = 0, one = 1, huge = 1e300;
  // The last expectation is that no error stays raised after the throws, so the test must start
  // from a cleared state.
  clearFloatErrors();
  EXPECT_THROW_MSG(ZDiv<CheckEachOperation>(TCmplx{one, one}, TCmplx{zero, zero}), FloatError, kInvalid);
  // The product is 1e600, within the range of an x87 long double but above a double's largest
  // value, about 1.8e308.
  EXPECT_THROW_MSG(ZMuls<CheckEachOperation>(TCmplx{huge, 0}, TCmplx{huge, 0}), FloatError,
                   "浮動小数点数のオーバーフロー");
  EXPECT_FALSE(floatErrorRaised());
}

TEST(Matrix, AssignmentSharesTheElements) {
  Matrix a = makeMatrix(2, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  Matrix b;
  b = a;
  b[1][0] = TCmplx{9, 9};
  EXPECT_EQ(a[1][0].re, 9);
  EXPECT_TRUE(a.sharesWith(b));
  // Setting the length detaches b even though the size stays 2 by 2, and a keeps the 9 written
  // through b.
  b.setLength(2, 2);
  EXPECT_FALSE(a.sharesWith(b));
  EXPECT_EQ(a[1][0].re, 9);
}

TEST(Epsilon, IsTheExtendedNumberNearestToOneMillionth) {
  unsigned char bytes[sizeof(long double)] = {};
  // An x87 long double has 10 meaningful bytes, 8 of significand and 2 of sign and exponent; the
  // rest is padding.
  std::memcpy(bytes, &Epsilon, 10);
  std::uint64_t significand = 0;
  std::memcpy(&significand, bytes, 8);
  const unsigned exponent = bytes[8] | (bytes[9] << 8);
  EXPECT_EQ(significand, 0x8637BD05AF6C69B6u);
  EXPECT_EQ(exponent, 0x3FEBu);
  EXPECT_EQ(Epsilon, 1e-6L);
  // Epsilon falls strictly between two neighbouring doubles, so no double pivot can equal it.
  EXPECT_GT(Epsilon, static_cast<long double>(1e-6));
  EXPECT_LT(Epsilon, static_cast<long double>(std::nextafter(1e-6, 1.0)));
}

TEST(LUdecompose, PivotsThroughTheIndexVectorAndKeepsMultipliersInPlace) {
  N = 2;
  Matrix A = makeMatrix(2, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  Matrix LU;
  IndexVector Ipivot(2);
  RecordingNotifier notifier;
  LUdecompose(A, LU, Ipivot, notifier);
  EXPECT_TRUE(LU.sharesWith(A));
  // Column 0 holds 1 and 3, so row 1 is the pivot. The rows stay where they are and Ipivot records
  // the order: A[0][0] becomes the multiplier 1/3 and A[0][1] becomes 2 - 4/3 = 2/3.
  EXPECT_EQ(Ipivot, (IndexVector{1, 0}));
  EXPECT_EQ(A[0][0].re, 0.33333333333333331);
  EXPECT_EQ(A[0][1].re, 0.66666666666666674);
  EXPECT_EQ(A[1][0].re, 3);
  EXPECT_EQ(A[1][1].re, 4);
  EXPECT_TRUE(notifier.notices.empty());
}

TEST(LUdecompose, TiesKeepTheEarlierRow) {
  N = 3;
  // Column 0: 0.5, 1 and i; the moduli of rows 1 and 2 tie, so row 1 stays the pivot.
  Matrix A = makeMatrix(3, {{0.5, 0}, {1, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {5, 0}, {7, 0}});
  Matrix LU;
  IndexVector Ipivot(3);
  RecordingNotifier notifier;
  LUdecompose(A, LU, Ipivot, notifier);
  EXPECT_EQ(Ipivot[0], 1);

  // A tie with the row already in place causes no exchange.
  N = 2;
  Matrix B = makeMatrix(2, {{1, 0}, {2, 0}, {-1, 0}, {3, 0}});
  IndexVector Ipivot2(2);
  LUdecompose(B, LU, Ipivot2, notifier);
  EXPECT_EQ(Ipivot2, (IndexVector{0, 1}));
}

TEST(MatInv, InvertsAndLeavesTheFactors) {
  N = 2;
  Matrix A = makeMatrix(2, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  Matrix Ainv;
  Ainv.setLength(2, 2);
  RecordingNotifier notifier;
  MatInv(A, Ainv, notifier);
  // The determinant is 1*4 - 2*3 = -2, so the inverse is {-2, 1; 1.5, -0.5}.
  EXPECT_NEAR(Ainv[0][0].re, -2, 1e-15);
  EXPECT_NEAR(Ainv[0][1].re, 1, 1e-15);
  EXPECT_NEAR(Ainv[1][0].re, 1.5, 1e-15);
  EXPECT_NEAR(Ainv[1][1].re, -0.5, 1e-15);
  EXPECT_EQ(A[0][0].re, 0.33333333333333331);  // A now holds its factors

  N = 1;
  Matrix a = makeMatrix(1, {{3, 4}});
  // Ainv is still 2 by 2 from above; with N = 1 the result is looked for in its first element.
  MatInv(a, Ainv, notifier);
  EXPECT_DOUBLE_EQ(Ainv[0][0].re, 0.12);
  EXPECT_DOUBLE_EQ(Ainv[0][0].im, -0.16);
}

TEST(MatInv, TimesTheMatrixGivesTheIdentityWhateverTheTargetHeld) {
  N = 14;
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> value(-10, 10);
  Matrix A, copy, Ainv;
  A.setLength(N, N);
  copy.setLength(N, N);
  Ainv.setLength(N, N);
  for (int r = 0; r < N; ++r) {
    for (int c = 0; c < N; ++c) {
      copy[r][c] = A[r][c] = TCmplx{value(random), value(random)};
      // A NaN that was read would spread into the product below and fail its comparisons.
      Ainv[r][c] = TCmplx{std::nan(""), std::nan("")};  // never read
    }
  }
  RecordingNotifier notifier;
  MatInv(A, Ainv, notifier);
  for (int r = 0; r < N; ++r) {
    for (int c = 0; c < N; ++c) {
      long double re = 0, im = 0;
      for (int k = 0; k < N; ++k) {
        re += static_cast<long double>(copy[r][k].re) * Ainv[k][c].re -
              static_cast<long double>(copy[r][k].im) * Ainv[k][c].im;
        im += static_cast<long double>(copy[r][k].re) * Ainv[k][c].im +
              static_cast<long double>(copy[r][k].im) * Ainv[k][c].re;
      }
      EXPECT_NEAR(static_cast<double>(re), r == c ? 1.0 : 0.0, 1e-12);
      EXPECT_NEAR(static_cast<double>(im), 0.0, 1e-12);
    }
  }
}

TEST(MatInv, WarnsBelowTheThresholdOnly) {
  N = 1;
  Matrix Ainv;
  Ainv.setLength(1, 1);
  RecordingNotifier notifier;
  // The double 1e-6 lies just below Epsilon and the next double, used further down, just above it,
  // so the pair pins the threshold. A small pivot warns but is still inverted.
  Matrix below = makeMatrix(1, {{1e-6, 0}});
  MatInv(below, Ainv, notifier);
  EXPECT_EQ(notifier.notices, std::vector<std::string>{"警告！  0番のピボットの値が変です"});

  notifier.notices.clear();
  Matrix above = makeMatrix(1, {{std::nextafter(1e-6, 1.0), 0}});
  MatInv(above, Ainv, notifier);
  EXPECT_TRUE(notifier.notices.empty());
}

TEST(MatInv, ZeroPivotsWarnThenFailAsInvalidOperations) {
  struct Case {
    const char* name;
    int n;
    Matrix A;
    std::vector<std::string> notices;
  };
  // In the zero first column the division fails before the second pivot is reached, hence one
  // notice. In the last case elimination leaves 1 - 1*1 = 0 as pivot 1.
  const Case cases[] = {
      {"single zero", 1, makeMatrix(1, {{0, 0}}), {"警告！  0番のピボットの値が変です"}},
      {"zero first column",
       2,
       makeMatrix(2, {{0, 0}, {1, 0}, {0, 0}, {1, 0}}),
       {"警告！  0番のピボットの値が変です"}},
      // The last pivot is zero: no elimination, so back substitution divides by it.
      {"zero last pivot",
       2,
       makeMatrix(2, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}),
       {"警告！  1番のピボットの値が変です"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    N = c.n;
    Matrix A = c.A;
    Matrix Ainv;
    Ainv.setLength(c.n, c.n);
    RecordingNotifier notifier;
    EXPECT_THROW_MSG(MatInv(A, Ainv, notifier), FloatError, kInvalid);
    EXPECT_EQ(notifier.notices, c.notices);
  }
}

TEST(MatInv, OverflowOnAStoreFails) {
  N = 1;
  // The reciprocal, 1e310, is too large for a double. The pivot is also below Epsilon, so one
  // warning comes before the error.
  Matrix A = makeMatrix(1, {{1e-310, 0}});
  Matrix Ainv;
  Ainv.setLength(1, 1);
  RecordingNotifier notifier;
  EXPECT_THROW_MSG(MatInv(A, Ainv, notifier), FloatError, "浮動小数点数のオーバーフロー");
  EXPECT_EQ(notifier.notices.size(), 1u);
}

TEST(MatInv, NothingHappensForNoSites) {
  N = 0;
  // The matrices never get a length, so with N = 0 no element may be touched.
  Matrix A, Ainv;
  RecordingNotifier notifier;
  MatInv(A, Ainv, notifier);
  EXPECT_TRUE(notifier.notices.empty());
}
