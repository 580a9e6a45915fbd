#include "model/fast_lineshape.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "base/errors.h"
#include "base/float_env.h"
#include "core/exchange_matrix.h"

namespace vorlamm {

FastLineshape::FastLineshape(SpinSystemFile system) : system_(std::move(system)) {
  clearFloatErrors();
  Ome_ = siteFrequencies(system_);
}

void FastLineshape::compute(const ModelParameters& p, std::span<const double> frequenciesHz,
                            std::span<double> absorption, std::span<double> dispersion) {
  const auto n = static_cast<std::size_t>(system_.n);
  if (absorption.size() != frequenciesHz.size() || (!dispersion.empty() && dispersion.size() != frequenciesHz.size()) ||
      (!p.siteShifts.empty() && p.siteShifts.size() != n)) {
    throw InternalError("FastLineshape::compute: sizes do not match");
  }
  clearFloatErrors();
  std::vector<double> T2 = system_.T2;
  std::vector<double> Ome = Ome_;
  for (std::size_t j = 0; j < n; ++j) {
    T2[j] = T2[j] / (1 + std::numbers::pi * p.width * T2[j]);
    Ome[j] += p.shift + (p.siteShifts.empty() ? 0.0 : p.siteShifts[j]);
  }
  const std::vector<double> R = buildExchangeMatrix(system_.n, system_.P, T2, p.rate, system_.coefficients);

  using complex = std::complex<double>;
  std::vector<complex> A(n * n), x(n);
  for (std::size_t k = 0; k < frequenciesHz.size(); ++k) {
    const double nu = frequenciesHz[k];
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = 0; c < n; ++c) A[r * n + c] = R[r * n + c];
      A[r * n + r] -= complex(0, 2 * std::numbers::pi * (Ome[r] - nu));
      x[r] = system_.P[r];
    }
    // Gaussian elimination with partial pivoting.
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < n; ++r) {
        if (std::abs(A[r * n + c]) > std::abs(A[pivot * n + c])) pivot = r;
      }
      if (pivot != c) {
        for (std::size_t j = 0; j < n; ++j) std::swap(A[c * n + j], A[pivot * n + j]);
        std::swap(x[c], x[pivot]);
      }
      const complex diagonal = A[c * n + c];
      for (std::size_t r = c + 1; r < n; ++r) {
        const complex factor = A[r * n + c] / diagonal;
        for (std::size_t j = c; j < n; ++j) A[r * n + j] -= factor * A[c * n + j];
        x[r] -= factor * x[c];
      }
    }
    complex sum = 0;
    for (std::size_t r = n; r-- > 0;) {
      complex v = x[r];
      for (std::size_t j = r + 1; j < n; ++j) v -= A[r * n + j] * x[j];
      x[r] = v / A[r * n + r];
      sum += x[r];
    }
    const double a = -10000 * sum.real();
    const double d = -10000 * sum.imag();
    if (!std::isfinite(a) || !std::isfinite(d)) throw FloatError(FloatFault::InvalidOperation);
    absorption[k] = a;
    if (!dispersion.empty()) dispersion[k] = d;
  }
  clearFloatErrors();
}

}  // namespace vorlamm
