#pragma once
// Computes model curves on a thread of its own, so that the interface never waits for
// one: the newest request wins. A request that has not started when a newer one comes is
// dropped, and the result of one that was overtaken while it ran is never delivered.

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/spin_system.h"
#include "fit/model_curve.h"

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
  std::string failure;         // empty on success
};

class ModelCurveWorker : public QObject {
  Q_OBJECT

 public:
  explicit ModelCurveWorker(QObject* parent = nullptr);
  // Lets a running computation finish, drops it, and ends the thread.
  ~ModelCurveWorker() override;
  ModelCurveWorker(const ModelCurveWorker&) = delete;
  ModelCurveWorker& operator=(const ModelCurveWorker&) = delete;

  // Asks for a curve, replacing a request that has not started; returns its serial.
  std::uint64_t request(ModelCurveJob job);

  // Returns the serial of the newest request, 0 before the first.
  std::uint64_t latestSerial() const;

  // Returns whether the newest request's result has been delivered (or there was none).
  bool upToDate() const;

 signals:
  // The newest request's result, delivered on the worker object's thread.
  void finished(const vorlamm::ModelCurveResult& result);

 private:
  void run();
  void deliver(ModelCurveResult result);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<ModelCurveJob> pending_;
  std::uint64_t latest_ = 0;
  std::uint64_t delivered_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vorlamm
