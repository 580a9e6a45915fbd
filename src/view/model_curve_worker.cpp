#include "view/model_curve_worker.h"

#include <exception>

#include "view/error_text.h"

namespace vorlamm {

ModelCurveWorker::ModelCurveWorker(QObject* parent)
    : QObject(parent), job_([this](ModelCurveResult result) { take(std::move(result)); }) {}

std::uint64_t ModelCurveWorker::request(ModelCurveJob job) {
  pending_ = std::move(job);
  ++latest_;
  if (!job_.running()) startPending();
  return latest_;
}

void ModelCurveWorker::startPending() {
  if (!pending_) return;
  job_.start([job = std::move(*pending_), serial = latest_] {
    ModelCurveResult result;
    result.serial = serial;
    try {
      result.values = computeModelCurve(job.system, job.rate, job.hz);
      if (!job.measured.empty()) result.overlay = overlayScale(result.values, job.measured);
    } catch (const std::exception& error) {
      result.values.clear();
      result.failure = modelErrorReason(error);
    }
    return result;
  });
  pending_.reset();
}

void ModelCurveWorker::take(ModelCurveResult result) {
  startPending();
  if (result.serial != latest_) return;  // overtaken while it ran
  delivered_ = result.serial;
  emit finished(result);
}

}  // namespace vorlamm
