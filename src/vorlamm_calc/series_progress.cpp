/*
 * Keeps one status line on a terminal by returning to its start and printing over it; the longest
 * length printed since the last clear tells how many columns must be blanked.
 */
#include "vorlamm_calc/series_progress.h"

#include <string>

namespace vorlamm {

SeriesProgress::SeriesProgress(std::ostream& out, bool shown, std::size_t total)
    : out_(out), shown_(shown), total_(total), start_(std::chrono::steady_clock::now()) {}

void SeriesProgress::update(std::size_t done) {
  if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
  // After clear() the length is 0, so even an unchanged count is printed again.
  if (visibleLength_ > 0 && done == shownDone_) return;
  shownDone_ = done;
  const std::string line =
      "vorlamm-calc: " + std::to_string(done) + " of " + std::to_string(total_) + " rates done";
  out_ << '\r' << line;
  if (line.size() < visibleLength_) out_ << std::string(visibleLength_ - line.size(), ' ');
  out_ << std::flush;
  visibleLength_ = std::max(visibleLength_, line.size());
}

void SeriesProgress::clear() {
  if (visibleLength_ == 0) return;
  out_ << '\r' << std::string(visibleLength_, ' ') << '\r' << std::flush;
  visibleLength_ = 0;
}

}  // namespace vorlamm
