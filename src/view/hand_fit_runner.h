#pragma once
// One rate fit of the workbench (fit/rate_fit.h) on a thread of its own, so that the
// interface never waits for it. Its iterations and its end come back as signals on the
// runner's thread, queued; it can be asked to stop at any time, and then ends within one
// model evaluation, reporting that it was cancelled and nothing else. The fit works on
// copies: what the panel shows may change while it runs.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/spin_system.h"
#include "fit/fitted_value.h"
#include "fit/rate_fit.h"
#include "spectra/spectrum.h"

namespace vorlamm {

// What one fit by hand is asked to do: the system, the measured points and the options.
struct HandFitRequest {
  SpinSystemFile system;
  std::string spectrumName;
  std::optional<double> temperature;  // K, when the spectrum records one
  FrequencyUnit unit = FrequencyUnit::Hz;
  std::vector<double> x;         // each point's frequency in `unit`, as the chart shows it
  std::vector<double> hz;        // the same frequencies in Hz, where the model is computed
  std::vector<double> measured;  // the spectrum's value at each point
  RateFitOptions options;        // its progress is the runner's own
};

// How a fit by hand ended.
struct HandFitOutcome {
  enum class End { Fitted, Cancelled, Failed };
  End end = End::Failed;
  HandFitRequest request;         // as it was started
  RateFitResult result;           // when fitted
  std::optional<FittedValue> dG;  // kJ/mol at the spectrum's temperature, when it records one
  std::string failure;            // why it failed
  long notices = 0;               // pivot warnings of the exact model's report
};

class HandFitRunner : public QObject {
  Q_OBJECT

 public:
  explicit HandFitRunner(QObject* parent = nullptr);
  // Stops a running fit and waits for its thread, which takes at most one model evaluation.
  ~HandFitRunner() override;
  HandFitRunner(const HandFitRunner&) = delete;
  HandFitRunner& operator=(const HandFitRunner&) = delete;

  // Starts a fit; returns false, starting nothing, while one still runs.
  bool start(HandFitRequest request);
  // Asks the running fit to stop; it then finishes as cancelled.
  void cancel();
  // Returns whether a fit runs, from start until its finished signal.
  bool running() const { return running_; }

 signals:
  // The minimiser finished an iteration: counted across the fit's minimisations, from 0.
  void iterationDone(int iteration, double cost);
  // The fit ended; emitted once per start.
  void finished(const vorlamm::HandFitOutcome& outcome);

 private:
  class QueuedProgress;

  void run(HandFitRequest request, QueuedProgress* progress);
  void deliver(HandFitOutcome outcome);
  void joinThread();

  bool running_ = false;
  std::unique_ptr<QueuedProgress> progress_;
  std::thread thread_;
};

}  // namespace vorlamm
