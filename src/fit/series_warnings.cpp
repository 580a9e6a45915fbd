/*
 * Examines a finished series fit and returns what looks doubtful as coded warnings, leaving the
 * fit itself untouched. The checks of the single spectra come first, then those of the series as a
 * whole, then those of pairs at one temperature. A warning tied to a spectrum carries its file,
 * one about the series carries none. The Monte Carlo has its own pass, because a fit can be
 * reported without one, and its warnings are appended to those already stored in the fit.
 */
#include "fit/series_warnings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "files/number_text.h"
#include "fit/least_squares.h"

namespace vorlamm {

namespace {

// A rate counts as in slow exchange below this fraction of the coalescence rate of the
// closest two sites, and as in fast exchange above this multiple of that of the two
// farthest apart: there a lineshape changes by little more than its noise with the rate.
constexpr double kExchangeLimitFactor = 10;

std::string text(double v) { return significantText(v, 4); }

// Returns the coalescence rates pi |dnu| / sqrt(2) of the closest and the farthest two
// sites, s^-1; none for a system of one site or of sites at one frequency.
std::optional<std::pair<double, double>> coalescenceRates(const SpinSystemFile& system) {
  double closest = std::numeric_limits<double>::infinity(), farthest = 0;
  for (int a = 0; a < system.n; ++a) {
    for (int b = a + 1; b < system.n; ++b) {
      // The shift difference times the Larmour frequency gives dnu; the absolute value of the
      // frequency keeps the distance positive for nuclei entered with a negative one.
      const double d = std::fabs(system.shifts[static_cast<std::size_t>(a)] - system.shifts[static_cast<std::size_t>(b)]) *
                       std::fabs(system.Larmour);
      // A pair at one frequency has no coalescence of its own. Counted, it would make the closest
      // distance 0, and no rate could then lie below the slow limit.
      if (d == 0) continue;
      closest = std::min(closest, d);
      farthest = std::max(farthest, d);
    }
  }
  if (farthest == 0) return std::nullopt;
  const double factor = std::numbers::pi / std::numbers::sqrt2;
  // The factor is about 2.221: distances of 22 and 100 Hz give rates of about 48.9 and 222 s^-1.
  return std::pair{factor * closest, factor * farthest};
}

void addExchangeWarning(const SpinSystemFile& system, const SeriesFitResult& fit, std::vector<FitWarning>& out) {
  const std::optional<std::pair<double, double>> rates = coalescenceRates(system);
  // Without spectra the all_of tests below would hold trivially and report slow exchange.
  if (fit.spectra.empty()) return;
  // Sites at one frequency exchange without changing the lineshape, unless a drift moves
  // them apart or couplings tell the spins apart.
  if (!rates) {
    if (!fit.drift.empty() || system.coupled) return;
    out.push_back({"activation-undetermined", std::nullopt,
                   "the spin system's sites all lie at one frequency: exchange does not change the lineshape, so "
                   "ΔH‡ and ΔS‡ are not determined; check the spin system's shifts"});
    return;
  }
  // For coalescence rates of 48.9 and 222 s^-1 the limits are 4.89 and 2220 s^-1. Using the
  // closest pair for the slow limit and the farthest for the fast one keeps the range between them
  // as wide as the system's sites call for.
  const double slow = rates->first / kExchangeLimitFactor, fast = rates->second * kExchangeLimitFactor;
  const auto all = [&](auto test) {
    return std::all_of(fit.spectra.begin(), fit.spectra.end(), [&](const SeriesSpectrumFit& f) { return test(f.rate.value); });
  };
  std::string where;
  // The mixed test further down also holds when every rate is on one side, so the two narrower
  // tests must come before it.
  if (all([&](double k) { return k < slow; })) {
    where = "slow exchange (every rate below " + text(slow) + " s^-1, a tenth of the coalescence rate)";
  } else if (all([&](double k) { return k > fast; })) {
    where = "fast exchange (every rate above " + text(fast) + " s^-1, ten times the coalescence rate)";
  } else if (all([&](double k) { return k < slow || k > fast; })) {
    where = "slow or fast exchange (no rate between " + text(slow) + " and " + text(fast) + " s^-1)";
  } else {
    // A single rate between the limits is enough to drop the warning.
    return;
  }
  out.push_back({"activation-undetermined", std::nullopt,
                 "every spectrum lies in " + where +
                     ": the lineshapes barely depend on the rate, so ΔH‡ and ΔS‡ are not determined; "
                     "add spectra nearer coalescence"});
}

// Compares the rates of the single fits, not those of the global fit, which the shared activation
// parameters already tie together. Needs an entry in fit.spectra for each spectrum. Three spectra
// at one temperature make three pairs and can give three warnings.
void addSameTemperatureWarnings(const std::vector<SeriesSpectrum>& spectra, const SeriesFitResult& fit,
                                std::vector<FitWarning>& out) {
  for (std::size_t a = 0; a < spectra.size(); ++a) {
    for (std::size_t b = a + 1; b < spectra.size(); ++b) {
      // Exact comparison: spectra at 280 and 280.1 K are not held against each other.
      if (spectra[a].temperature != spectra[b].temperature) continue;
      const RateFitResult& x = fit.spectra[a].single;
      const RateFitResult& y = fit.spectra[b].single;
      // The logarithm makes the order of the two rates irrelevant: 10 and 13 s^-1 are 0.262 apart
      // either way. With errors of 0.05 in each ln k the allowance is 0.212 and they are reported;
      // without errors it is 0.182, which 10 and 11.9 s^-1 (0.174) still meet.
      const double apart = std::fabs(std::log(x.rate.value / y.rate.value));
      // Three combined standard errors of ln k when both have one, else a fifth.
      const double allowed = x.logRateError && y.logRateError
                                 ? 3 * std::hypot(*x.logRateError, *y.logRateError)
                                 : std::log(1.2);
      // Written as a negation so that a difference that is not a number gives no warning.
      if (!(apart > allowed)) continue;
      out.push_back({"same-temperature", spectra[b].file,
                     spectra[a].file + " and " + spectra[b].file + " are both at " + text(spectra[a].temperature) +
                         " K, but their rates fitted on their own differ (" + text(x.rate.value) + " and " +
                         text(y.rate.value) + " s^-1): check the temperatures given"});
    }
  }
}

}  // namespace

std::vector<FitWarning> seriesFitWarnings(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                                          const SeriesFitResult& fit) {
  std::vector<FitWarning> out;
  // Negative, since an extra width below zero is what narrows the lines.
  const double widthLimit = -kNarrowingLimit * narrowestWidth(system);
  for (std::size_t i = 0; i < spectra.size() && i < fit.spectra.size(); ++i) {
    const SeriesSpectrumFit& f = fit.spectra[i];
    const std::string& file = spectra[i].file;
    if (f.chiSquarePerPoint > kMisfitChiSquare) {
      out.push_back({"misfit", file,
                     "the model does not describe " + file + ": χ² per point " + text(f.chiSquarePerPoint) +
                         " against its noise (a fit to the noise gives about 1); check the spin system's shifts, "
                         "--shifts-at, --free and the spectrum's unit"});
    }
    if (f.single.rateAtLimit) {
      out.push_back({"rate-at-limit", file,
                     "the rate of " + file + " fitted on its own ended at a limit of the fit (" +
                         text(f.single.rate.value) + " s^-1): the spectrum alone does not determine it"});
    }
    // The one per cent margin catches a fit that stopped just short of its bound: for a limit of
    // -0.5 Hz, widths below -0.495 Hz are reported.
    if (f.width && f.width->value < 0.99 * widthLimit) {
      out.push_back({"width-at-limit", file,
                     "the extra width of " + file + " narrowed its lines to the limit (" + text(f.width->value) +
                         " Hz): the spin system's T2 may be too short"});
    }
    if (f.scale.value < 0) {
      out.push_back({"negative-scale", file,
                     "the intensity scale of " + file + " is negative (" + text(f.scale.value) +
                         "): the model fits it upside down; check the spectrum's unit (--ppm) and phase"});
    }
  }
  addExchangeWarning(system, fit, out);
  if (!fit.dH.error || !fit.dS.error) {
    out.push_back({"error-undetermined", std::nullopt,
                   "the covariance gave no standard errors for ΔH‡ and ΔS‡: the parameters are not all "
                   "determined by the data; use --mc for Monte-Carlo errors or fix fewer parameters"});
  }
  addSameTemperatureWarnings(spectra, fit, out);
  return out;
}

std::vector<FitWarning> monteCarloWarnings(const SeriesFitResult& fit, const MonteCarloResult& mc) {
  std::vector<FitWarning> out;
  const auto check = [&](const char* name, const FittedValue& v, const std::optional<MonteCarloSpread>& s,
                         const char* unit) {
    // The covariance error is the divisor below, so it must exist and be above zero.
    if (!v.error || !s || !(*v.error > 0)) return;
    // Tested in both directions: errors of 0.4 and 0.7 give 1.75 and a warning, while 0.4 and 0.3
    // give 0.75, which lies between 1/1.5 and 1.5.
    const double ratio = s->sd / *v.error;
    if (ratio <= kErrorsDisagreement && ratio >= 1 / kErrorsDisagreement) return;
    out.push_back({"errors-disagree", std::nullopt,
                   std::string("the covariance and the Monte Carlo disagree on the error of ") + name + " (" +
                       text(*v.error) + " and " + text(s->sd) + " " + unit +
                       "): the fit is not linear over its errors; quote the Monte-Carlo range"});
  };
  check("ΔH‡", fit.dH, mc.dH, "kJ/mol");
  check("ΔS‡", fit.dS, mc.dS, "J/(mol K)");
  return out;
}

std::vector<FitWarning> allSeriesWarnings(const SeriesFitResult& fit, const MonteCarloResult* monteCarlo) {
  // A copy, so that repeated calls do not pile up Monte Carlo warnings in the fit.
  std::vector<FitWarning> all = fit.warnings;
  if (monteCarlo != nullptr) {
    const std::vector<FitWarning> more = monteCarloWarnings(fit, *monteCarlo);
    all.insert(all.end(), more.begin(), more.end());
  }
  return all;
}

}  // namespace vorlamm
