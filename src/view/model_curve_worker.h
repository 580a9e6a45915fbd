#pragma once
// Computes model curves off the interface thread (background_job.h), so that the interface
// never waits for one: the newest request wins. A request that has not started when a
// newer one comes is dropped, and the result of one that was overtaken while it ran is
// never delivered.

#include <QObject>
#include <QString>
#include <cstdint>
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
};

class ModelCurveWorker : public QObject {
  Q_OBJECT

 public:
  // Lets a running computation finish and drops it when destroyed.
  explicit ModelCurveWorker(QObject* parent = nullptr);

  // Asks for a curve, replacing a request that has not started; returns its serial.
  std::uint64_t request(ModelCurveJob job);

  // Returns the serial of the newest request, 0 before the first.
  std::uint64_t latestSerial() const { return latest_; }

  // Returns whether the newest request's result has been delivered (or there was none).
  bool upToDate() const { return delivered_ == latest_; }

 signals:
  // The newest request's result, delivered on the interface thread.
  void finished(const vorlamm::ModelCurveResult& result);

 private:
  void startPending();
  void take(ModelCurveResult result);

  std::optional<ModelCurveJob> pending_;
  std::uint64_t latest_ = 0;
  std::uint64_t delivered_ = 0;
  BackgroundJob<ModelCurveResult> job_;
};

}  // namespace vorlamm
