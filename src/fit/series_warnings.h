#pragma once
// The warnings of a series fit, each with its code:
//   misfit                   a spectrum's chi-square per point above kMisfitChiSquare: the
//                            model does not describe it (shifts, drift, extras, units?)
//   rate-at-limit            a spectrum's rate fitted on its own ended on a limit of the fit
//   width-at-limit           a spectrum's extra width narrowed its lines to the limit
//   negative-scale           a spectrum fitted upside down: the model is not its lineshape
//   activation-undetermined  every rate in slow exchange, or every rate in fast exchange:
//                            the lineshapes barely depend on the rate; or every site at
//                            one frequency, where they do not depend on it at all
//   similar-minima           two starts ended on minima of nearly equal cost and different ΔH‡
//   error-undetermined       the covariance gave no error for the activation parameters
//   errors-disagree          covariance and Monte-Carlo errors differ by more than 1.5 times
//   same-temperature         two spectra at one temperature whose own rates disagree

#include <vector>

#include "core/spin_system.h"
#include "fit/fit_warning.h"
#include "fit/series_fit.h"
#include "fit/series_monte_carlo.h"

namespace vorlamm {

// The chi-square per point above which a spectrum counts as not described by the model.
// A fit to the noise gives 1 within sqrt(2 / points) (0.06 for 600 points), and the noise
// measured from second differences is off by a few per cent where lines curve sharply
// or the noise is slightly smoothed; misfits met in practice give 3 and more. 2 lies
// well clear of both.
inline constexpr double kMisfitChiSquare = 2.0;

// The factor by which covariance and Monte-Carlo errors may differ before they disagree.
inline constexpr double kErrorsDisagreement = 1.5;

// Returns the warnings of a fitted series (without the Monte Carlo's).
std::vector<FitWarning> seriesFitWarnings(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                                          const SeriesFitResult& fit);

// Returns the warnings a Monte Carlo adds to its fit's.
std::vector<FitWarning> monteCarloWarnings(const SeriesFitResult& fit, const MonteCarloResult& monteCarlo);

// Returns the fit's warnings followed by the Monte Carlo's, when there is one.
std::vector<FitWarning> allSeriesWarnings(const SeriesFitResult& fit, const MonteCarloResult* monteCarlo);

}  // namespace vorlamm
