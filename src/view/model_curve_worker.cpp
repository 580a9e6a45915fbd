#include "view/model_curve_worker.h"

#include <exception>

#include "base/float_env.h"
#include "files/spin_system_editing.h"

namespace vorlamm {

ModelCurveWorker::ModelCurveWorker(QObject* parent) : QObject(parent) {
  thread_ = std::thread([this] { run(); });
}

ModelCurveWorker::~ModelCurveWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.reset();
  }
  wake_.notify_one();
  thread_.join();
}

std::uint64_t ModelCurveWorker::request(ModelCurveJob job) {
  std::uint64_t serial = 0;
  {
    const std::lock_guard lock(mutex_);
    pending_ = std::move(job);
    serial = ++latest_;
  }
  wake_.notify_one();
  return serial;
}

std::uint64_t ModelCurveWorker::latestSerial() const {
  const std::lock_guard lock(mutex_);
  return latest_;
}

bool ModelCurveWorker::upToDate() const {
  const std::lock_guard lock(mutex_);
  return delivered_ == latest_;
}

void ModelCurveWorker::run() {
  // A thread starts with the platform's float mode; the arithmetic needs the run's.
  enterFloatMode();
  for (;;) {
    ModelCurveJob job;
    ModelCurveResult result;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      job = std::move(*pending_);
      pending_.reset();
      result.serial = latest_;
    }
    try {
      result.values = computeModelCurve(job.system, job.rate, job.hz);
      if (!job.measured.empty()) result.overlay = overlayScale(result.values, job.measured);
    } catch (const std::exception& error) {
      result.values.clear();
      result.failure = modelFailureReason(error);
    }
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (result.serial != latest_) continue;  // overtaken while it ran
    }
    // Handed to the object's thread; Qt drops the call if the object is gone by then.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)]() mutable { deliver(std::move(result)); },
        Qt::QueuedConnection);
  }
}

void ModelCurveWorker::deliver(ModelCurveResult result) {
  {
    const std::lock_guard lock(mutex_);
    if (result.serial != latest_) return;  // a newer request came while it travelled
    delivered_ = result.serial;
  }
  emit finished(result);
}

}  // namespace vorlamm
