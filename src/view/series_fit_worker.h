#pragma once
// Runs a series fit, and its Monte Carlo when asked, off the interface thread
// (background_job.h), so that the interface never waits for it: the spectra are read
// there, the fit reports its stages, iterations and replicates through queued calls, and
// it can be cancelled at any time.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/spin_system.h"
#include "core/thread_budget.h"
#include "fit/measured_range.h"
#include "fit/series_fit.h"
#include "fit/fit_warning.h"
#include "fit/series_input.h"
#include "fit/series_monte_carlo.h"
#include "view/background_job.h"

namespace vorlamm {

// One series fit to run.
struct SeriesFitJob {
  SpinSystemFile system;
  std::vector<SeriesEntry> entries;  // each spectrum's path with its temperature
  bool measuredInPpm = false;        // two-column text gives ppm
  std::optional<PpmRange> window;    // the points fitted; all without one
  SeriesFreedoms free;
  std::optional<double> shiftsAt;  // K, where the spin system's shifts hold; none: the lowest T
  int maxIterations = 100;
  int monteCarlo = 0;  // synthetic series for Monte-Carlo errors; 0: none
  std::uint64_t seed = 1;
};

// What a fit that ran to its end gives.
struct SeriesFitOutcome {
  SeriesFitJob job;
  std::vector<SeriesSpectrum> spectra;  // as fitted, in the job's order
  SeriesFitResult fit;
  std::optional<MonteCarloResult> monteCarlo;
  bool monteCarloCancelled = false;  // the Monte Carlo was cancelled after the fit had ended
  std::vector<std::string> notices;  // the exact model's warnings, each kind once
  std::vector<FitWarning> warnings;  // the fit's and its Monte Carlo's, as the reports give them
};

class SeriesFitWorker : public QObject {
  Q_OBJECT

 public:
  // Cancels a running fit and waits for it when destroyed.
  explicit SeriesFitWorker(QObject* parent = nullptr);

  // Starts a fit; returns false, starting nothing, while another one runs.
  bool start(SeriesFitJob job);
  // Asks the running fit to stop; it ends with cancelled(). Does nothing when none runs.
  void cancel();
  // Returns whether a fit runs (until its ending signal has been emitted).
  bool running() const { return job_.running(); }

 signals:
  // The fit began a stage: "one-at-a-time fits", "global fit", "Monte Carlo".
  void stageStarted(const QString& stage);
  // A minimiser finished an iteration.
  void iterationDone(int iteration, double cost);
  // Monte-Carlo replicates done of their total.
  void replicatesDone(int done, int total);
  // The fit ran to its end, or was cancelled in its Monte Carlo, after the global fit.
  void finished(std::shared_ptr<const vorlamm::SeriesFitOutcome> outcome);
  // The fit could not be run; `message` names the file and the reason where there is one,
  // and ends with a full stop.
  void failed(const QString& message);
  // The fit stopped because it was cancelled.
  void cancelled();

 private:
  class Progress;
  // How a fit ended: with an outcome, a failure's message, or neither when cancelled.
  struct Ending {
    std::shared_ptr<const SeriesFitOutcome> outcome;
    QString failure;
  };
  Ending run(SeriesFitJob job, Progress& progress);
  void end(const Ending& ending);

  ThreadBudget budget_;
  // Last, so that it goes first: a running fit is cancelled and waited for.
  BackgroundJob<Ending> job_;
};

}  // namespace vorlamm
