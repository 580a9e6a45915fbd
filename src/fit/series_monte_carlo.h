#pragma once
// Monte-Carlo errors of a series fit: synthetic series made from the fitted spectra plus
// Gaussian noise at each spectrum's noise level (the one that weighed it in the fit,
// measured without a model), each fitted again from the fitted values; the spread of what
// the refits give is the error.
//
// Replicate r draws its noise from a generator seeded by the seed and r alone, and the
// results are taken in the order of r, so the same seed gives the same numbers on any
// number of threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "fit/series_fit.h"

namespace vorlamm {

// The spread of one quantity over the replicates that succeeded.
struct MonteCarloSpread {
  double mean = 0;
  double sd = 0;    // standard deviation
  double low = 0;   // 2.5 % percentile
  double high = 0;  // 97.5 % percentile
};

struct MonteCarloResult {
  int replicates = 0;  // asked for
  int failed = 0;      // refits that failed or did not converge, left out
  std::uint64_t seed = 0;
  // Empty when fewer than two replicates succeeded.
  std::optional<MonteCarloSpread> dH;     // kJ/mol
  std::optional<MonteCarloSpread> dS;     // J/(mol K)
  std::optional<MonteCarloSpread> dG298;  // kJ/mol
  std::optional<double> dHdSCorrelation;
  std::vector<MonteCarloSpread> rate;   // per spectrum, s^-1
  std::vector<MonteCarloSpread> dG;     // per spectrum, kJ/mol at its temperature
  std::vector<MonteCarloSpread> drift;  // per site, ppm/K, when fitted
};

// Returns the mean, the standard deviation (n - 1) and the 2.5 and 97.5 % percentiles of
// at least two values. Percentile q is the value at position q (n - 1) of the sorted
// values, interpolated linearly between the two values around it.
MonteCarloSpread monteCarloSpread(std::vector<double> values);

// Called with the number of replicates done and their total after each replicate, from
// the worker that finished it, one call at a time.
using MonteCarloProgress = std::function<void(int done, int total)>;

// Returns replicate r's noise: `count` standard normal deviates from the seed and r.
std::vector<double> replicateNoise(std::uint64_t seed, std::uint64_t replicate, std::size_t count);

// Runs `replicates` synthetic series on the budget's threads (options.budget; each refit on
// one thread) and returns the spread of the activation parameters, the rates and the
// free energies. `fit` is fitSeries' result for `spectra`.
MonteCarloResult runMonteCarlo(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                               const SeriesFitResult& fit, const SeriesOptions& options, int replicates,
                               std::uint64_t seed, const MonteCarloProgress& progress = {});

}  // namespace vorlamm
