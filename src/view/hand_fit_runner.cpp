#include "view/hand_fit_runner.h"

#include <exception>

#include "base/errors.h"
#include "base/float_env.h"
#include "core/notifier.h"
#include "fit/activation.h"
#include "fit/lineshape_model.h"
#include "files/spin_system_editing.h"

namespace vorlamm {

namespace {

// Counts the pivot warnings of the exact model, which a fit on its own thread cannot show.
class NoticeCounter final : public Notifier {
 public:
  void notice(const std::string&) override { ++count; }
  long count = 0;
};

}  // namespace

// Posts each iteration to the runner's thread. A fit runs a rate-only minimisation before
// the one with its extras; their iterations are numbered on, so the count never goes back.
class HandFitRunner::QueuedProgress final : public FitProgress {
 public:
  explicit QueuedProgress(HandFitRunner* runner) : runner_(runner) {}

  void iterationDone(int iteration, double cost) override {
    if (iteration < last_) offset_ += last_ + 1;
    last_ = iteration;
    const int counted = offset_ + iteration;
    QMetaObject::invokeMethod(
        runner_,
        [runner = runner_, counted, cost] {
          if (runner->progress_ && !runner->progress_->cancelled()) emit runner->iterationDone(counted, cost);
        },
        Qt::QueuedConnection);
  }

 private:
  HandFitRunner* runner_;
  int offset_ = 0;  // iterations of the minimisations before this one
  int last_ = -1;
};

HandFitRunner::HandFitRunner(QObject* parent) : QObject(parent) {}

HandFitRunner::~HandFitRunner() {
  if (progress_) progress_->cancel();
  joinThread();
}

bool HandFitRunner::start(HandFitRequest request) {
  if (running_) return false;
  joinThread();
  running_ = true;
  progress_ = std::make_unique<QueuedProgress>(this);
  request.options.progress = progress_.get();
  thread_ = std::thread([this, request = std::move(request), progress = progress_.get()]() mutable {
    run(std::move(request), progress);
  });
  return true;
}

void HandFitRunner::cancel() {
  if (running_ && progress_) progress_->cancel();
}

void HandFitRunner::run(HandFitRequest request, QueuedProgress* progress) {
  // A thread starts with the platform's float mode; the arithmetic needs the run's.
  enterFloatMode();
  HandFitOutcome outcome;
  try {
    NoticeCounter notices;
    LineshapeModel model(request.system, request.hz, notices);
    outcome.result = fitRate(model, request.measured, request.options);
    outcome.notices = notices.count;
    if (request.temperature) {
      outcome.dG = freeEnergyOfActivation(*request.temperature, outcome.result.rate.value,
                                          outcome.result.logRateError);
    }
    outcome.end = HandFitOutcome::End::Fitted;
  } catch (const FitCancelled&) {
    outcome.end = HandFitOutcome::End::Cancelled;
  } catch (const std::exception& error) {
    outcome.end = HandFitOutcome::End::Failed;
    outcome.failure = modelFailureReason(error);
  }
  // A fit asked to stop counts as cancelled however far it got: the panel stays as it was.
  if (progress->cancelled()) outcome.end = HandFitOutcome::End::Cancelled;
  request.options.progress = nullptr;
  outcome.request = std::move(request);
  // Handed to the runner's thread; Qt drops the call if the runner is gone by then.
  QMetaObject::invokeMethod(
      this, [this, outcome = std::move(outcome)]() mutable { deliver(std::move(outcome)); },
      Qt::QueuedConnection);
}

void HandFitRunner::deliver(HandFitOutcome outcome) {
  // The thread posted this as its last act; joining it costs at most its return.
  joinThread();
  running_ = false;
  emit finished(outcome);
}

void HandFitRunner::joinThread() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace vorlamm
