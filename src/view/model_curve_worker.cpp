#include "view/model_curve_worker.h"

#include <cmath>
#include <exception>

#include "view/error_text.h"

namespace vorlamm {

void ModelCurveWorker::StopRequest::attach(std::atomic<bool>* flag) {
  const std::lock_guard lock(mutex_);
  flag_ = flag;
  if (flag_ != nullptr && requested_) flag_->store(true);
}

void ModelCurveWorker::StopRequest::request() {
  const std::lock_guard lock(mutex_);
  requested_ = true;
  if (flag_ != nullptr) flag_->store(true);
}

ModelCurveWorker::ModelCurveWorker(QObject* parent)
    : QObject(parent), job_([this](ModelCurveResult result) { take(std::move(result)); }) {}

std::uint64_t ModelCurveWorker::request(ModelCurveJob job) {
  pending_ = std::move(job);
  ++latest_;
  if (job_.running()) {
    job_.cancel();
  } else {
    startPending();
  }
  return latest_;
}

void ModelCurveWorker::cancel() {
  if (upToDate()) return;
  pending_.reset();
  job_.cancel();
  // A request that never started ends here; the one running delivers its own end.
  if (running_ != latest_) {
    ModelCurveResult result;
    result.serial = latest_;
    result.cancelled = true;
    deliver(std::move(result));
  }
}

void ModelCurveWorker::startPending() {
  if (!pending_) return;
  const std::uint64_t serial = latest_;
  auto stop = std::make_shared<StopRequest>();
  running_ = serial;
  job_.start(
      [this, job = std::move(*pending_), serial, stop] {
        // What the coupled model's threads read is made here, on the thread that starts
        // them: the cancel flag, which the request only points at, and the progress.
        std::atomic<bool> cancelled(false);
        stop->attach(&cancelled);
        int percent = -1;
        CoupledControl control;
        control.cancel = &cancelled;
        // Called one at a time; each whole percent is passed on, queued to the interface thread.
        control.progress = [this, serial, &percent](double fraction) {
          const int now = static_cast<int>(std::floor(fraction * 100));
          if (now == percent) return;
          percent = now;
          job_.post([this, serial, fraction] {
            if (serial == latest_) emit progressed(serial, fraction);
          });
        };
        ModelCurveResult result;
        result.serial = serial;
        try {
          std::optional<std::vector<double>> values =
              computeModelCurve(job.system, job.rate, job.hz, control);
          if (values) {
            result.values = std::move(*values);
            if (!job.measured.empty()) result.overlay = overlayScale(result.values, job.measured);
          } else {
            result.cancelled = true;
          }
        } catch (const std::exception& error) {
          result.values.clear();
          result.failure = modelErrorReason(error);
        }
        stop->attach(nullptr);
        return result;
      },
      [stop] { stop->request(); });
  pending_.reset();
}

void ModelCurveWorker::take(ModelCurveResult result) {
  running_ = 0;
  startPending();
  if (result.serial != latest_ || delivered_ == latest_) return;  // overtaken while it ran, or cancelled
  deliver(std::move(result));
}

void ModelCurveWorker::deliver(ModelCurveResult result) {
  delivered_ = result.serial;
  emit finished(result);
}

}  // namespace vorlamm
