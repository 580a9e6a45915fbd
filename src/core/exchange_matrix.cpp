#include "core/exchange_matrix.h"

#include "base/float_env.h"

namespace vorlamm {

std::vector<double> buildExchangeMatrix(std::int32_t n, std::span<const double> P, std::span<const double> T2,
                                        double rate, std::span<const double> coefficients) {
  const auto sites = static_cast<std::size_t>(n);
  std::vector<double> R(sites * sites);
  auto Rat = [&](std::int32_t r, std::int32_t c) -> double& {
    return R[static_cast<std::size_t>(r) * sites + c];
  };

  // The forward rates; the diagonal stays 0 until the last pass.
  for (std::int32_t a = 0, L = 0; a < n; ++a) {
    Rat(a, a) = 0;
    for (std::int32_t b = a + 1; b < n; ++b, ++L) {
      Rat(b, a) = storeChecked(static_cast<long double>(rate) * coefficients[static_cast<std::size_t>(L)]);
    }
  }
  // The reverse rates: the multiplication first, then the division.
  for (std::int32_t a = 0; a < n; ++a) {
    for (std::int32_t b = a + 1; b < n; ++b) {
      Rat(a, b) = storeChecked(static_cast<long double>(Rat(b, a)) * P[static_cast<std::size_t>(a)] /
                               P[static_cast<std::size_t>(b)]);
    }
  }
  // The diagonal: the column's outflow, summed in a double row by row, and relaxation.
  for (std::int32_t j = 0; j < n; ++j) {
    double columnSum = 0;
    for (std::int32_t r = 0; r < n; ++r)
      columnSum = storeChecked(static_cast<long double>(columnSum) + Rat(r, j));
    Rat(j, j) = storeChecked(-static_cast<long double>(columnSum) - 1.0L / T2[static_cast<std::size_t>(j)]);
  }
  return R;
}

}  // namespace vorlamm
