/*
 * Lends threads from an atomic count of free ones; a lease holds a plain pointer to its budget,
 * which must outlive it, and adds its count back exactly once.
 */
#include "core/thread_budget.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace vorlamm {

int hardwareThreads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

ThreadLease::ThreadLease(ThreadLease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), count_(std::exchange(other.count_, 0)) {}

ThreadLease& ThreadLease::operator=(ThreadLease&& other) noexcept {
  if (this != &other) {
    giveBack();
    budget_ = std::exchange(other.budget_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

ThreadLease::~ThreadLease() { giveBack(); }

void ThreadLease::giveBack() {
  if (budget_ != nullptr && count_ > 0) budget_->free_.fetch_add(count_);
  budget_ = nullptr;
  count_ = 0;
}

ThreadBudget::ThreadBudget(int threads) : size_(threads > 0 ? threads : hardwareThreads()), free_(size_) {}

ThreadLease ThreadBudget::borrow(int most) {
  int free = free_.load();
  int taken = 0;
  // A failed exchange reloads `free`, so the share is worked out anew: with 3 free and most = 5 it
  // takes 3, with none free it stops at 0 without waiting.
  do {
    taken = std::clamp(free, 0, std::max(most, 0));
  } while (taken > 0 && !free_.compare_exchange_weak(free, free - taken));
  return ThreadLease(this, taken);
}

}  // namespace vorlamm
