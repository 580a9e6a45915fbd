#pragma once
// Runs a series fit, and its Monte Carlo when asked, on a thread of its own, so that the
// interface never waits for it: the spectra are read there, the fit reports its stages,
// iterations and replicates through queued calls, and it can be cancelled at any time.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/spin_system.h"
#include "core/thread_budget.h"
#include "fit/measured_range.h"
#include "fit/series_fit.h"
#include "fit/series_input.h"
#include "fit/series_monte_carlo.h"

namespace vorlamm {

// One series fit to run.
struct SeriesFitJob {
  SpinSystemFile system;
  std::vector<SeriesEntry> entries;  // each spectrum's path with its temperature
  bool measuredInPpm = false;        // two-column text gives ppm
  std::optional<PpmRange> window;    // the points fitted; all without one
  SeriesFreedoms free;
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
  std::vector<std::string> notices;  // the exact model's warnings, each kind once
};

class SeriesFitWorker : public QObject {
  Q_OBJECT

 public:
  explicit SeriesFitWorker(QObject* parent = nullptr);
  // Cancels a running fit and waits for its thread.
  ~SeriesFitWorker() override;
  SeriesFitWorker(const SeriesFitWorker&) = delete;
  SeriesFitWorker& operator=(const SeriesFitWorker&) = delete;

  // Starts a fit; returns false, starting nothing, while another one runs.
  bool start(SeriesFitJob job);
  // Asks the running fit to stop; it ends with cancelled(). Does nothing when none runs.
  void cancel();
  // Returns whether a fit runs (until its ending signal has been emitted).
  bool running() const { return running_; }

 signals:
  // The fit began a stage: "one-at-a-time fits", "global fit", "Monte Carlo".
  void stageStarted(const QString& stage);
  // A minimiser finished an iteration.
  void iterationDone(int iteration, double cost);
  // Monte-Carlo replicates done of their total.
  void replicatesDone(int done, int total);
  // The fit ran to its end.
  void finished(std::shared_ptr<const vorlamm::SeriesFitOutcome> outcome);
  // The fit could not be run; `message` names the file and the reason where there is one.
  void failed(const QString& message);
  // The fit stopped because it was cancelled.
  void cancelled();

 private:
  class Progress;
  void run(SeriesFitJob job);
  // Calls `call` on this object's thread; dropped when the object is gone by then.
  template <class Call>
  void post(Call call);
  void end();

  ThreadBudget budget_;
  std::unique_ptr<Progress> progress_;
  std::thread thread_;
  bool running_ = false;
};

}  // namespace vorlamm
