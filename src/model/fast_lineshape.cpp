#include "model/fast_lineshape.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>

#include "base/errors.h"

namespace vorlamm {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Points per pass over the poles: their angular frequencies and sums stay in the first
// cache level while every pole is added to them.
constexpr std::size_t kBlock = 256;

// Throws the FloatError a non-finite value stands for: an invalid operation for a NaN,
// an overflow for an infinity.
[[noreturn]] void throwNotFinite(bool nan) {
  throw FloatError(nan ? FloatFault::InvalidOperation : FloatFault::Overflow);
}

void checkFinite(std::span<const double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) throwNotFinite(std::isnan(v));
  }
}

// Returns the system after checking that its arrays fit its number of sites.
SpinSystemFile checked(SpinSystemFile s) {
  const auto sites = static_cast<std::size_t>(s.n);
  if (s.n < 0 || s.shifts.size() != sites || s.P.size() != sites || s.T2.size() != sites ||
      s.coefficients.size() != sites * (sites - (sites > 0 ? 1 : 0)) / 2) {
    throw InternalError("a spin system whose arrays do not match its number of sites");
  }
  return s;
}

}  // namespace

FastLineshape::Workspace::Workspace(Eigen::Index n)
    : n(n),
      M(n, n),
      eigen(std::in_place, n),
      lu(n),
      inverseVectors(n, n),
      pointMatrix(n, n),
      solution(n),
      poleRe(static_cast<std::size_t>(n)),
      poleIm(static_cast<std::size_t>(n)),
      weightRe(static_cast<std::size_t>(n)),
      weightIm(static_cast<std::size_t>(n)) {}

FastLineshape::Workspace& FastLineshape::Workspace::operator=(const Workspace& other) {
  if (this != &other && n != other.n) {
    n = other.n;
    M.resize(n, n);
    eigen.emplace(n);
    lu = Eigen::PartialPivLU<Eigen::MatrixXcd>(n);
    inverseVectors.resize(n, n);
    pointMatrix.resize(n, n);
    solution.resize(n);
    for (std::vector<double>* v : {&poleRe, &poleIm, &weightRe, &weightIm})
      v->resize(static_cast<std::size_t>(n));
  }
  return *this;
}

FastLineshape::FastLineshape(SpinSystemFile system)
    : system_(checked(std::move(system))),
      n_(system_.n),
      Ome_(static_cast<std::size_t>(n_)),
      exchangePerRate_(Eigen::MatrixXd::Zero(n_, n_)),
      populations_(n_),
      work_(n_) {
  long double sum = 0;
  for (Eigen::Index j = 0; j < n_; ++j) {
    const auto s = static_cast<std::size_t>(j);
    // As a run computes the site frequencies: the product rounded once.
    Ome_[s] = static_cast<double>(static_cast<long double>(system_.shifts[s]) * system_.Larmour);
    sum += Ome_[s];
    populations_(j) = system_.P[s];
  }
  if (n_ > 0) centre_ = static_cast<double>(sum / n_);
  // The forward rate a -> b is the pair's coefficient, the reverse one follows from
  // detailed balance, and the diagonal holds each site's outflow.
  std::size_t L = 0;
  for (Eigen::Index a = 0; a < n_; ++a) {
    for (Eigen::Index b = a + 1; b < n_; ++b, ++L) {
      const double forward = system_.coefficients[L];
      exchangePerRate_(b, a) = forward;
      exchangePerRate_(a, b) =
          static_cast<double>(static_cast<long double>(forward) * system_.P[static_cast<std::size_t>(a)] /
                              system_.P[static_cast<std::size_t>(b)]);
    }
  }
  for (Eigen::Index j = 0; j < n_; ++j) exchangePerRate_(j, j) = -exchangePerRate_.col(j).sum();
}

void FastLineshape::computePhased(const ModelParameters& p, std::span<const double> frequenciesHz,
                                  std::span<double> values, std::span<double> dispersion) {
  if (p.phase == 0) {
    compute(p, frequenciesHz, values);
    return;
  }
  compute(p, frequenciesHz, values, dispersion);
  const double c = std::cos(p.phase), s = std::sin(p.phase);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = c * values[i] + s * dispersion[i];
}

void FastLineshape::compute(const ModelParameters& p, std::span<const double> frequenciesHz,
                            std::span<double> absorption, std::span<double> dispersion) {
  if (absorption.size() != frequenciesHz.size() ||
      (!dispersion.empty() && dispersion.size() != frequenciesHz.size())) {
    throw InternalError("lineshape buffers of another size than the frequencies");
  }
  if (!p.siteShifts.empty() && p.siteShifts.size() != static_cast<std::size_t>(n_)) {
    throw InternalError("site shifts for " + std::to_string(p.siteShifts.size()) + " sites in a system of " +
                        std::to_string(n_));
  }
  lastUsedDirectSolve_ = false;
  lastCondition_ = 0;
  if (n_ == 0) {
    std::fill(absorption.begin(), absorption.end(), 0.0);
    std::fill(dispersion.begin(), dispersion.end(), 0.0);
    return;
  }
  buildMatrix(p);
  if (decompose()) {
    sumPoles(frequenciesHz, absorption, dispersion);
  } else {
    lastUsedDirectSolve_ = true;
    solveEachPoint(frequenciesHz, absorption, dispersion);
    checkFinite(absorption);
    checkFinite(dispersion);
  }
}

void FastLineshape::buildMatrix(const ModelParameters& p) {
  work_.M = (p.rate * exchangePerRate_).cast<std::complex<double>>();
  for (Eigen::Index j = 0; j < n_; ++j) {
    const auto s = static_cast<std::size_t>(j);
    const double T2 = system_.T2[s];
    if (T2 == 0) throw FloatError(FloatFault::DivisionByZero);
    // 1/T2' = 1/T2 + pi w: the extra width adds to every line's natural one.
    const double relaxation = 1 / T2 + std::numbers::pi * p.width;
    const double offset = (Ome_[s] - centre_) + p.shift + (p.siteShifts.empty() ? 0.0 : p.siteShifts[s]);
    work_.M(j, j) -= std::complex<double>(relaxation, kTwoPi * offset);
  }
  if (!work_.M.allFinite()) throwNotFinite(work_.M.hasNaN());
}

bool FastLineshape::decompose() {
  work_.eigen->compute(work_.M);
  if (work_.eigen->info() != Eigen::Success) {
    lastCondition_ = std::numeric_limits<double>::infinity();
    return false;
  }
  const Eigen::MatrixXcd& V = work_.eigen->eigenvectors();
  work_.lu.compute(V);
  work_.inverseVectors = work_.lu.inverse();
  const double condition =
      V.cwiseAbs().colwise().sum().maxCoeff() * work_.inverseVectors.cwiseAbs().colwise().sum().maxCoeff();
  // A singular V gives a condition that is infinite or not a number: both fail the test.
  lastCondition_ = std::isnan(condition) ? std::numeric_limits<double>::infinity() : condition;
  if (!(condition <= kDirectSolveCondition)) return false;

  work_.solution.noalias() = work_.inverseVectors * populations_;  // b = V^-1 P
  const Eigen::VectorXcd& lambda = work_.eigen->eigenvalues();
  for (Eigen::Index m = 0; m < n_; ++m) {
    const auto s = static_cast<std::size_t>(m);
    // -10000 a_m b_m: the spectrum's factor taken into the weights.
    const std::complex<double> weight = -10000.0 * V.col(m).sum() * work_.solution(m);
    work_.poleRe[s] = lambda(m).real();
    work_.poleIm[s] = lambda(m).imag();
    work_.weightRe[s] = weight.real();
    work_.weightIm[s] = weight.imag();
  }
  return true;
}

namespace {

// Sets re (and im when WithDispersion) at `count` angular frequencies omega to the sum
// over the poles of c_m / (lambda_m + i omega), c_m = cRe + i cIm: the first pole's term,
// then the others added pole by pole, so that the loop over the points vectorises while
// each point's terms are still added in the order of the poles.
template <bool WithDispersion>
void sumPoleTerms(std::span<const double> poleRe, std::span<const double> poleIm,
                  std::span<const double> weightRe, std::span<const double> weightIm, const double* omega,
                  std::size_t count, double* re, double* im) {
  for (std::size_t m = 0; m < poleRe.size(); ++m) {
    const double alpha = poleRe[m], beta = poleIm[m], cRe = weightRe[m], cIm = weightIm[m];
    // c / (alpha + i d) = c (alpha - i d) / (alpha^2 + d^2), d = beta + omega.
    if (m == 0) {
      for (std::size_t i = 0; i < count; ++i) {
        const double d = beta + omega[i];
        if constexpr (WithDispersion) {
          const double scale = 1 / (alpha * alpha + d * d);
          re[i] = (cRe * alpha + cIm * d) * scale;
          im[i] = (cIm * alpha - cRe * d) * scale;
        } else {
          re[i] = (cRe * alpha + cIm * d) / (alpha * alpha + d * d);
        }
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        const double d = beta + omega[i];
        if constexpr (WithDispersion) {
          const double scale = 1 / (alpha * alpha + d * d);
          re[i] += (cRe * alpha + cIm * d) * scale;
          im[i] += (cIm * alpha - cRe * d) * scale;
        } else {
          re[i] += (cRe * alpha + cIm * d) / (alpha * alpha + d * d);
        }
      }
    }
  }
}

// Returns whether every value is finite, in a loop the compiler vectorises.
bool allFinite(const double* values, std::size_t count) {
  bool finite = true;
  for (std::size_t i = 0; i < count; ++i)
    finite &= std::fabs(values[i]) <= std::numeric_limits<double>::max();
  return finite;
}

}  // namespace

void FastLineshape::sumPoles(std::span<const double> frequenciesHz, std::span<double> absorption,
                             std::span<double> dispersion) const {
  double omega[kBlock];
  for (std::size_t start = 0; start < frequenciesHz.size(); start += kBlock) {
    const std::size_t count = std::min(kBlock, frequenciesHz.size() - start);
    for (std::size_t i = 0; i < count; ++i) omega[i] = kTwoPi * (frequenciesHz[start + i] - centre_);
    double* const re = absorption.data() + start;
    if (dispersion.empty()) {
      sumPoleTerms<false>(work_.poleRe, work_.poleIm, work_.weightRe, work_.weightIm, omega, count, re,
                          nullptr);
    } else {
      double* const im = dispersion.data() + start;
      sumPoleTerms<true>(work_.poleRe, work_.poleIm, work_.weightRe, work_.weightIm, omega, count, re, im);
      if (!allFinite(im, count)) checkFinite({im, count});
    }
    if (!allFinite(re, count)) checkFinite({re, count});
  }
}

void FastLineshape::solveEachPoint(std::span<const double> frequenciesHz, std::span<double> absorption,
                                   std::span<double> dispersion) {
  // A(nu) relative to the centre differs from M only on its diagonal.
  Eigen::MatrixXcd& A = work_.pointMatrix;
  for (std::size_t i = 0; i < frequenciesHz.size(); ++i) {
    A = work_.M;
    A.diagonal().array() += std::complex<double>(0, kTwoPi * (frequenciesHz[i] - centre_));
    work_.lu.compute(A);
    work_.solution = work_.lu.solve(populations_);
    const std::complex<double> value = -10000.0 * work_.solution.sum();
    absorption[i] = value.real();
    if (!dispersion.empty()) dispersion[i] = value.imag();
  }
}

}  // namespace vorlamm
