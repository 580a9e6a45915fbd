#include "view/series_fit_worker.h"

#include <atomic>
#include <exception>
#include <map>

#include "base/errors.h"
#include "base/float_env.h"
#include "core/notifier.h"
#include "fit/fit_progress.h"
#include "fit/series_input.h"

namespace vorlamm {

namespace {

const std::string kMonteCarloStage = "Monte Carlo";

// Keeps each kind of notice once, in the order first seen, with how often it came.
class CollectingNotifier final : public Notifier {
 public:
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

// Hands the fit's reports to the worker's thread. In the Monte Carlo the replicates tell
// how far it got; the iterations of their refits, on several threads at once, are not passed on.
class SeriesFitWorker::Progress final : public FitProgress {
 public:
  explicit Progress(SeriesFitWorker* worker) : worker_(worker) {}
  void iterationDone(int iteration, double cost) override {
    if (quiet_.load(std::memory_order_relaxed)) return;
    worker_->post([worker = worker_, iteration, cost] { emit worker->iterationDone(iteration, cost); });
  }
  void stageStarted(const std::string& stage) override {
    quiet_.store(stage == kMonteCarloStage, std::memory_order_relaxed);
    worker_->post(
        [worker = worker_, text = QString::fromStdString(stage)] { emit worker->stageStarted(text); });
  }

 private:
  SeriesFitWorker* worker_;
  std::atomic<bool> quiet_{false};
};

SeriesFitWorker::SeriesFitWorker(QObject* parent) : QObject(parent) {}

SeriesFitWorker::~SeriesFitWorker() {
  if (progress_) progress_->cancel();
  if (thread_.joinable()) thread_.join();
}

bool SeriesFitWorker::start(SeriesFitJob job) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();  // the last fit's thread has delivered its end
  running_ = true;
  progress_ = std::make_unique<Progress>(this);
  thread_ = std::thread([this, job = std::move(job)]() mutable { run(std::move(job)); });
  return true;
}

void SeriesFitWorker::cancel() {
  if (running_ && progress_) progress_->cancel();
}

template <class Call>
void SeriesFitWorker::post(Call call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void SeriesFitWorker::end() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void SeriesFitWorker::run(SeriesFitJob job) {
  // A thread starts with the platform's float mode; the arithmetic needs the run's.
  enterFloatMode();
  try {
    auto outcome = std::make_shared<SeriesFitOutcome>();
    outcome->spectra = loadSeriesSpectra(job.system, job.entries, job.measuredInPpm, job.window, job.free);
    throwIfCancelled(progress_.get());
    SeriesOptions options;
    options.free = job.free;
    options.maxIterations = job.maxIterations;
    options.budget = &budget_;
    options.progress = progress_.get();
    CollectingNotifier notices;
    outcome->fit = fitSeries(job.system, outcome->spectra, options, notices);
    if (job.monteCarlo > 0) {
      progress_->stageStarted(kMonteCarloStage);
      outcome->monteCarlo = runMonteCarlo(
          job.system, outcome->spectra, outcome->fit, options, job.monteCarlo, job.seed,
          [this](int done, int total) { post([this, done, total] { emit replicatesDone(done, total); }); });
    }
    outcome->notices = notices.lines();
    outcome->job = std::move(job);
    post([this, outcome = std::shared_ptr<const SeriesFitOutcome>(std::move(outcome))] {
      end();
      emit finished(outcome);
    });
  } catch (const FitCancelled&) {
    post([this] {
      end();
      emit cancelled();
    });
  } catch (const std::exception& error) {
    post([this, message = QString::fromStdString(errorBoxText(error))] {
      end();
      emit failed(message);
    });
  }
}

}  // namespace vorlamm
