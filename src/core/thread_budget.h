#pragma once
// A budget of threads shared by whatever computes at once (the grid of one run, the runs
// of a rate series), so that together they never ask for more threads than it holds.

#include <atomic>

namespace vorlamm {

// Returns the number of hardware threads, at least 1.
int hardwareThreads();

class ThreadBudget;

// Threads borrowed from a budget; they go back when the lease ends. Move-only.
class ThreadLease {
 public:
  ThreadLease() = default;
  ThreadLease(ThreadLease&& other) noexcept;
  ThreadLease& operator=(ThreadLease&& other) noexcept;
  ThreadLease(const ThreadLease&) = delete;
  ThreadLease& operator=(const ThreadLease&) = delete;
  ~ThreadLease();

  // Returns the number of threads borrowed, possibly 0.
  int count() const { return count_; }

 private:
  friend class ThreadBudget;
  ThreadLease(ThreadBudget* budget, int count) : budget_(budget), count_(count) {}
  void giveBack();

  ThreadBudget* budget_ = nullptr;
  int count_ = 0;
};

// A fixed number of threads, lent out without waiting. Safe to use from several threads.
class ThreadBudget {
 public:
  // Holds `threads` threads; 0 or less means hardwareThreads().
  explicit ThreadBudget(int threads = 0);

  // Returns the number of threads the budget holds.
  int size() const { return size_; }

  // Lends up to `most` of the threads that are free now (none when `most` <= 0).
  ThreadLease borrow(int most);

 private:
  friend class ThreadLease;
  int size_;
  std::atomic<int> free_;
};

}  // namespace vorlamm
