#pragma once
// The matrix inverse of matrix_inverse.h with independent chains of arithmetic
// interleaved: several columns of one inverse, or the inverses of two matrices, in one
// pass. Every stored part comes from exactly the operands and operations the one-chain
// routines use, so the results are the same bit for bit; only the order in which
// independent operations are issued differs, which keeps the x87 unit busy while one
// chain waits for its previous partial sum to be rounded through memory.
//
// The float flags are sticky and shared by the chains: these routines are for the fast
// pass (NoFloatChecks), whose caller tests the flags once and recomputes alone, checked,
// what failed.

#include <array>
#include <cstdint>

#include "core/matrix_inverse.h"

namespace vorlamm {

// One column of one inverse to solve: the factors and pivot order of its matrix, the
// inverse it belongs to, and the column.
struct SolveLane {
  const Matrix* LU;
  const IndexVector* Ipivot;
  Matrix* Ainv;
  std::int32_t column;
};

// Solves the lanes' columns together by forward and back substitution, as matInvWith
// solves one column: T := unit vector entry - sum of L(i, j) * x[j], then
// x[i] := (x[i] - sum of U(i, j) * x[j]) / U(i, i), every partial sum rounded to double.
template <class Check, std::size_t Lanes>
void solveLanes(std::int32_t n, const std::array<SolveLane, Lanes>& lanes) {
  // Raw pointers, so that the inner loop reads nothing but the operands: x[l][j * step[l]]
  // is element (j, column) of lane l's inverse.
  std::array<TCmplx*, Lanes> x;
  std::array<std::ptrdiff_t, Lanes> step;
  std::array<const std::int32_t*, Lanes> Ipivot;
  std::array<std::int32_t, Lanes> column;
#pragma GCC unroll 8
  for (std::size_t l = 0; l < Lanes; ++l) {
    const Matrix& Ainv = *lanes[l].Ainv;
    x[l] = Ainv[0] + lanes[l].column;
    step[l] = n > 1 ? Ainv[1] - Ainv[0] : 0;
    Ipivot[l] = lanes[l].Ipivot->data();
    column[l] = lanes[l].column;
  }
  std::array<const TCmplx*, Lanes> row;
  std::array<TCmplx, Lanes> T;
  for (std::int32_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
    for (std::size_t l = 0; l < Lanes; ++l) {
      row[l] = (*lanes[l].LU)[Ipivot[l][i]];
      T[l] = TCmplx{Ipivot[l][i] == column[l] ? 1.0 : 0.0, 0.0};
    }
    for (std::int32_t j = 0; j < i; ++j) {
#pragma GCC unroll 8
      for (std::size_t l = 0; l < Lanes; ++l) ZMulSub<Check>(T[l], row[l][j], x[l][j * step[l]]);
    }
#pragma GCC unroll 8
    for (std::size_t l = 0; l < Lanes; ++l) x[l][i * step[l]] = T[l];
  }
  for (std::int32_t i = n - 1; i >= 0; --i) {
#pragma GCC unroll 8
    for (std::size_t l = 0; l < Lanes; ++l) {
      row[l] = (*lanes[l].LU)[Ipivot[l][i]];
      T[l] = x[l][i * step[l]];
    }
    for (std::int32_t j = i + 1; j < n; ++j) {
#pragma GCC unroll 8
      for (std::size_t l = 0; l < Lanes; ++l) ZMulSub<Check>(T[l], row[l][j], x[l][j * step[l]]);
    }
#pragma GCC unroll 8
    for (std::size_t l = 0; l < Lanes; ++l) x[l][i * step[l]] = ZDiv<Check>(T[l], row[l][i]);
  }
}

// Inverts A into Ainv as matInvWith does, solving `Columns` columns of the inverse at a
// time (the last few alone when n is not a multiple).
template <std::size_t Columns, class Check, class Warn>
void matInvColumnsWith(std::int32_t n, Matrix& A, Matrix& Ainv, IndexVector& Ipivot, Warn&& warn) {
  Matrix LU;
  luDecomposeWith<Check>(n, A, LU, Ipivot, warn);
  std::int32_t k = 0;
  for (; k + static_cast<std::int32_t>(Columns) <= n; k += static_cast<std::int32_t>(Columns)) {
    std::array<SolveLane, Columns> lanes;
    for (std::size_t c = 0; c < Columns; ++c) lanes[c] = SolveLane{&LU, &Ipivot, &Ainv, k + static_cast<std::int32_t>(c)};
    solveLanes<Check>(n, lanes);
  }
  for (; k < n; ++k) solveLanes<Check>(n, std::array<SolveLane, 1>{SolveLane{&LU, &Ipivot, &Ainv, k}});
}

// Inverts two matrices as matInvWith does each: the decompositions one after the other
// (their eliminations have no chain to overlap, and interleaving them spills the x87
// registers), then `Columns` columns of each inverse solved at a time, both together.
// Pivot warnings of the first go to warnFirst(k), of the second to warnSecond(k).
template <std::size_t Columns, class Check, class WarnFirst, class WarnSecond>
void matInvPairWith(std::int32_t n, Matrix& A0, Matrix& A1, Matrix& Ainv0, Matrix& Ainv1, IndexVector& Ipivot0,
                    IndexVector& Ipivot1, WarnFirst&& warnFirst, WarnSecond&& warnSecond) {
  Matrix LU0, LU1;
  luDecomposeWith<Check>(n, A0, LU0, Ipivot0, warnFirst);
  luDecomposeWith<Check>(n, A1, LU1, Ipivot1, warnSecond);
  std::int32_t k = 0;
  for (; k + static_cast<std::int32_t>(Columns) <= n; k += static_cast<std::int32_t>(Columns)) {
    std::array<SolveLane, 2 * Columns> lanes;
    for (std::size_t c = 0; c < Columns; ++c) {
      const std::int32_t column = k + static_cast<std::int32_t>(c);
      lanes[2 * c] = SolveLane{&A0, &Ipivot0, &Ainv0, column};
      lanes[2 * c + 1] = SolveLane{&A1, &Ipivot1, &Ainv1, column};
    }
    solveLanes<Check>(n, lanes);
  }
  for (; k < n; ++k) {
    solveLanes<Check>(n, std::array<SolveLane, 2>{SolveLane{&A0, &Ipivot0, &Ainv0, k}, SolveLane{&A1, &Ipivot1, &Ainv1, k}});
  }
}

}  // namespace vorlamm
