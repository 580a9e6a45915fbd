#pragma once
// The lineshape of a spin system at any frequencies in double precision, for drawing and
// fitting: absorption and, when asked, dispersion, with the rate, a common offset, an
// extra width and per-site offsets as the quantities a fit varies.
//
// Stand-in: each point is one complex linear solve of A(nu) x = P with
// A(nu) = R - i diag(2 pi (Ome_j + offsets - nu)); absorption = -10000 Re(1^T x),
// dispersion = -10000 Im(1^T x).

#include <span>
#include <vector>

#include "core/spin_system.h"

namespace vorlamm {

struct ModelParameters {
  double rate = 0;                  // s^-1, the 1->2 rate: every exchange coefficient is multiplied by it
  double shift = 0;                 // Hz, added to every site's frequency
  double width = 0;                 // Hz, added to every site's line width 1/(pi T2)
  std::vector<double> siteShifts;   // Hz added to each site's frequency; empty: none
};

class FastLineshape {
 public:
  explicit FastLineshape(SpinSystemFile system);
  const SpinSystemFile& system() const { return system_; }

  // Absorption (and dispersion when that span is not empty) at each frequency in Hz.
  // A zero-order phase phi combines as cos(phi)*absorption + sin(phi)*dispersion.
  // Throws FloatError when the parameters give no finite spectrum. One object per thread.
  void compute(const ModelParameters& p, std::span<const double> frequenciesHz, std::span<double> absorption,
               std::span<double> dispersion = {});

  // Returns whether the last compute solved every point directly.
  bool lastUsedDirectSolve() const { return true; }

 private:
  SpinSystemFile system_;
  std::vector<double> Ome_;  // site frequencies, Hz
};

}  // namespace vorlamm
