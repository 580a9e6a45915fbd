#include "fit/rate_fit.h"

#include <ceres/ceres.h>

#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "base/errors.h"
#include "fit/least_squares.h"
#include "fit/scale_baseline.h"

namespace vorlamm {

namespace {

const double kLowestLogRate = std::log(kLowestRate);
const double kHighestLogRate = std::log(kHighestRate);
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

// Where the free parameters sit in theta, the one parameter block of the nonlinear
// parameters: ln k, then the shift, the width and the phase (radians) when they are free.
struct Layout {
  bool freeShift = false;
  bool freeWidth = false;
  bool freePhase = false;
  int shiftIndex = -1;
  int widthIndex = -1;
  int phaseIndex = -1;
  int count = 1;

  explicit Layout(const RateFitOptions& options)
      : freeShift(options.freeShift), freeWidth(options.freeWidth), freePhase(options.freePhase) {
    if (freeShift) shiftIndex = count++;
    if (freeWidth) widthIndex = count++;
    if (freePhase) phaseIndex = count++;
  }

  ModelParameters parameters(const double* theta) const {
    ModelParameters p;
    p.rate = std::exp(theta[0]);
    if (freeShift) p.shift = theta[shiftIndex];
    if (freeWidth) p.width = theta[widthIndex];
    if (freePhase) p.phase = theta[phaseIndex];
    return p;
  }
};

// What the residual functions share: the model, the data and the first error that is not
// merely a failing evaluation, to be raised once Ceres has returned.
struct FitContext {
  LineshapeModel& model;
  std::span<const double> measured;
  std::vector<double> spectrum;
  std::exception_ptr fault;
  FitProgress* progress = nullptr;

  // Computes the model spectrum; returns false where the arithmetic fails (Ceres then
  // takes a shorter step) or the fit is asked to stop. Exceptions never cross Ceres.
  bool computeSpectrum(const ModelParameters& p) {
    if (progress != nullptr && progress->cancelled()) return false;
    try {
      model.compute(p, spectrum);
      return true;
    } catch (const Error&) {
      return false;
    } catch (...) {
      if (!fault) fault = std::current_exception();
      return false;
    }
  }
};

// r(theta) = y - a(theta) S(theta) - b(theta), a and b solved exactly for each theta.
class ProjectedResidual {
 public:
  ProjectedResidual(FitContext& context, const Layout& layout) : context_(context), layout_(layout) {}
  bool operator()(double const* const* blocks, double* residuals) const {
    if (!context_.computeSpectrum(layout_.parameters(blocks[0]))) return false;
    const ScaleAndBaseline linear = fitScaleAndBaseline(context_.spectrum, context_.measured);
    residualsOf(context_.spectrum, context_.measured, linear, {residuals, context_.measured.size()});
    return true;
  }

 private:
  FitContext& context_;
  Layout layout_;
};

// r(theta, alpha, beta) = y - a0 alpha S(theta) - (b0 + sigma beta): the full residual,
// with the linear parameters measured relative to their optimum a0, b0 and the data's
// spread sigma, so that every column of the Jacobian has the size of the data. The
// parameter blocks are theta and (alpha, beta).
class FullResidual {
 public:
  FullResidual(FitContext& context, const Layout& layout, double a0, double b0, double sigma)
      : context_(context), layout_(layout), a0_(a0), b0_(b0), sigma_(sigma) {}
  bool operator()(double const* const* blocks, double* residuals) const {
    if (!context_.computeSpectrum(layout_.parameters(blocks[0]))) return false;
    const double* linear = blocks[1];
    const ScaleAndBaseline ab{a0_ * linear[0], b0_ + sigma_ * linear[1]};
    residualsOf(context_.spectrum, context_.measured, ab, {residuals, context_.measured.size()});
    return true;
  }

 private:
  FitContext& context_;
  Layout layout_;
  double a0_, b0_, sigma_;
};

// Returns the cost function of a residual with parameter blocks of the given sizes.
template <class Functor>
ceres::DynamicNumericDiffCostFunction<Functor, ceres::CENTRAL>* costFunction(
    Functor* functor, std::initializer_list<int> blockSizes, std::size_t residuals) {
  auto* cost = new ceres::DynamicNumericDiffCostFunction<Functor, ceres::CENTRAL>(functor);
  for (int size : blockSizes) cost->AddParameterBlock(size);
  cost->SetNumResiduals(static_cast<int>(residuals));
  return cost;
}

// Returns the projected sum of squares at a rate with no offset and no extra width.
double projectedSumOfSquares(LineshapeModel& model, std::span<const double> measured, double rate,
                             std::vector<double>& spectrum, std::vector<double>& residuals) {
  ModelParameters p;
  p.rate = rate;
  model.compute(p, spectrum);
  return residualsOf(spectrum, measured, fitScaleAndBaseline(spectrum, measured), residuals);
}

// Computes the covariance of the full problem at the optimum, in theta (ln k and the free
// shift, width and phase) and the linear block (alpha, beta), and fills in the standard
// errors of all of them. Leaves them empty when the Jacobian is rank deficient (a rate in the flat slow
// or fast limit, say) or has no degrees of freedom left.
void addStandardErrors(FitContext& context, const Layout& layout, double* theta, RateFitResult& result,
                       double sumOfSquares) {
  const int thetaCount = layout.count;
  const int p = thetaCount + 2;
  const std::size_t m = context.measured.size();
  if (m <= static_cast<std::size_t>(p)) return;

  const double sigma = spreadOf(context.measured);
  double linear[2] = {1.0, 0.0};  // alpha, beta at the optimum
  ceres::Problem::Options problemOptions;
  ceres::Problem problem(problemOptions);
  auto* functor = new FullResidual(context, layout, result.scale.value, result.baseline.value, sigma);
  problem.AddResidualBlock(costFunction(functor, {thetaCount, 2}, m), nullptr, theta, linear);

  ceres::Covariance::Options options;
  options.algorithm_type = ceres::DENSE_SVD;
  ceres::Covariance covariance(options);
  const std::vector<const double*> constBlocks = {theta, linear};
  if (!computeCovariance(covariance, constBlocks, problem)) return;
  std::vector<double> matrix(static_cast<std::size_t>(p * p));
  if (!covariance.GetCovarianceMatrix(constBlocks, matrix.data())) return;

  const double variance = sumOfSquares / static_cast<double>(m - static_cast<std::size_t>(p));
  auto errorOf = [&](int i) { return std::sqrt(matrix[static_cast<std::size_t>(i * p + i)] * variance); };
  result.logRateError = errorOf(0);
  result.rate.error = result.rate.value * *result.logRateError;
  if (result.shift) result.shift->error = errorOf(layout.shiftIndex);
  if (result.width) result.width->error = errorOf(layout.widthIndex);
  if (result.phase) result.phase->error = errorOf(layout.phaseIndex) * kDegreesPerRadian;
  result.scale.error = std::fabs(result.scale.value) * errorOf(thetaCount);
  result.baseline.error = sigma * errorOf(thetaCount + 1);
}

// Minimises the projected sum of squares over the parameters of `layout`, starting from
// and leaving the best point in theta (ln k, then the shift, the width and the phase when
// free).
Minimisation minimise(FitContext& context, const Layout& layout, double* theta, int maxIterations) {
  ceres::Problem problem;
  problem.AddResidualBlock(
      costFunction(new ProjectedResidual(context, layout), {layout.count}, context.measured.size()), nullptr,
      theta);
  problem.SetParameterLowerBound(theta, 0, kLowestLogRate);
  problem.SetParameterUpperBound(theta, 0, kHighestLogRate);
  if (layout.freeWidth) {
    problem.SetParameterLowerBound(theta, layout.widthIndex,
                                   -kNarrowingLimit * context.model.narrowestWidth());
  }

  // Tight tolerances: the model is exact, and data without noise should be met to the
  // last digits the arithmetic allows.
  ceres::Solver::Options options = solverOptions({1e-12, 1e-14, 1e-10}, maxIterations);
  options.linear_solver_type = ceres::DENSE_QR;
  return minimiseProblem(options, problem, context.progress);
}

// Sets the model's arithmetic for the time of a fit and restores the caller's after it.
class ArithmeticOfFit {
 public:
  ArithmeticOfFit(LineshapeModel& model, Arithmetic arithmetic)
      : model_(model), previous_(model.arithmetic()) {
    model.setArithmetic(arithmetic);
  }
  ~ArithmeticOfFit() { model_.setArithmetic(previous_); }
  ArithmeticOfFit(const ArithmeticOfFit&) = delete;
  ArithmeticOfFit& operator=(const ArithmeticOfFit&) = delete;

 private:
  LineshapeModel& model_;
  Arithmetic previous_;
};

}  // namespace

int fittedParameterCount(const RateFitOptions& options) { return Layout(options).count + 2; }

double scanDecades(LineshapeModel& model, std::span<const double> measured, const FitProgress* progress) {
  std::vector<double> spectrum(measured.size()), residuals(measured.size());
  double bestRate = 0;
  double bestSum = std::numeric_limits<double>::infinity();
  std::exception_ptr firstFailure;
  for (int decade = kScanFirstDecade; decade <= kScanLastDecade; ++decade) {
    throwIfCancelled(progress);
    const double rate = std::pow(10.0, decade);
    try {
      const double sum = projectedSumOfSquares(model, measured, rate, spectrum, residuals);
      if (sum < bestSum) {
        bestSum = sum;
        bestRate = rate;
      }
    } catch (const Error&) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (bestRate == 0 && firstFailure) std::rethrow_exception(firstFailure);
  return bestRate;
}

RateFitResult fitRate(LineshapeModel& model, std::span<const double> measured,
                      const RateFitOptions& options) {
  const long evaluationsBefore = model.evaluations();
  const ArithmeticOfFit arithmetic(model, options.exact ? Arithmetic::Exact : Arithmetic::Fast);
  RateFitResult result;
  result.points = measured.size();
  result.startRate = options.startRate ? *options.startRate : scanDecades(model, measured, options.progress);

  FitContext context{model, measured, std::vector<double>(measured.size()), nullptr, options.progress};
  // The starting point must be computable: its error is the user's to see.
  model.compute({result.startRate, 0, 0, {}}, context.spectrum);

  const Layout layout(options);
  double theta[4] = {std::log(result.startRate), 0.0, 0.0, 0.0};
  Minimisation outcome;
  if (layout.count > 1) {
    // The rate alone first: from a start far off, a free width could otherwise take the
    // broadening that belongs to the exchange and settle in the wrong regime.
    outcome = minimise(context, Layout(RateFitOptions{}), theta, options.maxIterations);
    if (context.fault) std::rethrow_exception(context.fault);
  }
  const Minimisation full = minimise(context, layout, theta, options.maxIterations);
  if (context.fault) std::rethrow_exception(context.fault);
  result.converged = full.converged;
  result.solverMessage = full.message;
  result.iterations = outcome.iterations + full.iterations;

  // Ceres leaves the parameters at the best point it evaluated.
  const ModelParameters best = layout.parameters(theta);
  // What the fit reports is the exact model's, whichever arithmetic the minimiser used.
  model.computeExact(best, context.spectrum, options.progress);
  const ScaleAndBaseline linear = fitScaleAndBaseline(context.spectrum, measured);
  result.residuals.resize(measured.size());
  const double sumOfSquares = residualsOf(context.spectrum, measured, linear, result.residuals);
  result.fitted.resize(measured.size());
  for (std::size_t i = 0; i < measured.size(); ++i) {
    result.fitted[i] =
        static_cast<double>(static_cast<long double>(linear.scale) * context.spectrum[i] + linear.baseline);
  }
  result.rate.value = best.rate;
  // Within a millionth of ln k from a bound counts as on it.
  result.rateAtLimit =
      std::fabs(theta[0] - kLowestLogRate) < 1e-6 || std::fabs(theta[0] - kHighestLogRate) < 1e-6;
  result.scale.value = linear.scale;
  result.baseline.value = linear.baseline;
  if (layout.freeShift) result.shift = FittedValue{best.shift, std::nullopt};
  if (layout.freeWidth) result.width = FittedValue{best.width, std::nullopt};
  if (layout.freePhase) result.phase = FittedValue{best.phase * kDegreesPerRadian, std::nullopt};
  result.rmsResidual = std::sqrt(sumOfSquares / static_cast<double>(measured.size()));

  addStandardErrors(context, layout, theta, result, sumOfSquares);
  if (context.fault) std::rethrow_exception(context.fault);
  throwIfCancelled(options.progress);
  result.evaluations = model.evaluations() - evaluationsBefore;
  return result;
}

}  // namespace vorlamm
