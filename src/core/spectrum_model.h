#pragma once
// The absorption spectrum of a spin system in exchange: at one frequency, on the run's
// evenly spaced grid, and at any given frequencies, all with the same arithmetic.
//
// At a frequency nu the system matrix is A(nu) = R - i diag(2 pi (Ome_j - nu)); its
// inverse's columns are summed (real parts, in a double, row by row), weighted with the
// populations, and the value is -10000 times that sum. The dispersion, asked for by a fit
// with a free phase, sums the imaginary parts of the same inverse in the same way: the
// value and the dispersion are Re and Im of -10000 * 1^T A(nu)^-1 P.

#include <cstdint>
#include <span>
#include <vector>

#include "base/float_env.h"
#include "core/interleaved_inverse.h"
#include "core/matrix_inverse.h"
#include "core/notifier.h"

namespace vorlamm {

// The extended-format number nearest to 2*pi; doubling the nearest pi is exact.
inline constexpr long double kTwoPi = 2 * 3.141592653589793238462643383279502884L;
static_assert(kTwoPi == 0xC90FDAA22168C235p-61L);

// Computes spectrum values of one spin system. Holds the matrices and the pivot vectors
// of two points, sized once; the site arrays are borrowed and must outlive the model.
// Models of the same system on different threads compute at once without sharing
// anything they write.
class SpectrumModel {
 public:
  // Ome: frequencies in Hz, P: normalised populations, R: the exchange matrix row by row.
  SpectrumModel(std::int32_t n, std::span<const double> Ome, std::span<const double> P,
                std::span<const double> R);

  // Returns the number of sites.
  std::int32_t order() const { return n_; }

  // Returns a model of the same system with matrices of its own, for another thread.
  SpectrumModel twin() const { return SpectrumModel(n_, Ome_, P_, R_); }

  // Returns the value at `nyu` (Hz). With NoFloatChecks the caller tests the float
  // flags afterwards; with CheckEachOperation the first failing operation throws. Pivot
  // warnings go to warn(k).
  template <class Check, class Warn>
  double valueAt(double nyu, Warn&& warn);

  // Returns the dispersion at the frequency valueAt computed last, from the inverse it left.
  // With NoFloatChecks the caller tests the float flags afterwards.
  template <class Check>
  double dispersionOfLastValue() {
    return weightedColumnSums<Check, true>(points_[0]);
  }

  // Computes the values at two frequencies in one pass, their inverses' substitutions
  // interleaved, with the flags left to the caller: value[i] is exactly what
  // valueAt<NoFloatChecks>(nyu[i]) returns, and a flag is raised when either raises one.
  // Pivot warnings of the first point go to warnFirst(k), of the second to warnSecond(k).
  template <class WarnFirst, class WarnSecond>
  void valuesAtTwo(const double (&nyu)[2], double (&value)[2], WarnFirst&& warnFirst,
                   WarnSecond&& warnSecond);

 private:
  // The matrices of one point: A(nu), its inverse, the pivot order, and the column sums
  // of the inverse's real part.
  struct PointMatrices {
    Matrix MatA;
    Matrix InvMatA;
    IndexVector Ipivot;
    std::vector<double> Temp;
  };

  template <class Check>
  void fillSystemMatrix(PointMatrices& point, double nyu) const;
  // Sums the inverse's real parts, or with Imaginary its imaginary parts.
  template <class Check, bool Imaginary = false>
  double weightedColumnSums(PointMatrices& point) const;

  std::int32_t n_;
  std::span<const double> Ome_, P_, R_;
  PointMatrices points_[2];
};

// Returns the frequency of grid point p (from 0): p * D_nyu + nyu2, in Hz.
template <class Check>
double gridFrequency(std::int32_t p, double D_nyu, double nyu2) {
  const double nyu = static_cast<double>(static_cast<long double>(p) * D_nyu + nyu2);
  Check::after(nyu);
  return nyu;
}

// Computes the grid nyu[p] = p * D_nyu + nyu2 and Spect[p] for p = 0..points-1 (nothing
// when points <= 0) on the calling thread; both spans hold at least `points` values. A
// point that raises a float error is computed again checked after every operation and
// throws the error of its first failing operation. Pivot warnings reach the notifier in
// point order: those of a clean point when it is done, those of a failing point as they
// arise.
void computeSpectrumOnGrid(SpectrumModel& model, double D_nyu, double nyu2, std::int32_t points,
                           std::span<double> nyu, std::span<double> Spect, Notifier& notifier);

// Computes the grid points first..end-1 as computeSpectrumOnGrid computes its points.
void computeSpectrumOnGridPoints(SpectrumModel& model, double D_nyu, double nyu2, std::int32_t first,
                                 std::int32_t end, std::span<double> nyu, std::span<double> Spect,
                                 Notifier& notifier);

// Computes values[i], the spectrum at frequencies[i], as the grid does its points.
void computeSpectrumAt(SpectrumModel& model, std::span<const double> frequencies, std::span<double> values,
                       Notifier& notifier);

// Computes values[i] as computeSpectrumAt does, and dispersion[i] from the same inverse;
// a float error of either is that point's error.
void computeSpectrumAndDispersionAt(SpectrumModel& model, std::span<const double> frequencies,
                                    std::span<double> values, std::span<double> dispersion,
                                    Notifier& notifier);

// Shows a notice without letting what the notice box computes disturb the float flags.
void showNotice(Notifier& notifier, const std::string& text);

template <class Check>
void SpectrumModel::fillSystemMatrix(PointMatrices& point, double nyu) const {
  const std::int32_t n = n_;
  // A(nu) = R - i diag(omega); the off-diagonal imaginary parts are -0, the negation of
  // omega's zeros.
  for (std::int32_t j = 0; j < n; ++j) {
    TCmplx* const row = point.MatA[j];
    for (std::int32_t k = 0; k < n; ++k) row[k] = TCmplx{R_[static_cast<std::size_t>(j) * n + k], -0.0};
    const double omega = static_cast<double>((static_cast<long double>(Ome_[j]) - nyu) * kTwoPi);
    Check::after(omega);
    row[j].im = -omega;
  }
}

template <class Check, bool Imaginary>
double SpectrumModel::weightedColumnSums(PointMatrices& point) const {
  const std::int32_t n = n_;
  for (std::int32_t j = 0; j < n; ++j) {
    double columnSum = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      const auto& entry = point.InvMatA[k][j];
      const auto part = Imaginary ? entry.im : entry.re;
      columnSum = static_cast<double>(static_cast<long double>(columnSum) + part);
      Check::after(columnSum);
    }
    point.Temp[static_cast<std::size_t>(j)] = columnSum;
  }
  double Sum = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    // The product stays unrounded; only the partial sum is stored.
    Sum = static_cast<double>(static_cast<long double>(Sum) +
                              static_cast<long double>(P_[j]) * point.Temp[static_cast<std::size_t>(j)]);
    Check::after(Sum);
  }
  const double value = static_cast<double>(-10000.0L * Sum);
  Check::after(value);
  return value;
}

template <class Check, class Warn>
double SpectrumModel::valueAt(double nyu, Warn&& warn) {
  PointMatrices& point = points_[0];
  fillSystemMatrix<Check>(point, nyu);
  matInvWith<Check>(n_, point.MatA, point.InvMatA, point.Ipivot, warn);
  return weightedColumnSums<Check>(point);
}

template <class WarnFirst, class WarnSecond>
void SpectrumModel::valuesAtTwo(const double (&nyu)[2], double (&value)[2], WarnFirst&& warnFirst,
                                WarnSecond&& warnSecond) {
  fillSystemMatrix<NoFloatChecks>(points_[0], nyu[0]);
  fillSystemMatrix<NoFloatChecks>(points_[1], nyu[1]);
  matInvPairFast<2>(n_, points_[0].MatA, points_[1].MatA, points_[0].InvMatA, points_[1].InvMatA,
                    points_[0].Ipivot, points_[1].Ipivot, warnFirst, warnSecond);
  value[0] = weightedColumnSums<NoFloatChecks>(points_[0]);
  value[1] = weightedColumnSums<NoFloatChecks>(points_[1]);
}

}  // namespace vorlamm
