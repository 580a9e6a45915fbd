#pragma once
// One fit for a whole temperature series: the activation parameters shared by all
// spectra, fitted to all of them at once.
//
// Each spectrum i, recorded at T_i, is modelled as y ~ a_i S(nu; k(T_i), extras_i, drift) + b_i:
// S the fast lineshape (model/fast_lineshape.h) at the rate of transition-state theory
// for T_i (fit/series_activation.h), a_i and b_i the spectrum's scale and baseline,
// solved exactly for every trial as the rate fit solves them (fit/scale_baseline.h).
// Ceres Solver varies one parameter block per group: the shared activation block theta,
// the shared drift block and each spectrum's block of extras (fit/series_model.h); the
// derivatives are central differences of the model, computed on the threads the budget
// lends.
//
// Each spectrum's residuals are divided by its own noise level: spectra recorded with
// different gains, or whose tall narrow lines carry more absolute noise, then count by
// what they tell, not by their size. The level is what the spectrum's points show without
// a model (from the median of their second differences, fit/series_noise.h), fixed
// before the fit and never re-estimated from its residuals: a spectrum the model does not
// describe keeps its weight and shows a chi-square per point well above 1.
// Where a free width or phase is fitted, a first run holds them at zero, so that they
// cannot take up, far from the optimum, what belongs to the shared parameters.
//
// Start values come from the two-step route: every spectrum's rate fitted on its own
// (fit/rate_fit.h, the decade scan, with the offset and the extra width when they are
// free), and the Eyring line through those rates (fit/activation.h); each offset starts
// where the spectrum's own fit put it. The result reports both. The one-at-a-time fits
// run on the calling thread. With the drift free, the sites' shifts at the reference
// temperature and their drifts start from the resolved lines of the slow-exchange
// spectra, and the offsets with them (fit/series_shift_start.h). The global fit then runs
// from that start, from two with the same ΔG‡ at the mean temperature and ΔH‡ 25 kJ/mol
// lower and higher, and from two with the same ΔH‡ and the rate at the mean temperature
// ten times lower and higher (a spectrum started on the other side of coalescence), and,
// with the drift free, from the file's shifts as well; the lowest chi-square wins, and
// another start ending as low with another ΔH‡ is a warning.
//
// The steps live in files of their own: fit/series_start.h (the start),
// fit/series_minimise.h with fit/series_cost.h (the minimisation), fit/series_covariance.h
// (the errors) and fit/series_results.h (what is reported).
//
// Standard errors: at the optimum, Ceres computes the covariance of the full (weighted)
// problem, in which every spectrum also has its scale and baseline as a block. When the
// chi-square per degree of freedom sum(RSS_i / level_i^2) / (points - parameters), all
// parameters counted, exceeds 1, the covariance is scaled by it (a misfit widens the
// errors); otherwise it stands as the noise gives it. The result says which.
// The errors of the activation parameters therefore carry their correlations with every
// other parameter.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/spin_system.h"
#include "core/thread_budget.h"
#include "fit/activation.h"
#include "fit/fit_progress.h"
#include "fit/fit_warning.h"
#include "fit/fitted_value.h"
#include "fit/rate_fit.h"
#include "fit/series_activation.h"
#include "fit/series_model.h"

namespace vorlamm {

// One measured spectrum of a series, restricted to the fitted window.
struct SeriesSpectrum {
  std::string file;                 // as the user named it
  double temperature = 0;           // K
  std::vector<double> x;            // frequencies in the file's unit
  bool xInPpm = false;              // the unit of x
  std::vector<double> frequencies;  // Hz
  std::vector<double> values;
};

struct SeriesOptions {
  SeriesFreedoms free;
  // The temperature at which the spin system's shifts hold, K; none: the series' lowest,
  // where a user reads resolved lines.
  std::optional<double> shiftsAt;
  // With the drift free: whether the sites' shifts and drifts start from the resolved
  // lines of the slow-exchange spectra (fit/series_shift_start.h), the file's shifts
  // kept as one more start; otherwise they start from the file's shifts alone.
  bool shiftsFromData = true;
  int maxIterations = 100;
  // Threads for the derivatives of the global fit beyond the calling thread; null: the
  // calling thread alone.
  ThreadBudget* budget = nullptr;
  // Told of every iteration; a fit it asks to stop throws FitCancelled. Not owned.
  FitProgress* progress = nullptr;
};

// What the series fit found for one spectrum.
struct SeriesSpectrumFit {
  FittedValue rate;                    // k(T) of the global fit, s^-1
  std::optional<double> logRateError;  // sigma(ln k)
  FittedValue dG;                      // kJ/mol at the spectrum's temperature
  RateFitResult single;                // the spectrum's rate fitted on its own
  FittedValue scale;
  FittedValue baseline;
  std::optional<FittedValue> shift;  // Hz, when free
  std::optional<FittedValue> width;  // Hz, when free
  std::optional<FittedValue> phase;  // degrees, when free
  double rmsResidual = 0;            // sqrt(RSS / points) of this spectrum
  double noiseLevel = 0;             // the noise its points show without a model
  double chiSquarePerPoint = 0;      // RSS / (noiseLevel^2 points): about 1 for a fit to the noise
  std::vector<double> fitted;        // a S + b at each point
  std::vector<double> residuals;     // y - fitted
};

struct SeriesFitResult {
  double meanTemperature = 0;  // K, the centre of the parametrisation
  double shiftsAt = 0;         // K, where the spin system's shifts hold and the drifts start
  bool shiftsAtGiven = false;  // the caller gave it; otherwise the series' lowest temperature
  SeriesParameters optimum;
  std::optional<ThetaCovariance> thetaCovariance;  // scaled by the residual variance
  FittedValue dH;                                  // kJ/mol
  FittedValue dS;                                  // J/(mol K)
  FittedValue dG298;                               // kJ/mol at kReferenceTemperature
  std::optional<double> dHdSCovariance;            // kJ/mol times J/(mol K)
  std::optional<double> dHdSCorrelation;
  std::vector<FittedValue> drift;          // each site's drift, ppm/K, when free
  std::vector<FittedValue> siteShifts;     // each site's shift at shiftsAt, ppm, when the drift is free
  bool driftAboutMean = false;             // the drifts and the shifts' corrections are relative to their mean
  std::vector<SeriesSpectrumFit> spectra;  // in the order given
  EyringResult twoStep;                    // the Eyring line through the one-at-a-time rates
  std::size_t twoStepPoints = 0;           // rates it used: those not at a limit of the rate fit
  std::size_t points = 0;                  // all spectra's
  std::size_t parameters = 0;              // all fitted, scales and baselines included
  std::vector<double> noiseLevels;         // without a model; each spectrum's weight is 1 / level^2
  std::vector<double> spectrumChiSquarePerPoint;  // RSS_i / (level_i^2 points_i)
  double chiSquarePerPoint = 0;            // sum(RSS_i / level_i^2) / points
  double residualVariance = 0;             // chi-square per degree of freedom: sum(RSS_i / level_i^2) / (points - parameters)
  double errorScale = 1;                   // what the covariance is scaled by: the above when over 1, else 1
  bool errorsScaled = false;               // whether the errors were scaled by the chi-square
  int iterations = 0;
  bool converged = false;
  std::string solverMessage;
  std::vector<FitWarning> warnings;  // fit/series_warnings.h; the Monte Carlo's are added by its caller
};

// Returns the number of parameters one spectrum adds: its extras, scale and baseline.
int parametersPerSpectrum(const SeriesFreedoms& free);

// Fits the series. Preconditions (checked by the caller): at least two spectra, at least
// two different temperatures, every spectrum with more points than parametersPerSpectrum
// and a positive temperature. Pivot warnings of the one-at-a-time fits go to `notifier`
// on the calling thread, in spectrum order, each prefixed with its spectrum's file. Throws
// FitInputError naming the spectrum when a one-at-a-time fit fails at its start.
SeriesFitResult fitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                          const SeriesOptions& options, Notifier& notifier);

// The minimiser's answer of a refit.
struct SeriesRefit {
  SeriesParameters parameters;
  bool converged = false;
};

// Fits the series again to `values` (one vector per spectrum, each the size of that
// spectrum's frequencies) from fit's optimum with fit's weights, on the calling thread
// alone, without one-at-a-time fits and without errors: a Monte-Carlo replicate. A model
// that fails at the start gives a refit that did not converge.
SeriesRefit refitSeries(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                        const std::vector<std::vector<double>>& values, const SeriesFitResult& fit,
                        const SeriesOptions& options);

}  // namespace vorlamm
