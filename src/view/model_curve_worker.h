#pragma once
// Computes model curves off the interface thread (background_job.h), so that the interface
// never waits for one: the newest request wins. A request that has not started when a
// newer one comes is dropped, a running one is asked to stop (a coupled system's curve,
// which may take minutes, stops within a block of its model; the fast model's ends in
// moments anyway), and the result of one that was overtaken while it ran is never
// delivered. A coupled system's computation reports its progress as it goes.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/spin_system.h"
#include "fit/model_curve.h"
#include "view/background_job.h"

namespace vorlamm {

// One model curve to compute.
struct ModelCurveJob {
  SpinSystemFile system;
  double rate = 0;               // s^-1
  std::vector<double> hz;        // the frequencies
  std::vector<double> measured;  // the spectrum to lay the curve over at those frequencies; empty: none
};

// A computed curve, or why it could not be computed.
struct ModelCurveResult {
  std::uint64_t serial = 0;    // the request it answers
  std::vector<double> values;  // the model at each frequency, unscaled
  OverlayScale overlay;        // how it lies over the measured spectrum; identity without one
  QString failure;             // empty on success
  bool cancelled = false;      // stopped by cancel() before it ended; no values
};

class ModelCurveWorker : public QObject {
  Q_OBJECT

 public:
  // Stops a running computation and drops it when destroyed.
  explicit ModelCurveWorker(QObject* parent = nullptr);

  // Asks for a curve, replacing a request that has not started and stopping one that
  // runs; returns its serial.
  std::uint64_t request(ModelCurveJob job);

  // Stops the newest request: its result, delivered as `cancelled`, has no values.
  void cancel();

  // Returns the serial of the newest request, 0 before the first.
  std::uint64_t latestSerial() const { return latest_; }

  // Returns whether the newest request's result has been delivered (or there was none).
  bool upToDate() const { return delivered_ == latest_; }

 signals:
  // The newest request's result, delivered on the interface thread.
  void finished(const vorlamm::ModelCurveResult& result);
  // The newest request, `serial`, has done `fraction` (0 to 1) of its work: sent for a
  // coupled system, at each whole percent.
  void progressed(std::uint64_t serial, double fraction);

 private:
  // A request to stop one computation, made on the interface thread and passed on to the
  // cancel flag that the computation attaches while it runs.
  class StopRequest {
   public:
    void attach(std::atomic<bool>* flag);
    void request();

   private:
    std::mutex mutex_;
    std::atomic<bool>* flag_ = nullptr;
    bool requested_ = false;
  };

  void startPending();
  void take(ModelCurveResult result);
  void deliver(ModelCurveResult result);

  std::optional<ModelCurveJob> pending_;
  std::uint64_t latest_ = 0;
  std::uint64_t delivered_ = 0;
  std::uint64_t running_ = 0;  // the serial of the computation under way, 0 when none
  // Last, so that it goes first: the running computation is stopped and waited for before
  // anything it reports to goes.
  BackgroundJob<ModelCurveResult> job_;
};

}  // namespace vorlamm
