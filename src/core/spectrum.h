#pragma once
// The absorption spectrum of a spin system in exchange: at one frequency, on the run's
// evenly spaced grid, and at any given frequencies, all with the same arithmetic.
//
// At a frequency nu the system matrix is A(nu) = R - i diag(2 pi (Ome_j - nu)); its
// inverse's columns are summed (real parts, in a double, row by row), weighted with the
// populations, and the value is -10000 times that sum.

#include <cstdint>
#include <span>
#include <vector>

#include "base/float_env.h"
#include "core/matrix_inverse.h"
#include "core/notifier.h"

namespace vorlamm {

// The extended-format number nearest to 2*pi; doubling the nearest pi is exact.
inline constexpr long double kTwoPi = 2 * 3.141592653589793238462643383279502884L;
static_assert(kTwoPi == 0xC90FDAA22168C235p-61L);

// Computes spectrum values of one spin system. Holds the matrices and the pivot vector of
// a point, sized once; the site arrays are borrowed and must outlive the model. Models
// of the same system on different threads compute at once without sharing anything
// they write.
class SpectrumModel {
 public:
  // Ome: frequencies in Hz, P: normalised populations, R: the exchange matrix row by row.
  SpectrumModel(std::int32_t n, std::span<const double> Ome, std::span<const double> P,
                std::span<const double> R);

  // Returns the value at `nyu` (Hz). With NoFloatChecks the caller tests the float
  // flags afterwards; with CheckEachOperation the first failing operation throws. Pivot
  // warnings go to warn(k).
  template <class Check, class Warn>
  double valueAt(double nyu, Warn&& warn);

 private:
  std::int32_t n_;
  std::span<const double> Ome_, P_, R_;
  Matrix MatA_;
  Matrix InvMatA_;
  IndexVector Ipivot_;
  std::vector<double> Temp_;  // the column sums of the real part of the inverse
};

// Computes the grid nyu[p] = p * D_nyu + nyu2 and Spect[p] for p = 0..points-1 (nothing
// when points <= 0); both spans hold at least `points` values. A point that raises a
// float error is computed again checked after every operation and throws the error of
// its first failing operation. Pivot warnings reach the notifier in point order: those
// of a clean point when it is done, those of a failing point as they arise.
void computeSpectrumOnGrid(SpectrumModel& model, double D_nyu, double nyu2, std::int32_t points,
                           std::span<double> nyu, std::span<double> Spect, Notifier& notifier);

// Computes values[i], the spectrum at frequencies[i], as the grid does its points.
void computeSpectrumAt(SpectrumModel& model, std::span<const double> frequencies, std::span<double> values,
                       Notifier& notifier);

// Shows a notice without letting what the notice box computes disturb the float flags.
void showNotice(Notifier& notifier, const std::string& text);

template <class Check, class Warn>
double SpectrumModel::valueAt(double nyu, Warn&& warn) {
  const std::int32_t n = n_;
  // A(nu) = R - i diag(omega); the off-diagonal imaginary parts are -0, the negation of
  // omega's zeros.
  for (std::int32_t j = 0; j < n; ++j) {
    TCmplx* const row = MatA_[j];
    for (std::int32_t k = 0; k < n; ++k) row[k] = TCmplx{R_[static_cast<std::size_t>(j) * n + k], -0.0};
    const double omega = static_cast<double>((static_cast<long double>(Ome_[j]) - nyu) * kTwoPi);
    Check::after(omega);
    row[j].im = -omega;
  }

  matInvWith<Check>(n, MatA_, InvMatA_, Ipivot_, warn);

  for (std::int32_t j = 0; j < n; ++j) {
    double columnSum = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      columnSum = static_cast<double>(static_cast<long double>(columnSum) + InvMatA_[k][j].re);
      Check::after(columnSum);
    }
    Temp_[static_cast<std::size_t>(j)] = columnSum;
  }
  double Sum = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    // The product stays unrounded; only the partial sum is stored.
    Sum = static_cast<double>(static_cast<long double>(Sum) +
                              static_cast<long double>(P_[j]) * Temp_[static_cast<std::size_t>(j)]);
    Check::after(Sum);
  }
  const double value = static_cast<double>(-10000.0L * Sum);
  Check::after(value);
  return value;
}

}  // namespace vorlamm
