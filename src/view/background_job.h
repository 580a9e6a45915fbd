#pragma once
// Work of the workbench off the interface thread, the Qt way: QtConcurrent::run on a pool
// of one thread that belongs to the job, so that a long fit never holds up the model curve,
// and the work's result handed back through a QFutureWatcher on the interface thread. One
// piece of work runs at a time; its thread starts it in the run's float mode. The work
// reports its progress through post(), whose calls are queued to the interface thread.
//
// Destroying the job asks the running work to stop (the cancel function given with it)
// and waits for it; calls it posted and a result not yet delivered are dropped with the
// job. A widget that holds a job as a member therefore never hears from work that outlived
// it, and the work never touches a widget that is gone.

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <utility>

#include "base/float_env.h"

namespace vorlamm {

template <class Result>
class BackgroundJob {
 public:
  // Hands each finished work's result to `deliver` on the interface thread.
  explicit BackgroundJob(std::function<void(Result)> deliver) : deliver_(std::move(deliver)) {
    pool_.setMaxThreadCount(1);
    QObject::connect(&watcher_, &QFutureWatcherBase::finished, &watcher_, [this] {
      running_ = false;
      cancel_ = nullptr;
      deliver_(watcher_.result());
    });
  }

  ~BackgroundJob() {
    cancel();
    pool_.waitForDone();
  }

  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Runs `work` on the job's thread; `cancel`, when given, asks it to stop and may be
  // called from the interface thread at any time while it runs. Returns false, starting
  // nothing, while earlier work has not been delivered.
  bool start(std::function<Result()> work, std::function<void()> cancel = nullptr) {
    if (running_) return false;
    running_ = true;
    cancel_ = std::move(cancel);
    watcher_.setFuture(QtConcurrent::run(&pool_, [work = std::move(work)] {
      // A pool thread keeps the mode of the last work; the arithmetic needs the run's.
      enterFloatMode();
      return work();
    }));
    return true;
  }

  // Asks the running work to stop; it still ends with a result, which is delivered.
  void cancel() {
    if (running_ && cancel_) cancel_();
  }

  // Returns whether work runs or its result is still on its way (until it is delivered).
  bool running() const { return running_; }

  // Calls `call` on the interface thread, after everything posted before it; for the work
  // to report its progress. Dropped when the job is gone by then.
  template <class Call>
  void post(Call call) {
    QMetaObject::invokeMethod(&watcher_, std::move(call), Qt::QueuedConnection);
  }

 private:
  std::function<void(Result)> deliver_;
  std::function<void()> cancel_;
  bool running_ = false;
  QFutureWatcher<Result> watcher_;
  QThreadPool pool_;
};

}  // namespace vorlamm
