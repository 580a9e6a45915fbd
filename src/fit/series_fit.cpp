#include "fit/series_fit.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <utility>

#include "base/errors.h"
#include "base/float_env.h"
#include "fit/lineshape_model.h"
#include "fit/scale_baseline.h"
#include "fit/worker_threads.h"

namespace vorlamm {

namespace {

// An extra width may narrow the lines, but never to zero.
constexpr double kNarrowingLimit = 0.999;
// A spectrum's noise level that the global fit's residuals move by more than this fraction
// sets the weights anew, up to the given number of minimisations in all.
constexpr double kReweightingThreshold = 0.1;
constexpr int kWeightingPasses = 4;
// The lowest noise level a spectrum is given, as a fraction of its values' spread: far
// below any measured noise, above the model's rounding.
constexpr double kLowestNoiseFraction = 1e-9;
// Below this many model points per evaluation, threads cost more than they save.
constexpr std::size_t kPointsWorthAThread = 16384;

// Returns the narrowest natural line width 1/(pi T2) of the sites, in Hz.
double narrowestWidth(const SpinSystemFile& system) {
  double narrowest = std::numeric_limits<double>::infinity();
  for (double T2 : system.T2) narrowest = std::min(narrowest, 1 / (std::numbers::pi * T2));
  return narrowest;
}

// Returns the sample standard deviation of the data, 1 for data without spread.
double spreadOf(std::span<const double> values) {
  long double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<long double>(values.size());
  long double sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  const double sigma = static_cast<double>(std::sqrt(sum / static_cast<long double>(values.size())));
  return sigma > 0 ? sigma : 1.0;
}

// The scale and baseline of the full problem: r = y - a0 alpha S - (b0 + sigma beta), the
// linear block (alpha, beta) measured from the optimum so that every column of the
// Jacobian has the size of the data.
struct FullLinear {
  double a0 = 0, b0 = 0, sigma = 1;
};

// What the residual blocks of one fit share: the model, one fast lineshape and one set of
// scratch vectors per worker, and the first error that is not merely a failing evaluation,
// raised once Ceres has returned. Ceres evaluates the blocks one after another; the
// trials of one block run on the workers.
class FitContext {
 public:
  FitContext(const SpinSystemFile& system, const SeriesSpectrumModel& model, int workers,
             FitProgress* progress)
      : model_(model),
        progress_(progress),
        workers_(std::max(workers, 1)),
        widthFloor_(-kNarrowingLimit * narrowestWidth(system)) {
    for (int w = 0; w < workers_; ++w) lineshapes_.emplace_back(system);
    dispersion_.resize(static_cast<std::size_t>(workers_));
  }

  const SeriesSpectrumModel& model() const { return model_; }
  FitProgress* progress() const { return progress_; }
  bool cancelled() const { return progress_ != nullptr && progress_->cancelled(); }
  int workers() const { return workers_; }
  // Returns the lowest extra width a model may have, Hz: lines narrowed almost to nothing.
  double widthFloor() const { return widthFloor_; }
  FastLineshape& lineshape(int worker) { return lineshapes_[static_cast<std::size_t>(worker)]; }
  std::vector<double>& dispersion(int worker, std::size_t size) {
    std::vector<double>& d = dispersion_[static_cast<std::size_t>(worker)];
    if (d.size() != size) d.resize(size);
    return d;
  }

  // Keeps the first unexpected error; safe from several threads.
  void keepFault(std::exception_ptr fault) {
    std::lock_guard lock(mutex_);
    if (!fault_) fault_ = std::move(fault);
  }
  void raiseFault() {
    if (fault_) std::rethrow_exception(fault_);
  }

  // Scratch for the trials of one residual block: model spectra and residuals.
  std::vector<std::vector<double>> spectra, residuals;
  std::vector<char> succeeded;

 private:
  const SeriesSpectrumModel& model_;
  FitProgress* progress_;
  int workers_;
  double widthFloor_;
  std::vector<FastLineshape> lineshapes_;
  std::vector<std::vector<double>> dispersion_;
  std::mutex mutex_;
  std::exception_ptr fault_;
};

// The residuals of one spectrum: projected (scale and baseline solved for each trial) for
// the minimiser, or full (scale and baseline as a parameter block of their own) for the
// covariance. Parameter blocks: theta (2), the drift block when fitted, the spectrum's
// extras when any are fitted, and in the full form its linear block (2). Derivatives are
// central differences, the trials of a block computed on the context's workers.
class SpectrumCost final : public ceres::CostFunction {
 public:
  SpectrumCost(FitContext& context, const SeriesSpectrum& spectrum, std::span<const double> values,
               double noiseLevel, std::optional<FullLinear> full)
      : context_(context), spectrum_(spectrum), values_(values), weight_(1 / noiseLevel), full_(full) {
    const SeriesLayout& layout = context.model().layout();
    mutable_parameter_block_sizes()->push_back(2);
    if (layout.driftSize() > 0) mutable_parameter_block_sizes()->push_back(layout.driftSize());
    if (layout.extrasSize() > 0) mutable_parameter_block_sizes()->push_back(layout.extrasSize());
    if (full) mutable_parameter_block_sizes()->push_back(2);
    set_num_residuals(static_cast<int>(values.size()));
  }

  // Sets how far a unit of drift moves a site at the extreme temperature, Hz per ppm/K,
  // so that the drift's step moves no site by more than about 1e-4 Hz.
  void setDriftReach(double hzPerPpmPerK) { driftFloor_ = hzPerPpmPerK > 0 ? 1e-4 / hzPerPpmPerK : 1e-6; }

  // Leaves out the derivatives of these extras, which the minimiser holds constant.
  void hold(const std::vector<int>& extras) { held_ = extras; }

  bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
    const SeriesLayout& layout = context_.model().layout();
    const std::size_t m = values_.size();
    const int driftSize = layout.driftSize();
    const int extrasSize = layout.extrasSize();
    const int driftBlock = driftSize > 0 ? 1 : -1;
    const int extrasBlock = extrasSize > 0 ? (driftBlock > 0 ? 2 : 1) : -1;
    const int modelBlocks = 1 + (driftBlock > 0) + (extrasBlock > 0);
    const int linearBlock = full_ ? modelBlocks : -1;

    // The model's parameters as one vector: theta, drift, extras.
    std::vector<double> base(parameters[0], parameters[0] + 2);
    if (driftBlock > 0) base.insert(base.end(), parameters[driftBlock], parameters[driftBlock] + driftSize);
    if (extrasBlock > 0)
      base.insert(base.end(), parameters[extrasBlock], parameters[extrasBlock] + extrasSize);

    // A fit asked to stop fails every evaluation, which ends the iteration at once.
    if (context_.cancelled()) return false;
    if (extrasBlock > 0 && layout.widthIndex() >= 0 &&
        parameters[extrasBlock][layout.widthIndex()] < context_.widthFloor()) {
      return false;
    }

    // The columns to differentiate: every column of the model blocks whose Jacobian is asked for.
    // A column's derivative is (r(x + step) - r(x - back)) / (step + back): central, or
    // forward where stepping back would cross the lowest extra width.
    struct Column {
      int block, index, position;
      double step, back;
    };
    std::vector<Column> columns;
    std::vector<std::pair<int, int>> zeroColumns;  // (block, index) of held extras
    if (jacobians != nullptr) {
      int position = 0;
      const int sizes[3] = {2, driftSize, extrasSize};
      const int blocks[3] = {0, driftBlock, extrasBlock};
      for (int group = 0; group < 3; ++group) {
        if (blocks[group] < 0) continue;
        for (int k = 0; k < sizes[group]; ++k, ++position) {
          if (jacobians[blocks[group]] == nullptr) continue;
          if (group == 2 && std::find(held_.begin(), held_.end(), k) != held_.end()) {
            zeroColumns.push_back({blocks[group], k});
            continue;
          }
          const double x = base[static_cast<std::size_t>(position)];
          const double step = stepFor(group, k, x);
          const bool atFloor = group == 2 && k == layout.widthIndex() && x - step < context_.widthFloor();
          columns.push_back({blocks[group], k, position, step, atFloor ? 0.0 : step});
        }
      }
    }

    const std::size_t trials = 1 + 2 * columns.size();
    if (context_.spectra.size() < trials) {
      context_.spectra.resize(trials);
      context_.residuals.resize(trials);
    }
    context_.succeeded.assign(trials, 0);
    const FullLinear linear = full_.value_or(FullLinear{});
    const ScaleAndBaseline fixed =
        full_ ? ScaleAndBaseline{linear.a0 * parameters[linearBlock][0],
                                 linear.b0 + linear.sigma * parameters[linearBlock][1]}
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
                                 spectrum_.temperature, spectrum_.frequencies, s,
                                 context_.dispersion(worker, m));
        const ScaleAndBaseline ab = full_ ? fixed : fitScaleAndBaseline(s, values_);
        residualsOf(s, values_, ab, r);
        for (double& v : r) v *= weight_;
        context_.succeeded[t] = 1;
      } catch (const Error&) {
        // A failing evaluation: Ceres takes a shorter step.
      } catch (...) {
        context_.keepFault(std::current_exception());
      }
    };
    const bool spread = context_.workers() > 1 && trials > 1 && m * trials >= kPointsWorthAThread;
    runOnWorkers(trials, spread ? context_.workers() : 1, trial);

    for (std::size_t t = 0; t < trials; ++t) {
      if (!context_.succeeded[t]) return false;
    }
    std::copy(context_.residuals[0].begin(), context_.residuals[0].end(), residuals);
    if (jacobians == nullptr) return true;

    for (std::size_t c = 0; c < columns.size(); ++c) {
      const Column& column = columns[c];
      const std::vector<double>& plus = context_.residuals[1 + 2 * c];
      const std::vector<double>& minus = context_.residuals[2 + 2 * c];
      const int size = parameter_block_sizes()[static_cast<std::size_t>(column.block)];
      double* J = jacobians[column.block];
      for (std::size_t i = 0; i < m; ++i) {
        J[i * static_cast<std::size_t>(size) + static_cast<std::size_t>(column.index)] =
            (plus[i] - minus[i]) / (column.step + column.back);
      }
    }
    for (const auto& [block, index] : zeroColumns) {
      const int size = parameter_block_sizes()[static_cast<std::size_t>(block)];
      for (std::size_t i = 0; i < m; ++i)
        jacobians[block][i * static_cast<std::size_t>(size) + static_cast<std::size_t>(index)] = 0;
    }
    if (full_ && jacobians[linearBlock] != nullptr) {
      const std::vector<double>& s = context_.spectra[0];
      for (std::size_t i = 0; i < m; ++i) {
        jacobians[linearBlock][2 * i] = -linear.a0 * s[i] * weight_;
        jacobians[linearBlock][2 * i + 1] = -linear.sigma * weight_;
      }
    }
    return true;
  }

 private:
  // Returns the step of a central difference: relative to the value, with a floor in the
  // parameter's own unit (theta: none; drift: about 1e-4 Hz; offset and width: 1e-4 Hz;
  // phase: 1e-6 rad).
  double stepFor(int group, int index, double value) const {
    const double relative = 1e-6 * std::fabs(value);
    if (group == 0) return 1e-6 * std::max(1.0, std::fabs(value));
    if (group == 1) return std::max(relative, driftFloor_);
    const SeriesLayout& layout = context_.model().layout();
    if (index == layout.phaseIndex()) return std::max(relative, 1e-6);
    return std::max(relative, 1e-4);
  }

  FitContext& context_;
  const SeriesSpectrum& spectrum_;
  std::span<const double> values_;
  double weight_;
  std::optional<FullLinear> full_;
  double driftFloor_ = 1e-6;
  std::vector<int> held_;
};

// Returns Hz per ppm/K at the temperature farthest from the mean: how far a unit of drift
// moves a site.
double driftReach(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                  double meanTemperature) {
  double farthest = 0;
  for (const SeriesSpectrum& s : spectra)
    farthest = std::max(farthest, std::fabs(s.temperature - meanTemperature));
  return farthest * std::fabs(system.Larmour);
}

// The parameter blocks of a problem, in the order the cost functions take them.
std::vector<double*> blocksOf(SeriesParameters& p, std::size_t spectrum, const SeriesLayout& layout) {
  std::vector<double*> blocks{p.activation.data()};
  if (layout.driftSize() > 0) blocks.push_back(p.drift.data());
  if (layout.extrasSize() > 0) blocks.push_back(p.extras[spectrum].data());
  return blocks;
}

// How one run of the minimiser ended.
struct Minimisation {
  bool converged = false;
  std::string message;
  int iterations = 0;
};

// Minimises the sum of all spectra's projected squares over the blocks of `p`, starting
// from and leaving the best point in `p`.
// With `holdShape`, each spectrum's extra width and phase stay where they are.
Minimisation minimise(FitContext& context, const SpinSystemFile& system,
                      const std::vector<SeriesSpectrum>& spectra,
                      const std::vector<std::vector<double>>& values, const std::vector<double>& noiseLevels,
                      SeriesParameters& p, int maxIterations, bool holdShape = false) {
  const SeriesLayout& layout = context.model().layout();
  const double reach = driftReach(system, spectra, context.model().activation().meanTemperature());
  std::vector<int> held;
  if (layout.widthIndex() >= 0) held.push_back(layout.widthIndex());
  if (layout.phaseIndex() >= 0) held.push_back(layout.phaseIndex());
  ceres::Problem problem;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    auto* cost = new SpectrumCost(context, spectra[i], values[i], noiseLevels[i], std::nullopt);
    cost->setDriftReach(reach);
    // No bound on the width for Ceres, whose bounded steps take a line search with twice
    // the derivatives: a width below the floor fails to evaluate, and Ceres steps shorter.
    problem.AddResidualBlock(cost, nullptr, blocksOf(p, i, layout));
    if (holdShape && !held.empty()) {
      cost->hold(held);
      if (static_cast<int>(held.size()) == layout.extrasSize()) {
        problem.SetParameterBlockConstant(p.extras[i].data());
      } else {
        problem.SetManifold(p.extras[i].data(), new ceres::SubsetManifold(layout.extrasSize(), held));
      }
    }
  }

  ceres::Solver::Options options;
  // Each spectrum's extras appear in its own residuals only: the Schur complement
  // eliminates them block by block, leaving a system of the shared blocks.
  options.linear_solver_type = layout.extrasSize() > 0 ? ceres::DENSE_SCHUR : ceres::DENSE_QR;
  options.max_num_iterations = maxIterations;
  // The derivatives are differences of a double-precision model: tolerances a little
  // looser than the exact rate fit's.
  options.function_tolerance = 1e-10;
  options.gradient_tolerance = 1e-12;
  options.parameter_tolerance = 1e-9;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  // Ceres evaluates the blocks in turn; the trials within a block use the workers.
  options.num_threads = 1;
  ProgressCallback callback(context.progress());
  options.callbacks.push_back(&callback);
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  throwIfCancelled(context.progress());
  return {summary.termination_type == ceres::CONVERGENCE, summary.message,
          static_cast<int>(summary.iterations.empty() ? 0 : summary.iterations.size() - 1)};
}

// The model at the optimum for one spectrum.
struct SpectrumAtOptimum {
  ScaleAndBaseline linear;
  double sumOfSquares = 0;
  std::vector<double> model, fitted, residuals;
};

SpectrumAtOptimum evaluateAt(FitContext& context, const SeriesSpectrum& spectrum, const SeriesParameters& p,
                             std::size_t index) {
  SpectrumAtOptimum at;
  const std::size_t m = spectrum.values.size();
  at.model.resize(m);
  const SeriesLayout& layout = context.model().layout();
  context.model().compute(context.lineshape(0), p.activation.data(),
                          layout.driftSize() > 0 ? p.drift.data() : nullptr,
                          layout.extrasSize() > 0 ? p.extras[index].data() : nullptr, spectrum.temperature,
                          spectrum.frequencies, at.model, context.dispersion(0, m));
  at.linear = fitScaleAndBaseline(at.model, spectrum.values);
  at.residuals.resize(m);
  at.sumOfSquares = residualsOf(at.model, spectrum.values, at.linear, at.residuals);
  at.fitted.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    at.fitted[i] =
        static_cast<double>(static_cast<long double>(at.linear.scale) * at.model[i] + at.linear.baseline);
  }
  return at;
}

// The covariance of the full problem at the optimum, unscaled: the blocks a report needs.
struct FullCovariance {
  ThetaCovariance theta{};
  std::vector<double> drift;                  // driftSize x driftSize
  std::vector<std::vector<double>> extras;    // extrasSize x extrasSize per spectrum
  std::vector<std::array<double, 4>> linear;  // (alpha, beta) per spectrum
};

// The parameter blocks of the full problem in one buffer, in a fixed order: theta, the
// drift, then each spectrum's extras and linear block. Ceres orders the covariance's
// columns by the blocks' addresses; laid out this way, that order and with it every
// rounding of the factorisation is the same from run to run, whatever the heap did.
class FullBlocks {
 public:
  FullBlocks(const SeriesParameters& p, const SeriesLayout& layout, std::size_t spectra)
      : driftSize_(static_cast<std::size_t>(layout.driftSize())),
        extrasSize_(static_cast<std::size_t>(layout.extrasSize())) {
    values_.reserve(2 + driftSize_ + spectra * (extrasSize_ + 2));
    values_.insert(values_.end(), p.activation.begin(), p.activation.end());
    values_.insert(values_.end(), p.drift.begin(), p.drift.end());
    for (std::size_t i = 0; i < spectra; ++i) {
      values_.insert(values_.end(), p.extras[i].begin(), p.extras[i].end());
      values_.insert(values_.end(), {1.0, 0.0});
    }
  }

  double* activation() { return values_.data(); }
  double* drift() { return values_.data() + 2; }
  double* extras(std::size_t spectrum) { return drift() + driftSize_ + spectrum * (extrasSize_ + 2); }
  double* linear(std::size_t spectrum) { return extras(spectrum) + extrasSize_; }

  // The blocks of one spectrum's cost function, in the order it takes them.
  std::vector<double*> of(std::size_t spectrum) {
    std::vector<double*> blocks{activation()};
    if (driftSize_ > 0) blocks.push_back(drift());
    if (extrasSize_ > 0) blocks.push_back(extras(spectrum));
    blocks.push_back(linear(spectrum));
    return blocks;
  }

 private:
  std::size_t driftSize_, extrasSize_;
  std::vector<double> values_;
};

// Computes the covariance of the full problem with Ceres; nothing when the Jacobian is
// rank deficient.
std::optional<FullCovariance> fullCovariance(FitContext& context, const SpinSystemFile& system,
                                             const std::vector<SeriesSpectrum>& spectra,
                                             const std::vector<double>& noiseLevels,
                                             const SeriesParameters& p,
                                             const std::vector<SpectrumAtOptimum>& at) {
  const SeriesLayout& layout = context.model().layout();
  const double reach = driftReach(system, spectra, context.model().activation().meanTemperature());
  FullBlocks blocks(p, layout, spectra.size());
  ceres::Problem::Options problemOptions;
  ceres::Problem problem(problemOptions);
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    const FullLinear full{at[i].linear.scale, at[i].linear.baseline, spreadOf(spectra[i].values)};
    auto* cost = new SpectrumCost(context, spectra[i], spectra[i].values, noiseLevels[i], full);
    cost->setDriftReach(reach);
    problem.AddResidualBlock(cost, nullptr, blocks.of(i));
  }

  std::vector<std::pair<const double*, const double*>> wanted;
  wanted.emplace_back(blocks.activation(), blocks.activation());
  if (layout.driftSize() > 0) wanted.emplace_back(blocks.drift(), blocks.drift());
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    if (layout.extrasSize() > 0) wanted.emplace_back(blocks.extras(i), blocks.extras(i));
    wanted.emplace_back(blocks.linear(i), blocks.linear(i));
  }

  ceres::Covariance::Options options;
  // The Jacobian is sparse (each spectrum's own blocks touch its rows only); a sparse QR
  // factorisation handles hundreds of thousands of rows at once.
  options.algorithm_type = ceres::SPARSE_QR;
  options.num_threads = 1;
  ceres::Covariance covariance(options);
  // A rank-deficient Jacobian is an answer here (no errors), not a fault to log.
  const int logLevel = FLAGS_minloglevel;
  FLAGS_minloglevel = google::GLOG_FATAL;
  const bool computed = covariance.Compute(wanted, &problem);
  FLAGS_minloglevel = logLevel;
  context.raiseFault();
  throwIfCancelled(context.progress());
  if (!computed) return std::nullopt;

  FullCovariance result;
  bool ok = covariance.GetCovarianceBlock(blocks.activation(), blocks.activation(), result.theta.data());
  if (layout.driftSize() > 0) {
    result.drift.resize(static_cast<std::size_t>(layout.driftSize() * layout.driftSize()));
    ok = ok && covariance.GetCovarianceBlock(blocks.drift(), blocks.drift(), result.drift.data());
  }
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    if (layout.extrasSize() > 0) {
      result.extras.emplace_back(static_cast<std::size_t>(layout.extrasSize() * layout.extrasSize()));
      ok = ok &&
           covariance.GetCovarianceBlock(blocks.extras(i), blocks.extras(i), result.extras.back().data());
    }
    result.linear.emplace_back();
    ok = ok && covariance.GetCovarianceBlock(blocks.linear(i), blocks.linear(i), result.linear.back().data());
  }
  if (!ok) return std::nullopt;
  return result;
}

// The one-at-a-time fits, spread over the budget's threads, each on a model of its own.
std::vector<RateFitResult> fitOneAtATime(const SpinSystemFile& system,
                                         const std::vector<SeriesSpectrum>& spectra,
                                         const SeriesOptions& options, Notifier& notifier) {
  struct Outcome {
    RateFitResult fit;
    std::vector<std::string> notices;
    std::exception_ptr error;
  };
  class Collector final : public Notifier {
   public:
    explicit Collector(std::vector<std::string>& notices) : notices_(notices) {}
    void notice(const std::string& text) override { notices_.push_back(text); }

   private:
    std::vector<std::string>& notices_;
  };

  RateFitOptions rateOptions;
  rateOptions.freeShift = options.free.shift;
  rateOptions.freeWidth = options.free.width;
  rateOptions.maxIterations = options.maxIterations;
  rateOptions.progress = options.progress;

  std::vector<Outcome> outcomes(spectra.size());
  // One thread: the rate fit lowers glog's process-wide log level while it computes its
  // errors and restores it afterwards, which fits on several threads would race on. The
  // fits are independent; once that is thread-safe, they can share the budget's threads.
  runOnWorkers(spectra.size(), 1, [&](std::size_t i, int) {
    Outcome& o = outcomes[i];
    try {
      Collector collector(o.notices);
      LineshapeModel model(system, spectra[i].frequencies, collector);
      o.fit = fitRate(model, spectra[i].values, rateOptions);
    } catch (...) {
      o.error = std::current_exception();
    }
  });

  std::vector<RateFitResult> fits;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    for (const std::string& text : outcomes[i].notices) notifier.notice(spectra[i].file + ": " + text);
    if (outcomes[i].error) {
      try {
        std::rethrow_exception(outcomes[i].error);
      } catch (const FitCancelled&) {
        throw;
      } catch (const Error& error) {
        throw FitInputError(spectra[i].file + ": " + error.what());
      }
    }
    fits.push_back(std::move(outcomes[i].fit));
  }
  return fits;
}

// The Eyring line through the one-at-a-time rates: weighted by their errors when every
// rate has one, leaving out rates that ended on a limit of the rate fit while two
// temperatures remain. Returns the line and the number of rates it used.
std::pair<EyringResult, std::size_t> eyringThroughSingleRates(const std::vector<SeriesSpectrum>& spectra,
                                                              const std::vector<RateFitResult>& fits) {
  std::vector<EyringPoint> kept;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    if (!fits[i].rateAtLimit)
      kept.push_back({spectra[i].temperature, fits[i].rate.value, fits[i].rate.error});
  }
  const auto differentTemperatures = [](const std::vector<EyringPoint>& points) {
    for (const EyringPoint& p : points) {
      if (p.T != points.front().T) return true;
    }
    return false;
  };
  if (kept.size() < 2 || !differentTemperatures(kept)) {
    kept.clear();
    for (std::size_t i = 0; i < fits.size(); ++i)
      kept.push_back({spectra[i].temperature, fits[i].rate.value, std::nullopt});
  }
  const bool allErrors =
      std::all_of(kept.begin(), kept.end(), [](const EyringPoint& p) { return p.kError.has_value(); });
  if (!allErrors) {
    for (EyringPoint& p : kept) p.kError.reset();
  }
  return {fitEyring(kept), kept.size()};
}

double meanTemperatureOf(const std::vector<SeriesSpectrum>& spectra) {
  long double sum = 0;
  for (const SeriesSpectrum& s : spectra) sum += s.temperature;
  return static_cast<double>(sum / static_cast<long double>(spectra.size()));
}

SeriesParameters emptyParameters(const SeriesLayout& layout, std::size_t spectra) {
  SeriesParameters p;
  p.drift.assign(static_cast<std::size_t>(layout.driftSize()), 0.0);
  p.extras.assign(spectra, std::vector<double>(static_cast<std::size_t>(layout.extrasSize()), 0.0));
  return p;
}

// Returns a spectrum's noise level sqrt(RSS / (m - own parameters)), kept above a floor so
// that a spectrum fitted exactly keeps a finite weight.
double noiseLevelOf(double sumOfSquares, std::size_t m, std::size_t own, std::span<const double> values) {
  const double level = std::sqrt(sumOfSquares / static_cast<double>(m > own ? m - own : m));
  return std::max(level, kLowestNoiseFraction * spreadOf(values));
}

// Returns the noise level of a spectrum's points without a model: second differences of
// white noise of level s have the standard deviation sqrt(6) s, and their median absolute
// value is 0.6745 times that; the median passes over the few points where lines curve.
double noiseWithoutModel(std::span<const double> values) {
  if (values.size() < 3) return spreadOf(values);
  std::vector<double> differences;
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    differences.push_back(std::fabs(values[i + 1] - 2 * values[i] + values[i - 1]));
  }
  const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
  std::nth_element(differences.begin(), middle, differences.end());
  const double level = *middle / (0.6745 * std::sqrt(6.0));
  return std::max(level, kLowestNoiseFraction * spreadOf(values));
}

int workersFor(const SeriesOptions& options, ThreadLease& lease) {
  if (options.budget == nullptr) return 1;
  lease = options.budget->borrow(options.budget->size() - 1);
  return 1 + lease.count();
}

}  // namespace

int parametersPerSpectrum(const SeriesFreedoms& free) { return SeriesLayout(free, 0).extrasSize() + 2; }

SeriesFitResult fitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                          const SeriesOptions& options, Notifier& notifier) {
  if (spectra.size() < 2) throw InternalError("fitSeries needs two spectra");
  SeriesFitResult result;
  result.meanTemperature = meanTemperatureOf(spectra);
  const ActivationModel activation(result.meanTemperature);
  const SeriesLayout layout(options.free, system.n);
  const SeriesSpectrumModel model(system, activation, layout);

  // The two-step route gives the start.
  if (options.progress != nullptr) options.progress->stageStarted("one-at-a-time fits");
  const std::vector<RateFitResult> singles = fitOneAtATime(system, spectra, options, notifier);
  std::tie(result.twoStep, result.twoStepPoints) = eyringThroughSingleRates(spectra, singles);
  SeriesParameters p = emptyParameters(layout, spectra.size());
  p.activation = activation.fromEyringLine(result.twoStep.slope, result.twoStep.intercept);
  // Each spectrum's offset starts where its own fit put it; the extra width starts at 0,
  // since a spectrum's own fit may have narrowed its lines to make up for what only the
  // shared parameters can explain (a drift, a phase).
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    if (layout.shiftIndex() >= 0 && singles[i].shift)
      p.extras[i][layout.shiftIndex()] = singles[i].shift->value;
  }

  // Each spectrum weighs by its own noise level: first the level its points show without a
  // model, then, while the global fit leaves a spectrum a level that differs by more
  // than a tenth, the levels of the global fit's residuals.
  const auto own = static_cast<std::size_t>(parametersPerSpectrum(options.free));
  for (const SeriesSpectrum& s : spectra) result.noiseLevels.push_back(noiseWithoutModel(s.values));

  if (options.progress != nullptr) options.progress->stageStarted("global fit");
  ThreadLease lease;
  FitContext context(system, model, workersFor(options, lease), options.progress);
  std::vector<std::vector<double>> values;
  for (const SeriesSpectrum& s : spectra) values.push_back(s.values);
  Minimisation outcome;
  std::vector<SpectrumAtOptimum> at;
  if (layout.widthIndex() >= 0 || layout.phaseIndex() >= 0) {
    // The shared parameters and the offsets first, the line shapes held: a free width or
    // phase could otherwise take up, far from the optimum, what belongs to the drift or
    // the rates, and pin itself against the narrowest width.
    const Minimisation run =
        minimise(context, system, spectra, values, result.noiseLevels, p, options.maxIterations, true);
    context.raiseFault();
    outcome.iterations += run.iterations;
  }
  for (int pass = 0; pass < kWeightingPasses; ++pass) {
    const Minimisation run =
        minimise(context, system, spectra, values, result.noiseLevels, p, options.maxIterations);
    context.raiseFault();
    outcome = {run.converged, run.message, outcome.iterations + run.iterations};
    at.clear();
    for (std::size_t i = 0; i < spectra.size(); ++i) at.push_back(evaluateAt(context, spectra[i], p, i));
    bool moved = false;
    std::vector<double> levels;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
      levels.push_back(noiseLevelOf(at[i].sumOfSquares, spectra[i].values.size(), own, spectra[i].values));
      moved = moved || std::fabs(levels[i] / result.noiseLevels[i] - 1) > kReweightingThreshold;
    }
    // The weights stay those the last minimisation used.
    if (!moved || pass + 1 == kWeightingPasses) break;
    result.noiseLevels = levels;
  }
  result.converged = outcome.converged;
  result.solverMessage = outcome.message;
  result.iterations = outcome.iterations;
  result.optimum = p;

  // The weighted residual variance.
  long double weightedSquares = 0;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    weightedSquares +=
        at[i].sumOfSquares / (static_cast<long double>(result.noiseLevels[i]) * result.noiseLevels[i]);
    result.points += spectra[i].values.size();
  }
  result.parameters = 2 + static_cast<std::size_t>(layout.driftSize()) + spectra.size() * own;
  const bool degreesLeft = result.points > result.parameters;
  result.residualVariance =
      degreesLeft
          ? static_cast<double>(weightedSquares / static_cast<long double>(result.points - result.parameters))
          : 0;
  const std::optional<FullCovariance> covariance =
      degreesLeft ? fullCovariance(context, system, spectra, result.noiseLevels, p, at) : std::nullopt;
  const double s2 = result.residualVariance;

  // The shared quantities.
  if (covariance) {
    ThetaCovariance scaled = covariance->theta;
    for (double& c : scaled) c *= s2;
    result.thetaCovariance = scaled;
  }
  const ThetaFunction dH = activation.enthalpy(p.activation);
  const ThetaFunction dS = activation.entropy(p.activation);
  result.dH = withError(dH, result.thetaCovariance);
  result.dS = withError(dS, result.thetaCovariance);
  result.dG298 =
      withError(activation.freeEnergy(p.activation, kReferenceTemperature), result.thetaCovariance);
  if (result.thetaCovariance && result.dH.error && result.dS.error && *result.dH.error > 0 &&
      *result.dS.error > 0) {
    result.dHdSCovariance = covarianceOf(dH, dS, *result.thetaCovariance);
    result.dHdSCorrelation = *result.dHdSCovariance / (*result.dH.error * *result.dS.error);
  }
  if (layout.driftSize() > 0) {
    result.driftAboutMean = layout.driftAboutMean();
    const std::vector<double> drifts = layout.siteDrifts(p.drift);
    const auto k = static_cast<std::size_t>(layout.driftSize());
    for (int j = 0; j < layout.sites(); ++j) {
      FittedValue d{drifts[static_cast<std::size_t>(j)], std::nullopt};
      if (covariance) {
        double variance = 0;
        for (std::size_t a = 0; a < k; ++a) {
          for (std::size_t b = 0; b < k; ++b) {
            variance += layout.driftBasis(j, static_cast<int>(a)) * covariance->drift[a * k + b] *
                        layout.driftBasis(j, static_cast<int>(b));
          }
        }
        d.error = std::sqrt(std::max(variance, 0.0) * s2);
      }
      result.drift.push_back(d);
    }
  }

  // Each spectrum's quantities.
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    SeriesSpectrumFit f;
    const double T = spectra[i].temperature;
    const FittedValue logRate = withError(activation.logRate(p.activation, T), result.thetaCovariance);
    f.rate.value = std::exp(logRate.value);
    f.logRateError = logRate.error;
    if (logRate.error) f.rate.error = f.rate.value * *logRate.error;
    f.dG = withError(activation.freeEnergy(p.activation, T), result.thetaCovariance);
    f.single = singles[i];
    f.scale.value = at[i].linear.scale;
    f.baseline.value = at[i].linear.baseline;
    if (covariance) {
      const std::array<double, 4>& c = covariance->linear[i];
      f.scale.error = std::fabs(at[i].linear.scale) * std::sqrt(std::max(c[0], 0.0) * s2);
      f.baseline.error = spreadOf(spectra[i].values) * std::sqrt(std::max(c[3], 0.0) * s2);
    }
    const auto extra = [&](int index, double factor) {
      FittedValue v{p.extras[i][static_cast<std::size_t>(index)] * factor, std::nullopt};
      if (covariance) {
        const auto e = static_cast<std::size_t>(layout.extrasSize());
        const auto k = static_cast<std::size_t>(index);
        v.error = std::fabs(factor) * std::sqrt(std::max(covariance->extras[i][k * e + k], 0.0) * s2);
      }
      return v;
    };
    if (layout.shiftIndex() >= 0) f.shift = extra(layout.shiftIndex(), 1.0);
    if (layout.widthIndex() >= 0) f.width = extra(layout.widthIndex(), 1.0);
    if (layout.phaseIndex() >= 0) f.phase = extra(layout.phaseIndex(), 180 / std::numbers::pi);
    f.rmsResidual = std::sqrt(at[i].sumOfSquares / static_cast<double>(spectra[i].values.size()));
    f.fitted = std::move(at[i].fitted);
    f.residuals = std::move(at[i].residuals);
    result.spectra.push_back(std::move(f));
  }
  return result;
}

SeriesRefit refitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                        const std::vector<std::vector<double>>& values, const SeriesFitResult& fit,
                        const SeriesOptions& options) {
  const double meanTemperature = fit.meanTemperature;
  const SeriesParameters& start = fit.optimum;
  const SeriesLayout layout(options.free, system.n);
  const SeriesSpectrumModel model(system, ActivationModel(meanTemperature), layout);
  FitContext context(system, model, 1, options.progress);
  SeriesRefit refit{start, false};
  const Minimisation outcome =
      minimise(context, system, spectra, values, fit.noiseLevels, refit.parameters, options.maxIterations);
  context.raiseFault();
  refit.converged = outcome.converged;
  return refit;
}

}  // namespace vorlamm
