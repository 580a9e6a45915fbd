#pragma once
// The residuals of one spectrum of a series fit as a Ceres cost function, and the context
// the cost functions of one fit share.
//
// A spectrum's residuals are (y - a S - b) / level: S the series model (fit/series_model.h),
// level the spectrum's noise level. In the projected form, a and b are solved exactly for
// every trial (fit/scale_baseline.h) and the minimiser sees only the model's blocks; in
// the full form, used for the covariance, they are a parameter block of their own.
// Derivatives are central differences of the model, the trials of one block computed on
// the context's workers; every trial is the same computation on whichever worker, so the
// numbers do not depend on the number of threads.

#include <ceres/ceres.h>

#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/spin_system.h"
#include "fit/fit_progress.h"
#include "fit/series_fit.h"
#include "fit/series_model.h"

namespace vorlamm {

// What the cost functions of one fit share: the model, one lineshape and one set of
// scratch vectors per worker, and the first error that is not merely a failing
// evaluation, raised once Ceres has returned. Ceres evaluates the blocks one after
// another; the trials of one block run on the workers.
class SeriesFitContext {
 public:
  SeriesFitContext(const SpinSystemFile& system, const SeriesSpectrumModel& model, int workers,
                   FitProgress* progress);

  const SeriesSpectrumModel& model() const { return model_; }
  FitProgress* progress() const { return progress_; }
  bool cancelled() const { return progress_ != nullptr && progress_->cancelled(); }
  int workers() const { return workers_; }
  // Returns the lowest extra width a model may have, Hz: lines narrowed almost to nothing.
  double widthFloor() const { return widthFloor_; }
  FitLineshape& lineshape(int worker) { return lineshapes_[static_cast<std::size_t>(worker)]; }
  // Returns the worker's scratch for a dispersion of `size` points.
  std::vector<double>& dispersion(int worker, std::size_t size);

  // Keeps the first unexpected error; safe from several threads.
  void keepFault(std::exception_ptr fault);
  // Throws the error kept, if any.
  void raiseFault();

  // Scratch for the trials of one residual block: model spectra, residuals and whether
  // each trial could be computed.
  std::vector<std::vector<double>> spectra, residuals;
  std::vector<char> succeeded;

 private:
  const SeriesSpectrumModel& model_;
  FitProgress* progress_;
  int workers_;
  double widthFloor_;
  std::vector<FitLineshape> lineshapes_;
  std::vector<std::vector<double>> dispersion_;
  std::mutex mutex_;
  std::exception_ptr fault_;
};

// The scale and baseline of the full problem: r = y - a0 alpha S - (b0 + sigma beta), the
// linear block (alpha, beta) measured from the optimum so that every column of the
// Jacobian has the size of the data.
struct FullLinear {
  double a0 = 0, b0 = 0, sigma = 1;
};

// How a spectrum's cost is evaluated, fixed when it is made.
struct SpectrumCostSetup {
  double noiseLevel = 1;            // the residuals are divided by it
  std::optional<FullLinear> full;   // the full form; none: the projected form
  double driftReach = 0;            // Hz per ppm/K at the temperature farthest from the reference
  double shiftReach = 0;            // Hz per ppm: the spectrometer frequency, MHz
  std::vector<int> held;            // extras the minimiser holds: their derivatives are zero
};

// The residuals of one spectrum. Parameter blocks: theta (2), the drift block when
// fitted, the spectrum's extras when any are fitted, and in the full form its linear
// block (2). Nothing in it changes once it is made.
class SpectrumCost final : public ceres::CostFunction {
 public:
  SpectrumCost(SeriesFitContext& context, const SeriesSpectrum& spectrum, std::span<const double> values,
               SpectrumCostSetup setup);

  bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override;

 private:
  // A column of the Jacobian computed as (r(x + step) - r(x - back)) / (step + back):
  // central, or forward where stepping back would cross the lowest extra width.
  struct Column {
    int block, index, position;
    double step, back;
  };
  // Where each group of parameters is among the blocks, -1 when absent.
  struct Blocks {
    int drift = -1, extras = -1, linear = -1;
  };

  // Returns the model's parameters as one vector: theta, drift, extras.
  std::vector<double> modelParameters(double const* const* parameters) const;
  // Returns the columns to differentiate: every column of the model blocks whose Jacobian
  // is asked for, except the held extras, which go to `zeroColumns` as (block, index).
  std::vector<Column> columnsToDifferentiate(const std::vector<double>& base, double** jacobians,
                                             std::vector<std::pair<int, int>>& zeroColumns) const;
  // Computes the residuals at the base point (trial 0) and at each column's two steps
  // into the context's scratch; returns false when any of them fails.
  bool computeTrials(double const* const* parameters, const std::vector<double>& base,
                     const std::vector<Column>& columns) const;
  // Fills the Jacobians from the trials.
  void fillJacobians(double** jacobians, const std::vector<Column>& columns,
                     const std::vector<std::pair<int, int>>& zeroColumns) const;
  // Returns the step of a central difference for parameter `index` of `group` (0 theta,
  // 1 drift, 2 extras) at `value`.
  double stepFor(int group, int index, double value) const;

  SeriesFitContext& context_;
  const SeriesSpectrum& spectrum_;
  std::span<const double> values_;
  double weight_;
  std::optional<FullLinear> full_;
  double driftFloor_;
  double shiftFloor_;
  std::vector<int> held_;
  Blocks blocks_;
};

// Returns Hz per ppm/K at the temperature farthest from the reference: how far a unit of
// drift moves a site.
double driftReach(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                  double shiftsAt);

}  // namespace vorlamm
