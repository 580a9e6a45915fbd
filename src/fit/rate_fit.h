#pragma once
// Fitting the exchange rate of a spin system to a measured spectrum.
//
// The model is y_i ~ a S(nu_i; k, delta, w) + b: S the program's own spectrum at the
// measured frequencies nu_i for the rate k, with an optional common frequency offset
// delta, an optional extra line width w and an optional zero-order phase phi, which makes
// S = cos(phi) absorption + sin(phi) dispersion (fit/lineshape_model.h; the series fit
// phases its spectra the same way); a the intensity scale, b a constant baseline.
// The minimiser (Ceres Solver's trust region) varies only theta = (ln k [, delta] [, w] [, phi]);
// for every theta, a and b are solved exactly (fit/scale_baseline.h), so it minimises the
// projected sum of squares ||y - P(theta) y||^2. ln k keeps the rate positive and makes
// equal steps mean equal factors across the decades a rate spans. Derivatives are central
// differences of the model. The minimiser works on the fast model unless the exact one is
// asked for; the fitted values, residuals and RMS reported are the exact model's. With a
// phase, that report mixes the exact model's own dispersion, the imaginary part of the
// same extended-format inverses whose real part is the absorption.
//
// Standard errors: at the optimum, Ceres computes the covariance (J^T J)^-1 of the full
// problem in (theta, a, b), J the Jacobian of the residuals y - a S(theta) - b, scaled by
// the residual variance s^2 = RSS / (m - p), p counting theta, a and b. The theta block
// of that matrix equals the covariance of the projected problem (its Schur complement),
// so the errors of the rate include its correlation with scale and baseline, and the
// two linear parameters are counted in the degrees of freedom.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fit/fit_progress.h"
#include "fit/fitted_value.h"
#include "fit/lineshape_model.h"

namespace vorlamm {

// The decades the coarse scan tries as starting rates, s^-1: 1e-2, 1e-1, ..., 1e7.
inline constexpr int kScanFirstDecade = -2;
inline constexpr int kScanLastDecade = 7;
// The rates the fit keeps within, s^-1: far outside any rate a lineshape can show, but
// finite, so that a step into a flat region cannot run off to where the arithmetic fails.
inline constexpr double kLowestRate = 1e-6;
inline constexpr double kHighestRate = 1e12;

struct RateFitOptions {
  std::optional<double> startRate;  // s^-1; without it, the best decade of the scan
  bool freeShift = false;
  bool freeWidth = false;
  bool freePhase = false;
  int maxIterations = 100;
  bool exact = false;  // iterate on the run's arithmetic instead of the fast model
  // Told of every iteration; a fit it asks to stop throws FitCancelled. Not owned.
  FitProgress* progress = nullptr;
};

struct RateFitResult {
  FittedValue rate;                    // s^-1; error k * sigma(ln k)
  std::optional<double> logRateError;  // sigma(ln k)
  FittedValue scale;
  FittedValue baseline;
  std::optional<FittedValue> shift;  // Hz, when fitted
  std::optional<FittedValue> width;  // Hz, when fitted
  std::optional<FittedValue> phase;  // degrees, when fitted
  double startRate = 0;
  double rmsResidual = 0;  // sqrt(RSS / m)
  std::size_t points = 0;
  int iterations = 0;
  long evaluations = 0;  // model spectra computed, the scan's and the derivatives' included
  bool converged = false;
  bool rateAtLimit = false;       // the rate ended on a bound of the fit: the data do not fix it
  std::string solverMessage;      // why the minimiser stopped
  std::vector<double> fitted;     // a S + b at each point
  std::vector<double> residuals;  // y - fitted
};

// Returns the number of parameters a fit with these options determines: theta, a and b.
int fittedParameterCount(const RateFitOptions& options);

// Returns the rate of the scan's decade whose projected sum of squares is smallest.
// Decades where the model fails are skipped; when all fail, the first failure is thrown.
// Throws FitCancelled when `progress` asks it to stop.
double scanDecades(LineshapeModel& model, std::span<const double> measured,
                   const FitProgress* progress = nullptr);

// Fits the model to `measured` (one value per model frequency, more values than fitted
// parameters). A fit that stops without converging still returns its best point, with
// converged false. Throws the model's errors when it fails at the starting point, and
// FitCancelled when options.progress asks it to stop.
RateFitResult fitRate(LineshapeModel& model, std::span<const double> measured, const RateFitOptions& options);

}  // namespace vorlamm
