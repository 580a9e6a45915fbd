#include "fit/series_covariance.h"

#include <ceres/ceres.h>

#include <cmath>
#include <utility>

#include "fit/least_squares.h"

namespace vorlamm {

namespace {

// The parameter blocks of the full problem in one buffer, in a fixed order: theta, the
// drift, then each spectrum's extras and linear block. Ceres orders the covariance's
// columns by the blocks' addresses; laid out this way, that order and with it every
// rounding of the factorisation is the same from run to run, whatever the heap did.
class FullBlocks {
 public:
  FullBlocks(const SeriesParameters& p, const SeriesLayout& layout, std::size_t spectra)
      : driftSize_(static_cast<std::size_t>(layout.sharedSize())),
        extrasSize_(static_cast<std::size_t>(layout.extrasSize())) {
    values_.reserve(2 + driftSize_ + spectra * (extrasSize_ + 2));
    values_.insert(values_.end(), p.activation.begin(), p.activation.end());
    values_.insert(values_.end(), p.drift.begin(), p.drift.end());
    for (std::size_t i = 0; i < spectra; ++i) {
      values_.insert(values_.end(), p.extras[i].begin(), p.extras[i].end());
      values_.insert(values_.end(), {1.0, 0.0});
    }
  }

  double* activation() { return values_.data(); }
  double* drift() { return values_.data() + 2; }
  double* extras(std::size_t spectrum) { return drift() + driftSize_ + spectrum * (extrasSize_ + 2); }
  double* linear(std::size_t spectrum) { return extras(spectrum) + extrasSize_; }

  // The blocks of one spectrum's cost function, in the order it takes them.
  std::vector<double*> of(std::size_t spectrum) {
    std::vector<double*> blocks{activation()};
    if (driftSize_ > 0) blocks.push_back(drift());
    if (extrasSize_ > 0) blocks.push_back(extras(spectrum));
    blocks.push_back(linear(spectrum));
    return blocks;
  }

 private:
  std::size_t driftSize_, extrasSize_;
  std::vector<double> values_;
};

}  // namespace

std::optional<FullCovariance> fullCovariance(SeriesFitContext& context, const SpinSystemFile& system,
                                             const std::vector<SeriesSpectrum>& spectra,
                                             const std::vector<double>& noiseLevels, const SeriesParameters& p,
                                             const std::vector<SpectrumAtOptimum>& at) {
  const SeriesLayout& layout = context.model().layout();
  const double reach = driftReach(system, spectra, context.model().shiftsAt());
  FullBlocks blocks(p, layout, spectra.size());
  ceres::Problem::Options problemOptions;
  ceres::Problem problem(problemOptions);
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    const FullLinear full{at[i].linear.scale, at[i].linear.baseline, spreadOf(spectra[i].values)};
    auto* cost = new SpectrumCost(context, spectra[i], spectra[i].values, {noiseLevels[i], full, reach, std::fabs(system.Larmour), {}});
    problem.AddResidualBlock(cost, nullptr, blocks.of(i));
  }

  std::vector<std::pair<const double*, const double*>> wanted;
  wanted.emplace_back(blocks.activation(), blocks.activation());
  if (layout.driftSize() > 0) wanted.emplace_back(blocks.drift(), blocks.drift());
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    if (layout.extrasSize() > 0) wanted.emplace_back(blocks.extras(i), blocks.extras(i));
    wanted.emplace_back(blocks.linear(i), blocks.linear(i));
  }

  ceres::Covariance::Options options;
  // The Jacobian is sparse (each spectrum's own blocks touch its rows only); a sparse QR
  // factorisation handles hundreds of thousands of rows at once.
  options.algorithm_type = ceres::SPARSE_QR;
  options.num_threads = 1;
  ceres::Covariance covariance(options);
  const bool computed = computeCovariance(covariance, wanted, problem);
  context.raiseFault();
  throwIfCancelled(context.progress());
  if (!computed) return std::nullopt;

  FullCovariance result;
  bool ok = covariance.GetCovarianceBlock(blocks.activation(), blocks.activation(), result.theta.data());
  if (layout.driftSize() > 0) {
    result.drift.resize(static_cast<std::size_t>(layout.sharedSize() * layout.sharedSize()));
    ok = ok && covariance.GetCovarianceBlock(blocks.drift(), blocks.drift(), result.drift.data());
  }
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    if (layout.extrasSize() > 0) {
      result.extras.emplace_back(static_cast<std::size_t>(layout.extrasSize() * layout.extrasSize()));
      ok = ok && covariance.GetCovarianceBlock(blocks.extras(i), blocks.extras(i), result.extras.back().data());
    }
    result.linear.emplace_back();
    ok = ok && covariance.GetCovarianceBlock(blocks.linear(i), blocks.linear(i), result.linear.back().data());
  }
  if (!ok) return std::nullopt;
  return result;
}

}  // namespace vorlamm
