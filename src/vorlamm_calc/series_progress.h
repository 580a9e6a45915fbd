#pragma once
// The progress line of a rate series on a terminal: "vorlamm-calc: 3 of 10 rates done",
// rewritten in place, shown only once the series has taken more than a second.

#include <chrono>
#include <cstddef>
#include <ostream>

namespace vorlamm {

class SeriesProgress {
 public:
  // `shown` says whether the stream is a terminal; otherwise the line never appears.
  SeriesProgress(std::ostream& out, bool shown, std::size_t total);

  // Shows the number of runs done, once the series has taken more than a second.
  void update(std::size_t done);
  // Removes the line, so that other text can be printed; update() brings it back.
  void clear();

 private:
  std::ostream& out_;
  bool shown_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
  std::size_t visibleLength_ = 0;  // 0 while the line is not on the terminal
  std::size_t shownDone_ = 0;
};

}  // namespace vorlamm
