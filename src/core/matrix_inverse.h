#pragma once
// LU decomposition with row pivoting through an index vector, and the inverse of a
// complex matrix built on it. Both work on N x N matrices, N being the global site count.

#include <cstdint>
#include <string>

#include "core/matrix.h"
#include "core/notifier.h"

namespace vorlamm {

// The number of sites read by the last calculation run on this thread, and the order of
// the matrices LUdecompose and MatInv work on. It keeps its value after a run, also after
// one that failed. Each thread has its own, so that the runs of a rate series can compute
// side by side; the kernel templates take the order as a parameter instead, so that the
// threads computing one run's grid need none.
extern thread_local std::int32_t N;

// The pivot-warning threshold: the extended number nearest to 1e-6, biased exponent
// 3FEB and significand 8637BD05AF6C69B6. It lies just above 1e-6, while the double
// nearest to 1e-6 lies just below.
inline constexpr long double Epsilon = 0x8637BD05AF6C69B6p-83L;

// Returns the pivot warning for column k, counted from 0.
std::string pivotWarning(int k);

// Decomposes A in place so that row Ipivot[i] of the former A is row i of L*U, P A = L U.
// Rows are never moved; only Ipivot is permuted. For logical row i and p = Ipivot[i],
// LU[p][j] holds the multiplier L(i, j) for j < i and U(i, j) for j >= i. LU becomes a
// second handle on A's storage. The pivot search keeps the earlier row on a tie. A pivot
// whose modulus is below Epsilon is reported through `warn(k)` and used as it is.
// Check decides whether float errors are tested after every operation or left to the
// caller. The order n is a parameter, so that threads computing at once read no global.
template <class Check, class Warn>
void luDecomposeWith(std::int32_t n, Matrix& A, Matrix& LU, IndexVector& Ipivot, Warn&& warn) {
  LU = A;
  for (std::int32_t k = 0; k < n; ++k) Ipivot[k] = k;
  for (std::int32_t k = 0; k < n; ++k) {
    // Pivot search: strictly greater moduli only, so a tie keeps the row in place.
    std::int32_t best = k;
    long double bestModulus = ZAbs(LU[Ipivot[best]][k]);
    for (std::int32_t j = k + 1; j < n; ++j) {
      const long double modulus = ZAbs(LU[Ipivot[j]][k]);
      if (modulus > bestModulus) {
        best = j;
        bestModulus = modulus;
      }
    }
    std::swap(Ipivot[k], Ipivot[best]);

    const TCmplx Pivot = LU[Ipivot[k]][k];
    if (ZAbs(Pivot) < Epsilon) warn(k);

    TCmplx* const pivotRow = LU[Ipivot[k]];
    for (std::int32_t i = k + 1; i < n; ++i) {
      TCmplx* const row = LU[Ipivot[i]];
      const TCmplx T = ZDiv<Check>(row[k], Pivot);
      row[k] = T;
      for (std::int32_t j = k + 1; j < n; ++j) ZMulSub<Check>(row[j], T, pivotRow[j]);
    }
  }
}

// Fills Ainv[r][c] with element (r, c) of the inverse of the n x n matrix A, solving one
// column after another with forward and back substitution; A is left holding its LU
// factors. Ipivot must hold at least n entries. What Ainv held before never matters: each
// column is the working vector of its own solve.
template <class Check, class Warn>
void matInvWith(std::int32_t n, Matrix& A, Matrix& Ainv, IndexVector& Ipivot, Warn&& warn) {
  Matrix LU;
  luDecomposeWith<Check>(n, A, LU, Ipivot, warn);
  for (std::int32_t k = 0; k < n; ++k) {
    for (std::int32_t i = 0; i < n; ++i) {
      TCmplx T{Ipivot[i] == k ? 1.0 : 0.0, 0.0};
      const TCmplx* const row = LU[Ipivot[i]];
      for (std::int32_t j = 0; j < i; ++j) ZMulSub<Check>(T, row[j], Ainv[j][k]);
      Ainv[i][k] = T;
    }
    for (std::int32_t i = n - 1; i >= 0; --i) {
      TCmplx T = Ainv[i][k];
      const TCmplx* const row = LU[Ipivot[i]];
      for (std::int32_t j = i + 1; j < n; ++j) ZMulSub<Check>(T, row[j], Ainv[j][k]);
      Ainv[i][k] = ZDiv<Check>(T, row[i]);
    }
  }
}

// Decomposes A as luDecomposeWith does, testing float errors after every operation and
// showing each pivot warning through the notifier as it arises.
void LUdecompose(Matrix& A, Matrix& LU, IndexVector& Ipivot, Notifier& notifier);

// Inverts A into Ainv (at least N x N) as matInvWith does, with a pivot vector of its
// own, testing float errors after every operation and showing pivot warnings as they arise.
void MatInv(Matrix& A, Matrix& Ainv, Notifier& notifier);

}  // namespace vorlamm
