#include "fit/series_fit.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <tuple>

#include "base/errors.h"
#include "files/number_text.h"
#include "fit/activation.h"
#include "fit/worker_threads.h"
#include "fit/series_cost.h"
#include "fit/series_covariance.h"
#include "fit/series_minimise.h"
#include "fit/series_noise.h"
#include "fit/series_results.h"
#include "fit/series_shift_start.h"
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

// Where one start of the global fit ended.
struct StartOutcome {
  SeriesParameters optimum;
  std::vector<SpectrumAtOptimum> at;
  SeriesFitResult run;  // convergence, message and iterations
  double chiSquare = 0;
  std::exception_ptr error;
};

// The ΔH‡ by which the other starts of the global fit lie above and below the two-step
// route's, at the same ΔG‡ at the mean temperature, kJ/mol: far enough to leave the basin
// of a wrong minimum the two-step route may lead into (tens of kJ/mol in the cases met),
// near enough to stay within the rates the spectra can show.
constexpr double kStartSpread = 25;
// The lowest ΔH‡ a start takes, kJ/mol.
constexpr double kLowestStartEnthalpy = 5;

// The factor by which the rate at the mean temperature of two more starts lies below and
// above the two-step route's: a decade, enough to start a spectrum on the other side of
// coalescence, where another rate can give nearly the same lineshape.
constexpr double kStartRateFactor = 10;

// Returns the starts of the global fit: `first`, the same ΔG‡ at the mean temperature
// with ΔH‡ kStartSpread lower and higher, and the same ΔH‡ with the rate at the mean
// temperature kStartRateFactor times lower and higher; the drift block and each
// spectrum's extras as `first` has them.
std::vector<SeriesParameters> startsOf(const SeriesSpectrumModel& model, const SeriesParameters& first) {
  const ActivationModel& activation = model.activation();
  const double Tm = activation.meanTemperature();
  const double dG = activation.freeEnergy(first.activation, Tm).value;
  const double dH = activation.enthalpy(first.activation).value;
  const double R = static_cast<double>(kGasConstant);
  // Returns `first` with ΔH‡ and ΔG‡ at the mean temperature as given, kJ/mol.
  const auto start = [&](double enthalpy, double freeEnergy) {
    const double entropy = (enthalpy - freeEnergy) * 1000 / Tm;  // J/(mol K)
    SeriesParameters p = first;
    p.activation = activation.fromEyringLine(-enthalpy * 1000 / R,
                                             static_cast<double>(std::log(kBoltzmann / kPlanck)) + entropy / R);
    return p;
  };
  const double decade = R * Tm * std::log(kStartRateFactor) / 1000;  // kJ/mol
  return {first, start(std::max(dH - kStartSpread, kLowestStartEnthalpy), dG),
          start(std::max(dH + kStartSpread, kLowestStartEnthalpy), dG), start(dH, dG + decade),
          start(dH, dG - decade)};
}

// Fits from every start, the starts spread over `workers` threads (each fit on one), and
// returns their outcomes in the order of the starts.
std::vector<StartOutcome> fitFromStarts(const SpinSystemFile& system, const SeriesSpectrumModel& model,
                                        const std::vector<SeriesSpectrum>& spectra, const SeriesOptions& options,
                                        const std::vector<double>& noiseLevels,
                                        const std::vector<SeriesParameters>& starts, int workers) {
  std::vector<StartOutcome> outcomes(starts.size());
  runOnWorkers(starts.size(), workers, [&](std::size_t s, int) {
    StartOutcome& o = outcomes[s];
    try {
      throwIfCancelled(options.progress);
      SeriesFitContext context(system, model, 1, options.progress);
      o.optimum = starts[s];
      o.run.noiseLevels = noiseLevels;
      o.at = minimiseFromStart(context, system, spectra, options, o.optimum, o.run);
      for (std::size_t i = 0; i < spectra.size(); ++i)
        o.chiSquare += o.at[i].sumOfSquares / (noiseLevels[i] * noiseLevels[i]);
    } catch (...) {
      o.error = std::current_exception();
    }
  });
  return outcomes;
}

// Returns a warning when another start ended on a minimum of nearly the same chi-square
// (within 1, what the noise cannot tell apart) with a ΔH‡ more than three standard errors
// (or, without one, 1 kJ/mol) from the result's.
std::optional<FitWarning> similarMinima(const std::vector<StartOutcome>& outcomes, std::size_t chosen,
                                        const SeriesSpectrumModel& model, const SeriesFitResult& result) {
  const double apart = result.dH.error ? 3 * *result.dH.error : 1.0;
  for (std::size_t s = 0; s < outcomes.size(); ++s) {
    if (s == chosen || outcomes[s].error) continue;
    const double dH = model.activation().enthalpy(outcomes[s].optimum.activation).value;
    if (outcomes[s].chiSquare - outcomes[chosen].chiSquare < 1 && std::fabs(dH - result.dH.value) > apart) {
      return FitWarning{"similar-minima", std::nullopt,
                        "another start of the global fit ended on a minimum of nearly the same χ² with ΔH‡ " +
                            significantText(dH, 4) + " kJ/mol against " + significantText(result.dH.value, 4) +
                            ": the data do not choose between them; add spectra or fix fewer parameters"};
    }
  }
  return std::nullopt;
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

  startStage(options, "global fit");
  ThreadLease lease;
  const int workers = workersFor(options, lease);
  // Each spectrum weighs by the noise its points show without a model, fixed before the
  // fit: a spectrum the model cannot describe then shows as a chi-square above 1 instead
  // of being weighed down.
  for (const SeriesSpectrum& s : spectra) result.noiseLevels.push_back(noiseWithoutModel(s.values));
  // The lowest chi-square of the starts wins, the earlier start on a tie: the same answer
  // on any number of threads.
  const SeriesParameters fromFile = startingPoint(model, result.twoStep, singles);
  std::vector<SeriesParameters> starts = startsOf(model, fromFile);
  if (options.free.drift && options.shiftsFromData) {
    // The sites where the slow-exchange spectra show them; the file's shifts stay as the
    // last start, for a series whose lines the reading cannot tell apart.
    SeriesParameters fromData = fromFile;
    startShiftsFromData(model, system, spectra, singles, result.noiseLevels, workers, options.progress, fromData);
    starts = startsOf(model, fromData);
    starts.push_back(fromFile);
  }
  std::vector<StartOutcome> outcomes =
      fitFromStarts(system, model, spectra, options, result.noiseLevels, starts, workers);
  std::size_t chosen = 0;
  for (std::size_t s = 0; s < outcomes.size(); ++s) {
    if (outcomes[s].error) std::rethrow_exception(outcomes[s].error);
    if (outcomes[s].chiSquare < outcomes[chosen].chiSquare) chosen = s;
  }
  StartOutcome& best = outcomes[chosen];
  result.converged = best.run.converged;
  result.solverMessage = best.run.solverMessage;
  result.iterations = best.run.iterations;
  result.optimum = best.optimum;
  std::vector<SpectrumAtOptimum>& at = best.at;
  const SeriesParameters& p = result.optimum;
  SeriesFitContext context(system, model, workers, options.progress);
  countResiduals(model.layout(), spectra, at, result);
  const std::optional<FullCovariance> covariance =
      result.points > result.parameters ? fullCovariance(context, system, spectra, result.noiseLevels, p, at)
                                        : std::nullopt;
  reportSharedQuantities(model, covariance, result);
  reportSpectra(model, spectra, singles, covariance, at, result);
  result.warnings = seriesFitWarnings(system, spectra, result);
  if (const std::optional<FitWarning> w = similarMinima(outcomes, chosen, model, result)) result.warnings.push_back(*w);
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
