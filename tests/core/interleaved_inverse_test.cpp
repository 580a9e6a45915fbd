// The interleaved inverses against the one-chain MatInv: every stored part, factors and
// inverse, the same bit for bit, and the same pivot warnings, for every order up to 14.

#include "core/interleaved_inverse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/matrix_inverse.h"

using namespace vorlamm;

namespace {

// A random n x n matrix; `scale` spreads the magnitudes so that pivots move rows, and
// `tinyColumn` (when in range) makes that column small enough to warn.
Matrix randomMatrix(int n, unsigned seed, double scale, int tinyColumn) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> part(-1, 1);
  std::uniform_int_distribution<int> exponent(-8, 8);
  Matrix A;
  A.setLength(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // With scale 1000 the magnitudes run from 1000/256, about 3.9, to 256000. The tiny column
      // stays at 1e-9 or below, so its pivot is small whichever row is chosen.
      const double magnitude = c == tinyColumn ? 1e-9 : std::ldexp(scale, exponent(random));
      A[r][c] = TCmplx{part(random) * magnitude, r == c ? 0.0 : part(random) * magnitude};
    }
  }
  return A;
}

// Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 count as different, and
// a NaN equals itself if its bits match.
std::vector<std::uint64_t> bitsOf(const Matrix& M, int n) {
  std::vector<std::uint64_t> bits;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      bits.push_back(std::bit_cast<std::uint64_t>(M[r][c].re));
      bits.push_back(std::bit_cast<std::uint64_t>(M[r][c].im));
    }
  }
  return bits;
}

// The factors are what the inversion leaves in its source matrix, and the warnings keep the order
// in which the columns reported them.
struct Inverse {
  std::vector<std::uint64_t> factors, inverse;
  std::vector<int> warnings;
  bool operator==(const Inverse&) const = default;
};

// Produces the reference result. The inversion overwrites A, so it works on a copy and the
// caller's matrix stays usable for the other variants.
Inverse oneChain(const Matrix& source, int n) {
  Matrix A, Ainv;
  A.setLength(n, n);
  Ainv.setLength(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) A[r][c] = source[r][c];
  }
  IndexVector Ipivot(static_cast<std::size_t>(n));
  Inverse result;
  matInvWith<NoFloatChecks>(n, A, Ainv, Ipivot, [&](int k) { result.warnings.push_back(k); });
  result.factors = bitsOf(A, n);
  result.inverse = bitsOf(Ainv, n);
  return result;
}

// A copy whose inverse target holds garbage, which must never matter.
Matrix copyOf(const Matrix& source, int n) {
  Matrix A;
  A.setLength(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) A[r][c] = source[r][c];
  }
  return A;
}
Matrix garbage(int n) {
  Matrix M;
  M.setLength(n, n);
  for (int r = 0; r < n; ++r) {
    // An inverse that added to its target, or left an entry unwritten, would carry these values
    // into the compared bits.
    for (int c = 0; c < n; ++c) M[r][c] = TCmplx{1e300, -3.5};
  }
  return M;
}

}  // namespace

TEST(InterleavedInverse, EqualsTheOneChainInverseBitForBit) {
  // The range includes orders that 2 or 3 does not divide, such as 7 = 3 + 3 + 1, so leftover
  // columns are covered too.
  for (int n = 1; n <= 14; ++n) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", seed " + std::to_string(seed));
      // Only seed 4 plants a tiny column, and n / 2 is always a valid index: 0 for n = 1 and 7 for
      // n = 14.
      const int tinyColumn = seed == 4 ? n / 2 : -1;
      const Matrix first = randomMatrix(n, seed, 1000.0, tinyColumn);
      // A different seed and a much smaller scale give the pair unlike pivots, so mixing up their
      // rows or factors would show.
      const Matrix second = randomMatrix(n, seed + 100, 0.01, -1);
      const Inverse expectedFirst = oneChain(first, n);
      const Inverse expectedSecond = oneChain(second, n);
      // Checks the reference itself, since equal but empty warning lists would prove nothing about
      // seed 4.
      EXPECT_EQ(expectedFirst.warnings.empty(), tinyColumn < 0);

      // The count arrives as a type, integral_constant, because a function argument's value could
      // not serve as a template argument.
      auto columns = [&](auto columnCount) {
        Matrix A = copyOf(first, n), Ainv = garbage(n);
        IndexVector Ipivot(static_cast<std::size_t>(n));
        Inverse got;
        matInvColumnsFast<decltype(columnCount)::value>(n, A, Ainv, Ipivot,
                                                        [&](int k) { got.warnings.push_back(k); });
        got.factors = bitsOf(A, n);
        got.inverse = bitsOf(Ainv, n);
        return got;
      };
      EXPECT_TRUE(columns(std::integral_constant<std::size_t, 2>{}) == expectedFirst);
      EXPECT_TRUE(columns(std::integral_constant<std::size_t, 3>{}) == expectedFirst);

      // Each matrix has its own target, pivot vector and warning list, so each result can be held
      // against its own separate reference.
      Matrix A0 = copyOf(first, n), A1 = copyOf(second, n), Ainv0 = garbage(n), Ainv1 = garbage(n);
      IndexVector Ipivot0(static_cast<std::size_t>(n)), Ipivot1(static_cast<std::size_t>(n));
      Inverse got0, got1;
      matInvPairFast<2>(
          n, A0, A1, Ainv0, Ainv1, Ipivot0, Ipivot1, [&](int k) { got0.warnings.push_back(k); },
          [&](int k) { got1.warnings.push_back(k); });
      got0.factors = bitsOf(A0, n);
      got0.inverse = bitsOf(Ainv0, n);
      got1.factors = bitsOf(A1, n);
      got1.inverse = bitsOf(Ainv1, n);
      EXPECT_TRUE(got0 == expectedFirst);
      EXPECT_TRUE(got1 == expectedSecond);
    }
  }
}
