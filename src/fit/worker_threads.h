#pragma once
// Independent tasks spread over a few threads, the calling thread among them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "base/float_env.h"

namespace vorlamm {

// Runs task(i, worker) for every i in [0, count) on up to `workers` threads, the calling
// thread being worker 0, and returns when all are done. Each task runs exactly once, on
// whichever worker takes it next; what a task computes must not depend on the worker, so
// that the results are those of one thread. New threads enter the float mode first.
// Tasks must not throw.
template <class Task>
void runOnWorkers(std::size_t count, int workers, Task&& task) {
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), count);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i, 0);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto loop = [&](int worker) {
    for (std::size_t i = next++; i < count; i = next++) task(i, worker);
  };
  std::vector<std::thread> started;
  for (std::size_t w = 1; w < threads; ++w) {
    try {
      started.emplace_back([&, w] {
        enterFloatMode();
        loop(static_cast<int>(w));
      });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the threads already started take the rest
    }
  }
  loop(0);
  for (std::thread& thread : started) thread.join();
}

}  // namespace vorlamm
