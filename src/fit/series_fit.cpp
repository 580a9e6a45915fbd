#include "fit/series_fit.h"

#include <cmath>
#include <tuple>

#include "base/errors.h"
#include "fit/series_cost.h"
#include "fit/series_covariance.h"
#include "fit/series_minimise.h"
#include "fit/series_noise.h"
#include "fit/series_results.h"
#include "fit/series_start.h"

namespace vorlamm {

namespace {

// A spectrum's noise level that the global fit's residuals move by more than this fraction
// sets the weights anew, up to the given number of minimisations in all.
constexpr double kReweightingThreshold = 0.1;
constexpr int kWeightingPasses = 4;

void startStage(const SeriesOptions& options, const char* stage) {
  if (options.progress != nullptr) options.progress->stageStarted(stage);
}

// Returns the number of threads the global fit computes on, the calling one included,
// borrowing the rest from the budget into `lease`.
int workersFor(const SeriesOptions& options, ThreadLease& lease) {
  if (options.budget == nullptr) return 1;
  lease = options.budget->borrow(options.budget->size() - 1);
  return 1 + lease.count();
}

// Minimises from `p`, leaving the optimum there, and returns each spectrum at it. Each
// spectrum weighs by its own noise level: first the level its points show without a
// model, then, while the global fit leaves a spectrum a level that differs by more than
// a tenth, the levels of the global fit's residuals. Sets result's noise levels (those
// the last minimisation used), convergence, message and iterations.
std::vector<SpectrumAtOptimum> minimiseWeighted(SeriesFitContext& context, const SpinSystemFile& system,
                                                const std::vector<SeriesSpectrum>& spectra,
                                                const SeriesOptions& options, SeriesParameters& p,
                                                SeriesFitResult& result) {
  const SeriesLayout& layout = context.model().layout();
  const auto own = static_cast<std::size_t>(parametersPerSpectrum(options.free));
  std::vector<std::vector<double>> values;
  for (const SeriesSpectrum& s : spectra) {
    result.noiseLevels.push_back(noiseWithoutModel(s.values));
    values.push_back(s.values);
  }
  int iterations = 0;
  if (layout.widthIndex() >= 0 || layout.phaseIndex() >= 0) {
    // The shared parameters and the offsets first, the line shapes held: a free width or
    // phase could otherwise take up, far from the optimum, what belongs to the drift or
    // the rates, and pin itself against the narrowest width.
    iterations += minimiseSeries(context, system, spectra, values, result.noiseLevels, p, options.maxIterations,
                                 ShapeFreedom::Held)
                      .iterations;
  }
  std::vector<SpectrumAtOptimum> at;
  for (int pass = 0; pass < kWeightingPasses; ++pass) {
    const Minimisation run =
        minimiseSeries(context, system, spectra, values, result.noiseLevels, p, options.maxIterations);
    iterations += run.iterations;
    result.converged = run.converged;
    result.solverMessage = run.message;
    at.clear();
    for (std::size_t i = 0; i < spectra.size(); ++i) at.push_back(evaluateAt(context, spectra[i], p, i));
    bool moved = false;
    std::vector<double> levels;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
      levels.push_back(residualLevel(at[i].sumOfSquares, own, spectra[i].values));
      moved = moved || std::fabs(levels[i] / result.noiseLevels[i] - 1) > kReweightingThreshold;
    }
    // The weights stay those the last minimisation used.
    if (!moved || pass + 1 == kWeightingPasses) break;
    result.noiseLevels = levels;
  }
  result.iterations = iterations;
  return at;
}

// Sets result's points, parameters and weighted residual variance
// sum(RSS_i / level_i^2) / (points - parameters); the variance is 0 without degrees of
// freedom left.
void countResiduals(const SeriesLayout& layout, const std::vector<SeriesSpectrum>& spectra,
                    const std::vector<SpectrumAtOptimum>& at, SeriesFitResult& result) {
  long double weightedSquares = 0;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    weightedSquares +=
        at[i].sumOfSquares / (static_cast<long double>(result.noiseLevels[i]) * result.noiseLevels[i]);
    result.points += spectra[i].values.size();
  }
  result.parameters = 2 + static_cast<std::size_t>(layout.driftSize()) +
                      spectra.size() * static_cast<std::size_t>(parametersPerSpectrum(layout.free()));
  result.residualVariance =
      result.points > result.parameters
          ? static_cast<double>(weightedSquares / static_cast<long double>(result.points - result.parameters))
          : 0;
}

}  // namespace

int parametersPerSpectrum(const SeriesFreedoms& free) { return SeriesLayout(free, 0).extrasSize() + 2; }

SeriesFitResult fitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                          const SeriesOptions& options, Notifier& notifier) {
  if (spectra.size() < 2) throw InternalError("fitSeries needs two spectra");
  SeriesFitResult result;
  result.meanTemperature = meanTemperatureOf(spectra);
  const SeriesSpectrumModel model(system, ActivationModel(result.meanTemperature),
                                  SeriesLayout(options.free, system.n));

  startStage(options, "one-at-a-time fits");
  const std::vector<RateFitResult> singles = fitOneAtATime(system, spectra, options, notifier);
  std::tie(result.twoStep, result.twoStepPoints) = eyringThroughSingleRates(spectra, singles);
  SeriesParameters p = startingPoint(model, result.twoStep, singles);

  startStage(options, "global fit");
  ThreadLease lease;
  SeriesFitContext context(system, model, workersFor(options, lease), options.progress);
  std::vector<SpectrumAtOptimum> at = minimiseWeighted(context, system, spectra, options, p, result);
  result.optimum = p;
  countResiduals(model.layout(), spectra, at, result);
  const std::optional<FullCovariance> covariance =
      result.points > result.parameters ? fullCovariance(context, system, spectra, result.noiseLevels, p, at)
                                        : std::nullopt;
  reportSharedQuantities(model, covariance, result);
  reportSpectra(model, spectra, singles, covariance, at, result);
  return result;
}

SeriesRefit refitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                        const std::vector<std::vector<double>>& values, const SeriesFitResult& fit,
                        const SeriesOptions& options) {
  const SeriesSpectrumModel model(system, ActivationModel(fit.meanTemperature), SeriesLayout(options.free, system.n));
  SeriesFitContext context(system, model, 1, options.progress);
  SeriesRefit refit{fit.optimum, false};
  refit.converged =
      minimiseSeries(context, system, spectra, values, fit.noiseLevels, refit.parameters, options.maxIterations)
          .converged;
  return refit;
}

}  // namespace vorlamm
