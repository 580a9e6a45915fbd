#pragma once
// The real exchange-and-relaxation matrix R of a spin system.

#include <cstdint>
#include <span>
#include <vector>

namespace vorlamm {

// Returns R, n x n doubles row by row (R[r][c] at r * n + c), for n sites with normalised
// populations P and relaxation times T2, the reference rate `rate` and the coefficients
// of the site pairs (a, b), a < b, in pair order (1,2), (1,3), ..., (n-1,n):
// - R[b][a] = rate * coefficient, the rate from site a to site b;
// - R[a][b] = R[b][a] * P[a] / P[b], the reverse rate from detailed balance;
// - R[j][j] = -(sum of column j, diagonal still 0) - 1/T2[j], so that every column sums
//   to -1/T2 of its site up to rounding.
// Every entry is rounded to double once; a zero population or T2 throws FloatError.
std::vector<double> buildExchangeMatrix(std::int32_t n, std::span<const double> P, std::span<const double> T2,
                                        double rate, std::span<const double> coefficients);

}  // namespace vorlamm
