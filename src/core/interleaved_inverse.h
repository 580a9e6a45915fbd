#pragma once
// The matrix inverse of matrix_inverse.h for the fast pass, with independent chains of
// arithmetic interleaved: several columns of one inverse, or the columns of two inverses,
// in one pass. Every stored part is the one the one-chain routine stores, bit for bit;
// only the order in which independent operations are issued differs, which keeps the x87
// unit busy while one chain waits for its previous partial sum to be rounded through
// memory.
//
// The float flags are sticky and shared by the chains: these routines do not test them
// (NoFloatChecks). Their caller tests the flags once and recomputes alone, checked, what
// failed; so every operation left out here must be one that can raise no flag.

#include <algorithm>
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
//
// The forward substitution starts at the column's unit entry, the row s with
// Ipivot[s] = column. Above it every x[i] is +0 + 0i: T starts as +0 + 0i and only ever
// loses products with such zeros, which are zeros themselves, and +0 - (+-0) is +0. So x[s]
// is 1 + 0i, and the terms j < s of later rows change nothing. The factors are finite when
// no flag was raised before (a non-finite factor raises one as it arises), so the products
// left out raise none. Lanes whose unit entries lie in nearby rows keep most of the work
// shared.
template <std::size_t Lanes>
void solveLanes(std::int32_t n, const std::array<SolveLane, Lanes>& lanes) {
  using Check = NoFloatChecks;
  // Raw pointers, so that the inner loop reads nothing but the operands: x[l][j * step[l]]
  // is element (j, column) of lane l's inverse.
  std::array<TCmplx*, Lanes> x;
  std::array<std::ptrdiff_t, Lanes> step;
  std::array<const std::int32_t*, Lanes> Ipivot;
  std::array<std::int32_t, Lanes> start;
  std::int32_t common = 0;  // from this row on every lane has passed its unit entry
#pragma GCC unroll 8
  for (std::size_t l = 0; l < Lanes; ++l) {
    const Matrix& Ainv = *lanes[l].Ainv;
    x[l] = Ainv[0] + lanes[l].column;
    step[l] = n > 1 ? Ainv[1] - Ainv[0] : 0;
    Ipivot[l] = lanes[l].Ipivot->data();
    start[l] = static_cast<std::int32_t>(std::find(Ipivot[l], Ipivot[l] + n, lanes[l].column) - Ipivot[l]);
    common = std::max(common, start[l]);
  }
  std::array<const TCmplx*, Lanes> row;
  std::array<TCmplx, Lanes> T;
  for (std::int32_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
    for (std::size_t l = 0; l < Lanes; ++l) {
      row[l] = (*lanes[l].LU)[Ipivot[l][i]];
      T[l] = TCmplx{i == start[l] ? 1.0 : 0.0, 0.0};
    }
    if (i <= common) {
      // Some lane has not reached its unit entry yet: each lane on its own.
      for (std::size_t l = 0; l < Lanes; ++l) {
        for (std::int32_t j = start[l]; j < i; ++j) ZMulSub<Check>(T[l], row[l][j], x[l][j * step[l]]);
        x[l][i * step[l]] = T[l];
      }
      continue;
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
      for (std::int32_t j = start[l]; j < common; ++j) ZMulSub<Check>(T[l], row[l][j], x[l][j * step[l]]);
    }
    for (std::int32_t j = common; j < i; ++j) {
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

// Inverts A into Ainv as matInvWith<NoFloatChecks> does, solving `Columns` columns of the
// inverse at a time, taken in the order of their unit entries' rows so that the columns
// of one pass start close together (the last few alone when n is not a multiple).
template <std::size_t Columns, class Warn>
void matInvColumnsFast(std::int32_t n, Matrix& A, Matrix& Ainv, IndexVector& Ipivot, Warn&& warn) {
  Matrix LU;
  luDecomposeWith<NoFloatChecks>(n, A, LU, Ipivot, warn);
  constexpr auto kColumns = static_cast<std::int32_t>(Columns);
  std::int32_t s = 0;
  for (; s + kColumns <= n; s += kColumns) {
    std::array<SolveLane, Columns> lanes;
    for (std::size_t c = 0; c < Columns; ++c) {
      lanes[c] = SolveLane{&LU, &Ipivot, &Ainv, Ipivot[static_cast<std::size_t>(s) + c]};
    }
    solveLanes(n, lanes);
  }
  for (; s < n; ++s) solveLanes(n, std::array<SolveLane, 1>{SolveLane{&LU, &Ipivot, &Ainv, Ipivot[s]}});
}

// Inverts two matrices as matInvWith<NoFloatChecks> does each: the decompositions one
// after the other (their eliminations have no chain to overlap, and interleaving them
// spills the x87 registers), then `Columns` columns of each inverse solved at a time, both
// inverses together, columns in the order of their unit entries' rows. Pivot warnings of
// the first go to warnFirst(k), of the second to warnSecond(k).
template <std::size_t Columns, class WarnFirst, class WarnSecond>
void matInvPairFast(std::int32_t n, Matrix& A0, Matrix& A1, Matrix& Ainv0, Matrix& Ainv1,
                    IndexVector& Ipivot0, IndexVector& Ipivot1, WarnFirst&& warnFirst,
                    WarnSecond&& warnSecond) {
  Matrix LU0, LU1;
  luDecomposeWith<NoFloatChecks>(n, A0, LU0, Ipivot0, warnFirst);
  luDecomposeWith<NoFloatChecks>(n, A1, LU1, Ipivot1, warnSecond);
  constexpr auto kColumns = static_cast<std::int32_t>(Columns);
  std::int32_t s = 0;
  for (; s + kColumns <= n; s += kColumns) {
    std::array<SolveLane, 2 * Columns> lanes;
    for (std::size_t c = 0; c < Columns; ++c) {
      const std::size_t unitRow = static_cast<std::size_t>(s) + c;
      lanes[2 * c] = SolveLane{&A0, &Ipivot0, &Ainv0, Ipivot0[unitRow]};
      lanes[2 * c + 1] = SolveLane{&A1, &Ipivot1, &Ainv1, Ipivot1[unitRow]};
    }
    solveLanes(n, lanes);
  }
  for (; s < n; ++s) {
    const auto unitRow = static_cast<std::size_t>(s);
    solveLanes(n, std::array<SolveLane, 2>{SolveLane{&A0, &Ipivot0, &Ainv0, Ipivot0[unitRow]},
                                           SolveLane{&A1, &Ipivot1, &Ainv1, Ipivot1[unitRow]}});
  }
}

}  // namespace vorlamm
