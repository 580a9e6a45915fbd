#pragma once
// How a long fit tells how far it got and how it is told to stop: the fitting thread
// reports each finished iteration of the minimiser, any thread may ask it to stop. A
// fit asked to stop fails its next model evaluation at once, leaves the minimiser at the
// end of that iteration and throws FitCancelled; nothing it was given is changed.

#include <ceres/iteration_callback.h>

#include <atomic>
#include <string>

#include "base/errors.h"

namespace vorlamm {

// The fit stopped because it was asked to.
class FitCancelled : public Error {
 public:
  FitCancelled() : Error("fit cancelled") {}
};

class FitProgress {
 public:
  virtual ~FitProgress() = default;

  // Called on the fitting thread (for a series fit's Monte Carlo, on any of its threads)
  // after each iteration of a minimiser: its number within that minimisation and the cost,
  // half the (weighted) sum of squares.
  virtual void iterationDone(int /*iteration*/, double /*cost*/) {}

  // Called on the fitting thread when a fit with several stages begins one, such as the
  // series fit's "one-at-a-time fits" and "global fit".
  virtual void stageStarted(const std::string& /*stage*/) {}

  // Asks the fit to stop; safe from any thread.
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
};

// Throws FitCancelled when `progress` was asked to stop.
inline void throwIfCancelled(const FitProgress* progress) {
  if (progress != nullptr && progress->cancelled()) throw FitCancelled();
}

// Passes the minimiser's iterations on to a FitProgress and ends the minimisation once
// the fit is asked to stop.
class ProgressCallback final : public ceres::IterationCallback {
 public:
  explicit ProgressCallback(FitProgress* progress) : progress_(progress) {}
  ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
    if (progress_ == nullptr) return ceres::SOLVER_CONTINUE;
    progress_->iterationDone(summary.iteration, summary.cost);
    return progress_->cancelled() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
  }

 private:
  FitProgress* progress_;
};

}  // namespace vorlamm
