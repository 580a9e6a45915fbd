/*
 * Runs a series fit as a background job and turns its course into signals. start() gives the job
 * two closures, one that does the work in run() and one that cancels through the progress object
 * they share. Reports of stages, iterations and replicates go back as posted calls, and the ending
 * that run() returns is turned by end() into one of finished, failed or cancelled.
 */
#include "view/series_fit_worker.h"

#include <atomic>
#include <exception>
#include <map>

#include "base/errors.h"
#include "core/notifier.h"
#include "fit/fit_progress.h"
#include "fit/series_input.h"
#include "fit/series_warnings.h"
#include "view/error_text.h"

namespace vorlamm {

namespace {

const std::string kMonteCarloStage = "Monte Carlo";

// Keeps each kind of notice once, in the order first seen, with how often it came.
class CollectingNotifier final : public Notifier {
 public:
  // A text not seen before starts at a count of 0, so the test holds the first time and the text
  // is queued once. Three equal notices give one line ending in "(3 times)".
  void notice(const std::string& text) override {
    if (counts_[text]++ == 0) order_.push_back(text);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> lines;
    for (const std::string& text : order_) {
      const long count = counts_.at(text);
      lines.push_back(count > 1 ? text + " (" + std::to_string(count) + " times)" : text);
    }
    return lines;
  }

 private:
  std::map<std::string, long> counts_;
  std::vector<std::string> order_;
};

}  // namespace

// Hands the fit's reports to the interface thread. In the Monte Carlo the replicates tell
// how far it got; the iterations of their refits, on several threads at once, are not passed on.
class SeriesFitWorker::Progress final : public FitProgress {
 public:
  explicit Progress(SeriesFitWorker* worker) : worker_(worker) {}
  void iterationDone(int iteration, double cost) override {
    if (quiet_.load(std::memory_order_relaxed)) return;
    worker_->job_.post([worker = worker_, iteration, cost] { emit worker->iterationDone(iteration, cost); });
  }
  void stageStarted(const std::string& stage) override {
    // Set when a stage begins and read by the threads that refit, hence atomic. Relaxed order is
    // enough, as the flag guards no other data. Any later stage of another name would let
    // iterations through again.
    quiet_.store(stage == kMonteCarloStage, std::memory_order_relaxed);
    worker_->job_.post(
        [worker = worker_, text = QString::fromStdString(stage)] { emit worker->stageStarted(text); });
  }
  void replicatesDone(int done, int total) {
    worker_->job_.post([worker = worker_, done, total] { emit worker->replicatesDone(done, total); });
  }

 private:
  SeriesFitWorker* worker_;
  std::atomic<bool> quiet_{false};
};

SeriesFitWorker::SeriesFitWorker(QObject* parent)
    : QObject(parent), job_([this](const Ending& ending) { end(ending); }) {}

bool SeriesFitWorker::start(SeriesFitJob job) {
  // Both closures hold the object, so a cancel finds it alive as long as the job keeps the
  // cancelling closure.
  auto progress = std::make_shared<Progress>(this);
  return job_.start(
      [this, job = std::move(job), progress]() mutable { return run(std::move(job), *progress); },
      [progress] { progress->cancel(); });
}

void SeriesFitWorker::cancel() { job_.cancel(); }

SeriesFitWorker::Ending SeriesFitWorker::run(SeriesFitJob job, Progress& progress) {
  try {
    auto outcome = std::make_shared<SeriesFitOutcome>();
    outcome->spectra = loadSeriesSpectra(job.system, job.entries, job.measuredInPpm, job.window, job.free);
    // The loading is not given the progress object, so a cancel asked for meanwhile takes effect
    // here, before the fit begins.
    throwIfCancelled(&progress);
    SeriesOptions options;
    options.free = job.free;
    options.shiftsAt = job.shiftsAt;
    options.maxIterations = job.maxIterations;
    options.budget = &budget_;
    options.progress = &progress;
    CollectingNotifier notices;
    outcome->fit = fitSeries(job.system, outcome->spectra, options, notices);
    if (job.monteCarlo > 0) {
      progress.stageStarted(kMonteCarloStage);
      // A Monte Carlo cancelled leaves the global fit, which has ended, with its own errors.
      try {
        outcome->monteCarlo =
            runMonteCarlo(job.system, outcome->spectra, outcome->fit, options, job.monteCarlo, job.seed,
                          [&progress](int done, int total) { progress.replicatesDone(done, total); });
      } catch (const FitCancelled&) {
        outcome->monteCarloCancelled = true;
      }
    }
    outcome->warnings = allSeriesWarnings(outcome->fit, outcome->monteCarlo ? &*outcome->monteCarlo : nullptr);
    outcome->notices = notices.lines();
    // Moved last, because the fit and the Monte Carlo read the job up to this point.
    outcome->job = std::move(job);
    return {std::move(outcome), QString()};
  } catch (const FitCancelled&) {
    return {};
  } catch (const std::exception& error) {
    return {nullptr, errorMessage(error)};
  }
}

// The outcome is tested first, so a fit whose Monte Carlo alone was cancelled still ends as
// finished.
void SeriesFitWorker::end(const Ending& ending) {
  if (ending.outcome) {
    emit finished(ending.outcome);
  } else if (!ending.failure.isEmpty()) {
    emit failed(ending.failure);
  } else {
    emit cancelled();
  }
}

}  // namespace vorlamm
