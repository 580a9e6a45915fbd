#pragma once
// The spectrum of a spin system at fixed frequencies as a function of the quantities a
// fit varies: the exchange rate, a common frequency offset and an extra line width. With
// no offset and no extra width it is exactly the spectrum a calculation run computes at
// those frequencies for that rate.

#include <cstddef>
#include <span>
#include <vector>

#include "core/notifier.h"
#include "core/spin_system.h"

namespace vorlamm {

// What a fit varies in the model.
struct LineshapeParameters {
  double rate = 0;   // the 1->2 rate in s^-1: every coefficient is multiplied by it
  double shift = 0;  // Hz, added to every site's frequency
  double width = 0;  // Hz, added to every site's line width 1/(pi T2)
};

class LineshapeModel {
 public:
  // `frequencies` in Hz. Pivot warnings go to `notifier`, which must outlive the model.
  LineshapeModel(SpinSystemFile system, std::vector<double> frequencies, Notifier& notifier);

  std::size_t size() const { return frequencies_.size(); }
  const std::vector<double>& frequencies() const { return frequencies_; }
  const SpinSystemFile& system() const { return system_; }

  // Returns the narrowest natural line width 1/(pi T2) of the sites, in Hz: an extra
  // width must stay above its negative for every line to keep a positive width.
  double narrowestWidth() const;

  // Computes the spectrum at every frequency into `values` (size() of them) with the
  // run's arithmetic. The extra width enters as the effective relaxation time
  // T2 / (1 + pi width T2), the same T2 when the width is 0; the offset is added to each
  // site frequency once rounded, as the run rounds it. Sets the global N for the time of
  // the computation. Throws FloatError where the arithmetic fails.
  void compute(const LineshapeParameters& parameters, std::span<double> values);

  // Returns how many times compute ran.
  long evaluations() const { return evaluations_; }

 private:
  SpinSystemFile system_;
  std::vector<double> frequencies_;
  std::vector<double> Ome_;  // the site frequencies of the run, Hz
  Notifier& notifier_;
  long evaluations_ = 0;
};

}  // namespace vorlamm
