#pragma once
// The spectrum of a spin system at fixed frequencies as a function of the quantities a
// fit varies: the exchange rate, a common frequency offset, an extra line width and a
// zero-order phase, which mixes in the dispersion: cos(phase) absorption +
// sin(phase) dispersion, the phase correction of model/fast_lineshape.h. It is
// computed either with the run's arithmetic, where with no offset and no extra width it is
// exactly the spectrum a calculation run computes at those frequencies for that rate, or
// with the fast model (model/fast_lineshape.h), within 1e-9 of the peak height of it and
// hundreds of times faster. A coupled system (fit/coupled_model.h) is computed with the
// coupled model in double precision whichever arithmetic is chosen.

#include <cstddef>
#include <span>
#include <vector>

#include "core/notifier.h"
#include "core/spin_system.h"
#include "fit/coupled_model.h"
#include "fit/fit_progress.h"
#include "model/fast_lineshape.h"

namespace vorlamm {

// How the model spectrum is computed: by the fast model's eigendecomposition in double, or
// with the run's extended-format arithmetic, one matrix inverse per point.
enum class Arithmetic { Fast, Exact };

class LineshapeModel {
 public:
  // `frequencies` in Hz. Pivot warnings of the exact arithmetic go to `notifier`, which
  // must outlive the model.
  LineshapeModel(SpinSystemFile system, std::vector<double> frequencies, Notifier& notifier,
                 Arithmetic arithmetic = Arithmetic::Fast);

  std::size_t size() const { return frequencies_.size(); }
  const std::vector<double>& frequencies() const { return frequencies_; }
  const SpinSystemFile& system() const { return system_; }

  // Returns the narrowest natural line width 1/(pi T2) of the sites, in Hz: an extra
  // width must stay above its negative for every line to keep a positive width.
  double narrowestWidth() const;

  // Returns the arithmetic compute uses.
  Arithmetic arithmetic() const { return arithmetic_; }

  // Chooses the arithmetic compute uses.
  void setArithmetic(Arithmetic arithmetic) { arithmetic_ = arithmetic; }

  // Computes the spectrum at every frequency into `values` (size() of them) with the
  // chosen arithmetic: rate, offset, extra width and phase (no shifts of single sites).
  // Throws FloatError where the arithmetic fails, InternalError for shifts of single sites.
  void compute(const ModelParameters& parameters, std::span<double> values);

  // Computes the spectrum as compute does, always with the run's arithmetic. The extra
  // width enters as the effective relaxation time T2 / (1 + pi width T2), the same T2
  // when the width is 0; the offset is added to each site frequency once rounded, as the
  // run rounds it. With a phase, the dispersion comes from the same matrix inverses as the
  // absorption, and the two are mixed in the extended format. Sets the global N for the
  // time of the computation. With `progress`, throws FitCancelled between blocks of points
  // once it is asked to stop: the exact arithmetic on many points takes seconds.
  void computeExact(const ModelParameters& parameters, std::span<double> values,
                    const FitProgress* progress = nullptr);

  // Returns how many model spectra were computed, with either arithmetic.
  long evaluations() const { return evaluations_; }

  // Returns how many of them were computed with the run's arithmetic.
  long exactEvaluations() const { return exactEvaluations_; }

 private:
  SpinSystemFile system_;
  std::vector<double> frequencies_;
  std::vector<double> Ome_;  // the site frequencies of the run, Hz
  Notifier& notifier_;
  FitLineshape fast_;
  std::vector<double> dispersion_;  // scratch for a phased spectrum
  Arithmetic arithmetic_;
  long evaluations_ = 0;
  long exactEvaluations_ = 0;
};

}  // namespace vorlamm
