#include "fit/series_fit.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/errors.h"
#include "fit/series_cost.h"
#include "fit/series_covariance.h"
#include "fit/series_minimise.h"
#include "fit/series_noise.h"
#include "fit/series_results.h"
#include "fit/series_start.h"
#include "fit/series_warnings.h"

namespace vorlamm {

namespace {

double lowestTemperatureOf(const std::vector<SeriesSpectrum>& spectra) {
  double lowest = spectra.front().temperature;
  for (const SeriesSpectrum& s : spectra) lowest = std::min(lowest, s.temperature);
  return lowest;
}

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

// Minimises from `p` with the spectra weighed by result.noiseLevels, leaving the optimum
// there, and returns each spectrum at it. Sets result's convergence, message and
// iterations.
std::vector<SpectrumAtOptimum> minimiseFromStart(SeriesFitContext& context, const SpinSystemFile& system,
                                                 const std::vector<SeriesSpectrum>& spectra,
                                                 const SeriesOptions& options, SeriesParameters& p,
                                                 SeriesFitResult& result) {
  const SeriesLayout& layout = context.model().layout();
  std::vector<std::vector<double>> values;
  for (const SeriesSpectrum& s : spectra) values.push_back(s.values);
  int iterations = 0;
  if (layout.widthIndex() >= 0 || layout.phaseIndex() >= 0) {
    // The shared parameters and the offsets first, the line shapes held: a free width or
    // phase could otherwise take up, far from the optimum, what belongs to the drift or
    // the rates, and pin itself against the narrowest width.
    iterations += minimiseSeries(context, system, spectra, values, result.noiseLevels, p, options.maxIterations,
                                 ShapeFreedom::Held)
                      .iterations;
  }
  const Minimisation run =
      minimiseSeries(context, system, spectra, values, result.noiseLevels, p, options.maxIterations);
  result.converged = run.converged;
  result.solverMessage = run.message;
  result.iterations = iterations + run.iterations;
  std::vector<SpectrumAtOptimum> at;
  for (std::size_t i = 0; i < spectra.size(); ++i) at.push_back(evaluateAt(context, spectra[i], p, i));
  return at;
}

// Sets result's points, parameters, chi-square per point of each spectrum and of the
// whole fit against the noise levels, chi-square per degree of freedom
// sum(RSS_i / level_i^2) / (points - parameters) (0 without degrees of freedom left) and
// the factor the covariance is scaled by.
void countResiduals(const SeriesLayout& layout, const std::vector<SeriesSpectrum>& spectra,
                    const std::vector<SpectrumAtOptimum>& at, SeriesFitResult& result) {
  long double chiSquare = 0;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    const long double level = result.noiseLevels[i];
    const long double own = at[i].sumOfSquares / (level * level);
    result.spectrumChiSquarePerPoint.push_back(
        static_cast<double>(own / static_cast<long double>(spectra[i].values.size())));
    chiSquare += own;
    result.points += spectra[i].values.size();
  }
  result.parameters = 2 + static_cast<std::size_t>(layout.sharedSize()) +
                      spectra.size() * static_cast<std::size_t>(parametersPerSpectrum(layout.free()));
  result.chiSquarePerPoint = static_cast<double>(chiSquare / static_cast<long double>(result.points));
  result.residualVariance =
      result.points > result.parameters
          ? static_cast<double>(chiSquare / static_cast<long double>(result.points - result.parameters))
          : 0;
  // A misfit widens the errors; a fit better than the noise never narrows them.
  result.errorsScaled = result.residualVariance > 1;
  result.errorScale = std::max(result.residualVariance, 1.0);
}

}  // namespace

int parametersPerSpectrum(const SeriesFreedoms& free) { return SeriesLayout(free, 0).extrasSize() + 2; }

SeriesFitResult fitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                          const SeriesOptions& options, Notifier& notifier) {
  if (spectra.size() < 2) throw InternalError("fitSeries needs two spectra");
  SeriesFitResult result;
  result.meanTemperature = meanTemperatureOf(spectra);
  result.shiftsAtGiven = options.shiftsAt.has_value();
  result.shiftsAt = options.shiftsAt ? *options.shiftsAt : lowestTemperatureOf(spectra);
  const SeriesSpectrumModel model(system, ActivationModel(result.meanTemperature),
                                  SeriesLayout(options.free, system.n), result.shiftsAt);

  startStage(options, "one-at-a-time fits");
  const std::vector<RateFitResult> singles = fitOneAtATime(system, spectra, options, notifier);
  std::tie(result.twoStep, result.twoStepPoints) = eyringThroughSingleRates(spectra, singles);
  SeriesParameters p = startingPoint(model, result.twoStep, singles);

  startStage(options, "global fit");
  ThreadLease lease;
  SeriesFitContext context(system, model, workersFor(options, lease), options.progress);
  // Each spectrum weighs by the noise its points show without a model, fixed before the
  // fit: a spectrum the model cannot describe then shows as a chi-square above 1 instead
  // of being weighed down.
  for (const SeriesSpectrum& s : spectra) result.noiseLevels.push_back(noiseWithoutModel(s.values));
  std::vector<SpectrumAtOptimum> at = minimiseFromStart(context, system, spectra, options, p, result);
  result.optimum = p;
  countResiduals(model.layout(), spectra, at, result);
  const std::optional<FullCovariance> covariance =
      result.points > result.parameters ? fullCovariance(context, system, spectra, result.noiseLevels, p, at)
                                        : std::nullopt;
  reportSharedQuantities(model, covariance, result);
  reportSpectra(model, spectra, singles, covariance, at, result);
  result.warnings = seriesFitWarnings(system, spectra, result);
  return result;
}

SeriesRefit refitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                        const std::vector<std::vector<double>>& values, const SeriesFitResult& fit,
                        const SeriesOptions& options) {
  const SeriesSpectrumModel model(system, ActivationModel(fit.meanTemperature), SeriesLayout(options.free, system.n),
                                  fit.shiftsAt);
  SeriesFitContext context(system, model, 1, options.progress);
  SeriesRefit refit{fit.optimum, false};
  refit.converged =
      minimiseSeries(context, system, spectra, values, fit.noiseLevels, refit.parameters, options.maxIterations)
          .converged;
  return refit;
}

}  // namespace vorlamm
