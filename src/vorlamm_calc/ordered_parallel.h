#pragma once
// Runs independent tasks on several threads and takes their results in task order.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace vorlamm {

// Runs task(i) for i = 0 .. count-1 on up to `threads` worker threads and hands each
// result to commit(i, result) on the calling thread, strictly in the order of i. When
// commit returns false, no further task is started and no further result committed.
// Workers run at most 2 * threads tasks ahead of the last commit, so that few results
// wait at a time. While it waits, the calling thread calls idle(finished) about ten times
// a second with the number of tasks finished so far. Tasks must not throw.
template <class Result, class Task, class Commit, class Idle>
void runInOrder(std::size_t count, unsigned threads, Task&& task, Commit&& commit, Idle&& idle) {
  if (threads < 1) threads = 1;
  const std::size_t ahead = 2 * static_cast<std::size_t>(threads);
  std::mutex mutex;
  std::condition_variable_any wake;  // also woken when the workers are asked to stop
  std::vector<std::optional<Result>> results(count);
  std::size_t next = 0;       // the next task to start
  std::size_t committed = 0;  // tasks before this one are committed
  std::size_t finished = 0;

  auto work = [&](std::stop_token stopping) {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, stopping, [&] { return next >= count || next < committed + ahead; });
      if (stopping.stop_requested() || next >= count) return;
      const std::size_t i = next++;
      lock.unlock();
      Result result = task(i);
      lock.lock();
      results[i] = std::move(result);
      ++finished;
      wake.notify_all();
    }
  };

  // Declared after everything the workers use, so that however this function is left,
  // the workers are asked to stop and joined before any of it goes.
  std::vector<std::jthread> workers;
  const std::size_t workerCount = std::min<std::size_t>(threads, count);
  for (std::size_t w = 0; w < workerCount; ++w) workers.emplace_back(work);

  for (std::size_t i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    while (!results[i]) {
      if (!wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return results[i].has_value(); })) {
        const std::size_t done = finished;
        lock.unlock();
        idle(done);
        lock.lock();
      }
    }
    Result result = std::move(*results[i]);
    results[i].reset();
    lock.unlock();
    const bool goOn = commit(i, std::move(result));
    lock.lock();
    committed = i + 1;
    wake.notify_all();
    if (!goOn) {
      lock.unlock();
      // Every worker asked before the first is joined, so that none starts another task.
      for (std::jthread& worker : workers) worker.request_stop();
      return;
    }
  }
}

}  // namespace vorlamm
