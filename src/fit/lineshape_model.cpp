#include "fit/lineshape_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/errors.h"
#include "base/float_env.h"
#include "core/exchange_matrix.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "fit/least_squares.h"

namespace vorlamm {

namespace {

// The points the exact arithmetic computes between two looks at whether to stop: a few
// milliseconds' worth for the largest systems.
constexpr std::size_t kExactBlock = 256;

}  // namespace

LineshapeModel::LineshapeModel(SpinSystemFile system, std::vector<double> frequencies, Notifier& notifier,
                               Arithmetic arithmetic)
    : system_(std::move(system)),
      frequencies_(std::move(frequencies)),
      notifier_(notifier),
      fast_(system_),
      arithmetic_(arithmetic) {
  clearFloatErrors();
  Ome_ = siteFrequencies(system_);
}

double LineshapeModel::narrowestWidth() const { return vorlamm::narrowestWidth(system_); }

void LineshapeModel::compute(const ModelParameters& parameters, std::span<double> values) {
  if (arithmetic_ == Arithmetic::Exact) {
    computeExact(parameters, values);
    return;
  }
  if (!parameters.siteShifts.empty()) throw InternalError("the fit's model shifts no single site");
  ++evaluations_;
  if (parameters.phase != 0) dispersion_.resize(values.size());
  fast_.computePhased(parameters, frequencies_, values, dispersion_);
}

void LineshapeModel::computeExact(const ModelParameters& parameters, std::span<double> values,
                                  const FitProgress* progress) {
  if (!parameters.siteShifts.empty()) throw InternalError("the fit's model shifts no single site");
  if (fast_.coupled()) {
    // Coupled spins have only the double-precision model.
    throwIfCancelled(progress);
    ++evaluations_;
    if (parameters.phase != 0) dispersion_.resize(values.size());
    fast_.computePhased(parameters, frequencies_, values, dispersion_);
    return;
  }
  ++evaluations_;
  ++exactEvaluations_;
  // Whatever the caller computed before must not count as a failure here.
  clearFloatErrors();
  const std::size_t sites = Ome_.size();
  std::vector<double> Ome = Ome_;
  std::vector<double> T2 = system_.T2;
  for (std::size_t j = 0; j < sites; ++j) {
    if (parameters.shift != 0) Ome[j] = storeChecked(static_cast<long double>(Ome[j]) + parameters.shift);
    // 1/T2' = 1/T2 + pi w, written so that w = 0 gives T2 itself.
    if (parameters.width != 0) {
      T2[j] = storeChecked(T2[j] / (1 + std::numbers::pi_v<long double> * parameters.width * T2[j]));
    }
  }
  const std::vector<double> R =
      buildExchangeMatrix(system_.n, system_.P, T2, parameters.rate, system_.coefficients);
  SpectrumModel model(system_.n, Ome, system_.P, R);
  // The kernel works on N x N matrices; a run sets N, and so does every computation here,
  // giving the caller's value back however it ends.
  struct RestoreSiteCount {
    std::int32_t previous = N;
    ~RestoreSiteCount() { N = previous; }
  } restore;
  N = system_.n;
  // Every point is computed on its own, so blocks of them give the same values and notices.
  const std::span<const double> frequencies = frequencies_;
  const bool phased = parameters.phase != 0;
  if (phased) dispersion_.resize(values.size());
  for (std::size_t first = 0; first < frequencies.size(); first += kExactBlock) {
    throwIfCancelled(progress);
    const std::size_t count = std::min(kExactBlock, frequencies.size() - first);
    if (phased) {
      computeSpectrumAndDispersionAt(model, frequencies.subspan(first, count), values.subspan(first, count),
                                     std::span<double>(dispersion_).subspan(first, count), notifier_);
    } else {
      computeSpectrumAt(model, frequencies.subspan(first, count), values.subspan(first, count), notifier_);
    }
  }
  if (!phased) return;
  const long double c = std::cos(static_cast<long double>(parameters.phase));
  const long double s = std::sin(static_cast<long double>(parameters.phase));
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = storeChecked(c * values[i] + s * dispersion_[i]);
}

}  // namespace vorlamm
