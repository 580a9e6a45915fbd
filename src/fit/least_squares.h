#pragma once
// What the rate fit and the series fit share of their Ceres Solver plumbing: one quiet
// logger for the process, a minimisation that reports progress and stops when asked, a
// covariance that treats a rank-deficient Jacobian as an answer, and the two measures
// both fits scale by.

#include <ceres/ceres.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/spin_system.h"
#include "fit/fit_progress.h"

namespace vorlamm {

// An extra width may narrow the lines, but never to zero: it stays above this fraction of
// minus the narrowest natural width.
inline constexpr double kNarrowingLimit = 0.999;

// Silences Ceres' logging (glog) for the rest of the process; the first call does it,
// later calls do nothing. A rank-deficient Jacobian is an answer of the fits (no errors),
// not a fault to log, and the fits report everything else themselves. Safe from any
// thread.
void silenceSolverLogging();

// How one run of the minimiser ended.
struct Minimisation {
  bool converged = false;
  std::string message;
  int iterations = 0;  // the starting point not counted
};

// Returns solver options for a small dense problem: no output, one thread (the fits
// spread their own work), the given tolerances and iteration limit.
struct Tolerances {
  double function = 0;
  double gradient = 0;
  double parameter = 0;
};
ceres::Solver::Options solverOptions(const Tolerances& tolerances, int maxIterations);

// Minimises `problem` with `options`, telling `progress` of every iteration. Throws
// FitCancelled when `progress` asked the fit to stop; the parameters then hold the best
// point found.
Minimisation minimiseProblem(ceres::Solver::Options options, ceres::Problem& problem, FitProgress* progress);

// Computes the covariance of `blocks` in `problem`; false when the Jacobian is rank
// deficient.
bool computeCovariance(ceres::Covariance& covariance,
                       const std::vector<std::pair<const double*, const double*>>& blocks,
                       ceres::Problem& problem);
bool computeCovariance(ceres::Covariance& covariance, const std::vector<const double*>& blocks,
                       ceres::Problem& problem);

// Returns the root-mean-square deviation of the values from their mean (divided by n, not
// n - 1), 1 for values without spread: the unit in which the fits measure a baseline.
double spreadOf(std::span<const double> values);

// Returns the narrowest natural line width 1/(pi T2) of the sites, in Hz: an extra width
// must stay above its negative for every line to keep a positive width.
double narrowestWidth(const SpinSystemFile& system);

}  // namespace vorlamm
