/*
 * Builds the start of a series fit from fits of the single spectra. The spectrum's index ties the
 * steps together: the Eyring step reads the temperature of spectrum i beside the rate of fit i,
 * and the start copies the offset of fit i into row i of the extras. The line's slope and
 * intercept become the activation parameters through the model's own conversion. The lists must
 * therefore keep one order from the first step to the last.
 */
#include "fit/series_start.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/errors.h"
#include "fit/lineshape_model.h"
#include "fit/worker_threads.h"

namespace vorlamm {

namespace {

// Keeps a fit's notices for the calling thread to pass on in spectrum order.
class Collector final : public Notifier {
 public:
  explicit Collector(std::vector<std::string>& notices) : notices_(notices) {}
  void notice(const std::string& text) override { notices_.push_back(text); }

 private:
  std::vector<std::string>& notices_;
};

}  // namespace

std::vector<RateFitResult> fitOneAtATime(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                                         const SeriesOptions& options, Notifier& notifier) {
  struct Outcome {
    RateFitResult fit;
    std::vector<std::string> notices;
    std::exception_ptr error;
  };
  RateFitOptions rateOptions;
  rateOptions.freeShift = options.free.shift;
  rateOptions.freeWidth = options.free.width;
  rateOptions.maxIterations = options.maxIterations;
  rateOptions.progress = options.progress;

  // The fits run one after the other on the calling thread. Run side by side, they crashed
  // now and then inside Ceres' dense-SVD covariance (seen in the workbench's cancel test);
  // until that is understood they stay on one thread, which is what every result was
  // checked with.
  std::vector<Outcome> outcomes(spectra.size());
  runOnWorkers(spectra.size(), 1, [&](std::size_t i, int) {
    Outcome& o = outcomes[i];
    try {
      Collector collector(o.notices);
      LineshapeModel model(system, spectra[i].frequencies, collector);
      o.fit = fitRate(model, spectra[i].values, rateOptions);
    } catch (...) {
      // Held back instead of thrown, so the other spectra are still fitted and the error reported
      // is the first in spectrum order.
      o.error = std::current_exception();
    }
  });

  std::vector<RateFitResult> fits;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    // Passed on before the error check, so a spectrum whose fit failed still shows the notices it
    // gave.
    for (const std::string& text : outcomes[i].notices) notifier.notice(spectra[i].file + ": " + text);
    if (outcomes[i].error) {
      try {
        std::rethrow_exception(outcomes[i].error);
      } catch (const FitCancelled&) {
        // Caught ahead of Error, so a cancelled fit is not reported as bad input.
        throw;
      } catch (const Error& error) {
        throw FitInputError(spectra[i].file + ": " + error.what());
      }
    }
    fits.push_back(std::move(outcomes[i].fit));
  }
  return fits;
}

std::pair<EyringResult, std::size_t> eyringThroughSingleRates(const std::vector<SeriesSpectrum>& spectra,
                                                              const std::vector<RateFitResult>& fits) {
  std::vector<EyringPoint> kept;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    if (!fits[i].rateAtLimit) kept.push_back({spectra[i].temperature, fits[i].rate.value, fits[i].rate.error});
  }
  const auto differentTemperatures = [](const std::vector<EyringPoint>& points) {
    // Comparing with the first point is enough to find two temperatures. For no points the test is
    // not run, so front() is not reached.
    return std::any_of(points.begin(), points.end(), [&](const EyringPoint& p) { return p.T != points.front().T; });
  };
  // With rates at 280, 280 and 300 K of which the last ended on a limit, one temperature remains
  // and no line can be drawn; then all three come back, without errors and so unweighted.
  if (kept.size() < 2 || !differentTemperatures(kept)) {
    kept.clear();
    for (std::size_t i = 0; i < fits.size(); ++i) kept.push_back({spectra[i].temperature, fits[i].rate.value, std::nullopt});
  }
  const bool allErrors =
      std::all_of(kept.begin(), kept.end(), [](const EyringPoint& p) { return p.kError.has_value(); });
  // One rate without an error clears the errors of the rest, so the line is never fitted to a
  // mixture.
  if (!allErrors) {
    for (EyringPoint& p : kept) p.kError.reset();
  }
  return {fitEyring(kept), kept.size()};
}

double meanTemperatureOf(const std::vector<SeriesSpectrum>& spectra) {
  long double sum = 0;
  for (const SeriesSpectrum& s : spectra) sum += s.temperature;
  return static_cast<double>(sum / static_cast<long double>(spectra.size()));
}

SeriesParameters startingPoint(const SeriesSpectrumModel& model, const EyringResult& line,
                               const std::vector<RateFitResult>& singles) {
  const SeriesLayout& layout = model.layout();
  SeriesParameters p;
  p.activation = model.activation().fromEyringLine(line.slope, line.intercept);
  p.drift.assign(static_cast<std::size_t>(layout.sharedSize()), 0.0);
  p.extras.assign(singles.size(), std::vector<double>(static_cast<std::size_t>(layout.extrasSize()), 0.0));
  for (std::size_t i = 0; i < singles.size(); ++i) {
    // A negative index means that the layout has no offset; the row then keeps its zeros.
    if (layout.shiftIndex() >= 0 && singles[i].shift) p.extras[i][layout.shiftIndex()] = singles[i].shift->value;
  }
  return p;
}

}  // namespace vorlamm
