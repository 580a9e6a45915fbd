/*
 * Wraps the Ceres calls the fits share and computes the two measures they scale by. The
 * minimisation and both covariance overloads silence the logger before they reach Ceres, so
 * callers need no set-up call. The only lasting state is the process-wide log level, set once.
 */
#include "fit/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

namespace vorlamm {

void silenceSolverLogging() {
  static std::once_flag once;
  std::call_once(once, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
}

ceres::Solver::Options solverOptions(const Tolerances& tolerances, int maxIterations) {
  ceres::Solver::Options options;
  options.max_num_iterations = maxIterations;
  options.function_tolerance = tolerances.function;
  options.gradient_tolerance = tolerances.gradient;
  options.parameter_tolerance = tolerances.parameter;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  options.num_threads = 1;
  return options;
}

Minimisation minimiseProblem(ceres::Solver::Options options, ceres::Problem& problem, FitProgress* progress) {
  silenceSolverLogging();
  ProgressCallback callback(progress);
  // Ceres gets a raw pointer to a local; options is a by-value copy, so the pointer never reaches
  // the caller's options.
  options.callbacks.push_back(&callback);
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  // Checked after Solve, so that a run stopped on request ends in FitCancelled rather than in a
  // result that merely did not converge.
  throwIfCancelled(progress);
  // The first entry of the iteration log is the starting point.
  return {summary.termination_type == ceres::CONVERGENCE, summary.message,
          static_cast<int>(summary.iterations.empty() ? 0 : summary.iterations.size() - 1)};
}

bool computeCovariance(ceres::Covariance& covariance,
                       const std::vector<std::pair<const double*, const double*>>& blocks,
                       ceres::Problem& problem) {
  silenceSolverLogging();
  return covariance.Compute(blocks, &problem);
}

bool computeCovariance(ceres::Covariance& covariance, const std::vector<const double*>& blocks,
                       ceres::Problem& problem) {
  silenceSolverLogging();
  return covariance.Compute(blocks, &problem);
}

double spreadOf(std::span<const double> values) {
  long double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<long double>(values.size());
  long double sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  const double sigma = static_cast<double>(std::sqrt(sum / static_cast<long double>(values.size())));
  // Equal values give 0 and an empty span gives NaN; both fail the test and yield 1. For 2 and 6
  // the mean is 4 and sigma is sqrt(8 / 2) = 2.
  return sigma > 0 ? sigma : 1.0;
}

double narrowestWidth(const SpinSystemFile& system) {
  double narrowest = std::numeric_limits<double>::infinity();
  // The longest T2 decides: 0.1 s and 0.5 s give 3.18 Hz and 0.64 Hz, so 0.64 is returned. Without
  // sites the result stays infinite.
  for (double T2 : system.T2) {
    narrowest = std::min(narrowest, static_cast<double>(1.0L / (std::numbers::pi_v<long double> * T2)));
  }
  return narrowest;
}

}  // namespace vorlamm
