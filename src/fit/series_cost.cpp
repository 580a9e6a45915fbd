/*
 * Turns one spectrum of a series into weighted residuals and finite-difference Jacobians for
 * Ceres. Evaluate flattens the parameter blocks into one vector, picks the columns to
 * differentiate, computes the base point and two shifted points per column as numbered trials,
 * then reads the Jacobian off their residuals. The trials live in scratch vectors of the shared
 * context, so evaluations that use the same context must run one after another. An Error in a
 * trial only fails the evaluation; any other exception also waits in the context until raiseFault
 * is called after the solver has returned.
 */
#include "fit/series_cost.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/errors.h"
#include "fit/least_squares.h"
#include "fit/scale_baseline.h"
#include "fit/worker_threads.h"

namespace vorlamm {

namespace {

// Below this many model points per evaluation, threads cost more than they save.
constexpr std::size_t kPointsWorthAThread = 16384;

}  // namespace

double driftReach(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                  double shiftsAt) {
  double farthest = 0;
  // With temperatures 280, 300 and 340 and a reference of 290 the farthest distance is 50; a
  // Larmour value of 400 then gives 20000. The result is 0 when every spectrum lies at the
  // reference, a case the SpectrumCost constructor covers with a fixed floor.
  for (const SeriesSpectrum& s : spectra) farthest = std::max(farthest, std::fabs(s.temperature - shiftsAt));
  return farthest * std::fabs(system.Larmour);
}

SeriesFitContext::SeriesFitContext(const SpinSystemFile& system, const SeriesSpectrumModel& model,
                                   int workers, FitProgress* progress)
    : model_(model),
      progress_(progress),
      workers_(std::max(workers, 1)),
      widthFloor_(-kNarrowingLimit * narrowestWidth(system)) {
  // With several workers each computes its spectra on its own thread.
  for (int w = 0; w < workers_; ++w) lineshapes_.emplace_back(system, workers_ > 1 ? 1U : 0U);
  dispersion_.resize(static_cast<std::size_t>(workers_));
}

std::vector<double>& SeriesFitContext::dispersion(int worker, std::size_t size) {
  // The reference stays valid between calls and the contents carry over from the worker's previous
  // trial, so two threads must never use the same worker number at once.
  std::vector<double>& d = dispersion_[static_cast<std::size_t>(worker)];
  if (d.size() != size) d.resize(size);
  return d;
}

void SeriesFitContext::keepFault(std::exception_ptr fault) {
  std::lock_guard lock(mutex_);
  // Trials can fail on several threads at once; only the first error to take the lock is kept.
  if (!fault_) fault_ = std::move(fault);
}

void SeriesFitContext::raiseFault() {
  if (fault_) std::rethrow_exception(fault_);
}

// Keeps references to the context and the spectrum and a view of the values, so all three must
// outlive the cost. The noise level must not be zero, since its inverse becomes the weight.
SpectrumCost::SpectrumCost(SeriesFitContext& context, const SeriesSpectrum& spectrum,
                           std::span<const double> values, SpectrumCostSetup setup)
    : context_(context),
      spectrum_(spectrum),
      values_(values),
      weight_(1 / setup.noiseLevel),
      full_(setup.full),
      // The drift's step moves no site by more than about 1e-4 Hz.
      driftFloor_(setup.driftReach > 0 ? 1e-4 / setup.driftReach : 1e-6),
      shiftFloor_(setup.shiftReach > 0 ? 1e-4 / setup.shiftReach : 1e-6),
      held_(std::move(setup.held)) {
  const SeriesLayout& layout = context.model().layout();
  // Blocks are numbered in the order their sizes are pushed, and callers must pass their pointers
  // in that order. Without a drift block, for example, extras become block 1 and the linear block
  // 2.
  int next = 1;
  mutable_parameter_block_sizes()->push_back(2);
  if (layout.driftSize() > 0) {
    blocks_.drift = next++;
    mutable_parameter_block_sizes()->push_back(layout.sharedSize());
  }
  if (layout.extrasSize() > 0) {
    blocks_.extras = next++;
    mutable_parameter_block_sizes()->push_back(layout.extrasSize());
  }
  if (full_) {
    blocks_.linear = next++;
    mutable_parameter_block_sizes()->push_back(2);
  }
  set_num_residuals(static_cast<int>(values.size()));
}

bool SpectrumCost::Evaluate(double const* const* parameters, double* residuals, double** jacobians) const {
  // A fit asked to stop fails every evaluation, which ends the iteration at once.
  if (context_.cancelled()) return false;
  const SeriesLayout& layout = context_.model().layout();
  // An extra width below the floor is refused before any spectrum is computed.
  if (blocks_.extras > 0 && layout.widthIndex() >= 0 &&
      parameters[blocks_.extras][layout.widthIndex()] < context_.widthFloor()) {
    return false;
  }
  const std::vector<double> base = modelParameters(parameters);
  std::vector<std::pair<int, int>> zeroColumns;
  // Without a Jacobian request there are no columns, and only the base point is computed.
  const std::vector<Column> columns =
      jacobians != nullptr ? columnsToDifferentiate(base, jacobians, zeroColumns) : std::vector<Column>{};
  if (!computeTrials(parameters, base, columns)) return false;
  std::copy(context_.residuals[0].begin(), context_.residuals[0].end(), residuals);
  if (jacobians != nullptr) fillJacobians(jacobians, columns, zeroColumns);
  return true;
}

std::vector<double> SpectrumCost::modelParameters(double const* const* parameters) const {
  const SeriesLayout& layout = context_.model().layout();
  std::vector<double> base(parameters[0], parameters[0] + 2);
  if (blocks_.drift > 0)
    base.insert(base.end(), parameters[blocks_.drift], parameters[blocks_.drift] + layout.sharedSize());
  if (blocks_.extras > 0)
    base.insert(base.end(), parameters[blocks_.extras], parameters[blocks_.extras] + layout.extrasSize());
  return base;
}

std::vector<SpectrumCost::Column> SpectrumCost::columnsToDifferentiate(
    const std::vector<double>& base, double** jacobians, std::vector<std::pair<int, int>>& zeroColumns) const {
  const SeriesLayout& layout = context_.model().layout();
  std::vector<Column> columns;
  int position = 0;
  const int sizes[3] = {2, layout.sharedSize(), layout.extrasSize()};
  const int blocks[3] = {0, blocks_.drift, blocks_.extras};
  for (int group = 0; group < 3; ++group) {
    // An absent block leaves position where it is, because modelParameters leaves that block out
    // of the vector too.
    if (blocks[group] < 0) continue;
    for (int k = 0; k < sizes[group]; ++k, ++position) {
      // Ceres passes null for a block whose derivatives it does not need. Skipping a column here
      // or below still advances position, so later columns keep their place in the vector.
      if (jacobians[blocks[group]] == nullptr) continue;
      if (group == 2 && std::find(held_.begin(), held_.end(), k) != held_.end()) {
        zeroColumns.push_back({blocks[group], k});
        continue;
      }
      const double x = base[static_cast<std::size_t>(position)];
      const double step = stepFor(group, k, x);
      // A backward step across the floor would leave the allowed widths, so back becomes 0 and the
      // difference runs from the base point forward.
      const bool atFloor = group == 2 && k == layout.widthIndex() && x - step < context_.widthFloor();
      columns.push_back({blocks[group], k, position, step, atFloor ? 0.0 : step});
    }
  }
  return columns;
}

bool SpectrumCost::computeTrials(double const* const* parameters, const std::vector<double>& base,
                                 const std::vector<Column>& columns) const {
  const std::size_t m = values_.size();
  const int driftSize = context_.model().layout().sharedSize();
  // Column c owns trials 1 + 2c (step forward) and 2 + 2c (step back); three columns make seven
  // trials.
  const std::size_t trials = 1 + 2 * columns.size();
  // The scratch grows before the workers start, so no vector of vectors is reallocated while they
  // write to their own elements. It never shrinks, and entries past the current trials are left
  // over from earlier calls.
  if (context_.spectra.size() < trials) {
    context_.spectra.resize(trials);
    context_.residuals.resize(trials);
  }
  // One char per trial lets threads set their flags without sharing a byte, which packed bools
  // would not allow.
  context_.succeeded.assign(trials, 0);
  const ScaleAndBaseline fixed =
      full_ ? ScaleAndBaseline{full_->a0 * parameters[blocks_.linear][0],
                               full_->b0 + full_->sigma * parameters[blocks_.linear][1]}
            : ScaleAndBaseline{};

  auto trial = [&](std::size_t t, int worker) {
    std::vector<double> p = base;
    if (t > 0) {
      const Column& c = columns[(t - 1) / 2];
      p[static_cast<std::size_t>(c.position)] += (t % 2 == 1 ? c.step : -c.back);
    }
    std::vector<double>& s = context_.spectra[t];
    std::vector<double>& r = context_.residuals[t];
    s.resize(m);
    r.resize(m);
    try {
      context_.model().compute(context_.lineshape(worker), p.data(), p.data() + 2, p.data() + 2 + driftSize,
                               spectrum_.temperature, spectrum_.frequencies, s, context_.dispersion(worker, m));
      // In the projected form scale and baseline are solved again for each trial, so the
      // differences also include how they respond to the shifted parameter.
      const ScaleAndBaseline ab = full_ ? fixed : fitScaleAndBaseline(s, values_);
      residualsOf(s, values_, ab, r);
      for (double& v : r) v *= weight_;
      // Set last, so an exception anywhere above leaves the trial marked as failed.
      context_.succeeded[t] = 1;
    } catch (const Error&) {
      // A failing evaluation: Ceres takes a shorter step.
    } catch (...) {
      context_.keepFault(std::current_exception());
    }
  };
  // With 4096 points, two columns give 5 trials and 20480 points, enough to spread; one column
  // gives 12288 and stays on one thread.
  const bool spread = context_.workers() > 1 && trials > 1 && m * trials >= kPointsWorthAThread;
  runOnWorkers(trials, spread ? context_.workers() : 1, trial);
  return std::all_of(context_.succeeded.begin(), context_.succeeded.begin() + static_cast<std::ptrdiff_t>(trials),
                     [](char ok) { return ok != 0; });
}

void SpectrumCost::fillJacobians(double** jacobians, const std::vector<Column>& columns,
                                 const std::vector<std::pair<int, int>>& zeroColumns) const {
  const std::size_t m = values_.size();
  const auto sizeOf = [&](int block) {
    return static_cast<std::size_t>(parameter_block_sizes()[static_cast<std::size_t>(block)]);
  };
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const Column& column = columns[c];
    const std::vector<double>& plus = context_.residuals[1 + 2 * c];
    const std::vector<double>& minus = context_.residuals[2 + 2 * c];
    const std::size_t size = sizeOf(column.block);
    double* J = jacobians[column.block];
    for (std::size_t i = 0; i < m; ++i) {
      // Ceres stores each block row by row, one row per residual. Dividing by step + back serves
      // both cases: 2 × step when central, step alone when back is 0.
      J[i * size + static_cast<std::size_t>(column.index)] = (plus[i] - minus[i]) / (column.step + column.back);
    }
  }
  // Held extras had no trials, but their columns must still be written, as Ceres reads the whole
  // block.
  for (const auto& [block, index] : zeroColumns) {
    const std::size_t size = sizeOf(block);
    for (std::size_t i = 0; i < m; ++i) jacobians[block][i * size + static_cast<std::size_t>(index)] = 0;
  }
  // The residuals are linear in alpha and beta, so these derivatives are exact and need only the
  // base spectrum of trial 0.
  if (full_ && jacobians[blocks_.linear] != nullptr) {
    const std::vector<double>& s = context_.spectra[0];
    for (std::size_t i = 0; i < m; ++i) {
      jacobians[blocks_.linear][2 * i] = -full_->a0 * s[i] * weight_;
      jacobians[blocks_.linear][2 * i + 1] = -full_->sigma * weight_;
    }
  }
}

// The step is relative to the value, with a floor in the parameter's own unit (theta:
// none; a site's correction: 1e-4 Hz; drift: about 1e-4 Hz at the farthest temperature;
// offset and width: 1e-4 Hz; phase: 1e-6 rad).
double SpectrumCost::stepFor(int group, int index, double value) const {
  const double relative = 1e-6 * std::fabs(value);
  // A value of 20 steps by 2e-5, while anything between -1 and 1 steps by 1e-6, so the step is
  // never zero.
  if (group == 0) return 1e-6 * std::max(1.0, std::fabs(value));
  if (group == 1)
    return std::max(relative, index < context_.model().layout().driftSize() ? shiftFloor_ : driftFloor_);
  if (index == context_.model().layout().phaseIndex()) return std::max(relative, 1e-6);
  // An offset of 50 Hz takes the floor of 1e-4, since its relative step is only 5e-5; at 500 Hz
  // the relative step of 5e-4 wins.
  return std::max(relative, 1e-4);
}

}  // namespace vorlamm
