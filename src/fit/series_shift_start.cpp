#include "fit/series_shift_start.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>
#include <utility>

#include "base/errors.h"
#include "fit/least_squares.h"
#include "fit/scale_baseline.h"
#include "fit/worker_threads.h"
#include "model/fast_lineshape.h"

namespace vorlamm {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Returns each site's frequency in the file, Hz.
std::vector<double> fileFrequencies(const SpinSystemFile& system) {
  std::vector<double> f;
  for (double shift : system.shifts) f.push_back(shift * system.Larmour);
  return f;
}

// Returns the distance from site j to its nearest neighbour at another frequency, Hz;
// infinity when every other site lies at j's frequency.
double nearestOther(const std::vector<double>& frequencies, std::size_t j) {
  double nearest = kInfinity;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const double d = std::fabs(frequencies[i] - frequencies[j]);
    if (i != j && d > 0) nearest = std::min(nearest, d);
  }
  return nearest;
}

// Returns the distance between the two closest sites at different frequencies, Hz;
// infinity when all sites lie at one frequency.
double closestPair(const std::vector<double>& frequencies) {
  double closest = kInfinity;
  for (std::size_t j = 0; j < frequencies.size(); ++j) closest = std::min(closest, nearestOther(frequencies, j));
  return closest;
}

// The weighted sum of squares of one spectrum against the fast model with the scale and
// baseline solved exactly, for trial rates, offsets and site positions.
class SpectrumMatch {
 public:
  SpectrumMatch(const SpinSystemFile& system, const SeriesSpectrum& spectrum, double noiseLevel)
      : model_(system), spectrum_(spectrum), weight_(1 / noiseLevel), computed_(spectrum.values.size()) {}

  // Writes the weighted residuals for rate k (s^-1), a common offset and each site's
  // position (Hz) into `residuals`; false when the model fails or fits upside down.
  bool residuals(double k, double offset, const std::vector<double>& positions, std::span<double> residuals) {
    try {
      model_.compute({k, offset, 0, positions, 0}, spectrum_.frequencies, computed_);
    } catch (const Error&) {
      return false;
    }
    const ScaleAndBaseline linear = fitScaleAndBaseline(computed_, spectrum_.values);
    if (!(linear.scale > 0)) return false;
    residualsOf(computed_, spectrum_.values, linear, residuals);
    for (double& r : residuals) r *= weight_;
    return true;
  }

  // Returns the weighted sum of squares, infinity where residuals() fails.
  double cost(double k, double offset, const std::vector<double>& positions) {
    scratch_.resize(computed_.size());
    if (!residuals(k, offset, positions, scratch_)) return kInfinity;
    long double sum = 0;
    for (double r : scratch_) sum += static_cast<long double>(r) * r;
    return static_cast<double>(sum);
  }

  std::size_t points() const { return computed_.size(); }

 private:
  FastLineshape model_;
  const SeriesSpectrum& spectrum_;
  double weight_;
  std::vector<double> computed_, scratch_;
};

// Returns the value in [centre - reach, centre + reach], on a grid of `step` through the
// centre, at which `cost` is least; the centre on a tie.
template <class Cost>
double scan(Cost&& cost, double centre, double reach, double step) {
  double best = centre, lowest = cost(centre);
  if (!(step > 0) || !(reach > 0)) return best;
  // No scan needs more than a few thousand trials; the cap keeps a wide reach finite.
  const int steps = static_cast<int>(std::min(std::floor(reach / step), 1e4));
  for (int s = 1; s <= steps; ++s) {
    for (double x : {centre - s * step, centre + s * step}) {
      const double c = cost(x);
      if (c < lowest) {
        lowest = c;
        best = x;
      }
    }
  }
  return best;
}

// The step of the scans: half the narrowest natural line width, so that no line falls
// between two trials, but no finer than a two-thousandth of the spectrum's span.
double scanStep(const SpinSystemFile& system, const SeriesSpectrum& spectrum) {
  const auto [low, high] = std::minmax_element(spectrum.frequencies.begin(), spectrum.frequencies.end());
  return std::max(narrowestWidth(system) / 2, (*high - *low) / 2000);
}

// The residuals of one spectrum for (ln k, each site's frequency in Hz), for Ceres. The
// frequencies themselves, not their distances from the file's, are the parameters: the
// numeric derivatives step relative to a parameter's size, and a distance near zero would
// get a step too small for the model's precision.
class PositionResiduals {
 public:
  PositionResiduals(SpectrumMatch& match, std::vector<double> fileFrequencies)
      : match_(match), file_(std::move(fileFrequencies)) {}

  bool operator()(double const* const* parameters, double* residuals) const {
    const double* x = parameters[0];
    std::vector<double> positions(file_.size());
    for (std::size_t j = 0; j < file_.size(); ++j) positions[j] = x[1 + j] - file_[j];
    return match_.residuals(std::exp(x[0]), 0, positions, {residuals, match_.points()});
  }

 private:
  SpectrumMatch& match_;
  std::vector<double> file_;
};

// Returns the coalescence rate pi |dnu| / sqrt(2) of the two closest sites at `frequencies`
// (Hz), s^-1.
double coalescenceRate(const std::vector<double>& frequencies) {
  return std::numbers::pi * closestPair(frequencies) / std::numbers::sqrt2;
}

// The fraction of the coalescence rate at which the scans look for the lines.
constexpr double kScanFraction = 0.05;

// Returns the least-squares line through (x, y) as (value at x = 0, slope); a flat line
// through their mean when the x do not differ.
std::pair<double, double> straightLine(const std::vector<double>& x, const std::vector<double>& y) {
  const auto n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += x[i] / n;
    my += y[i] / n;
  }
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (!(sxx > 0)) return {my, 0};
  const double slope = sxy / sxx;
  return {my - slope * mx, slope};
}

}  // namespace

SitePositions readSitePositions(const SpinSystemFile& system, const SeriesSpectrum& spectrum, double noiseLevel,
                                FitProgress* progress) {
  const std::vector<double> frequencies = fileFrequencies(system);
  const auto n = frequencies.size();
  SpectrumMatch match(system, spectrum, noiseLevel);
  const double step = scanStep(system, spectrum);
  const double closest = closestPair(frequencies);
  // The scans look for lines at a rate well inside slow exchange, where each is narrow.
  const double k = std::isfinite(closest) ? kScanFraction * coalescenceRate(frequencies) : 1.0;

  // The sites together first: a file read with another referencing is off by a common
  // offset, which a scan of one site alone could answer with its neighbour's line.
  std::vector<double> positions(n, 0.0);
  const double common =
      scan([&](double d) { return match.cost(k, d, positions); }, 0, std::isfinite(closest) ? closest : 0, step);
  positions.assign(n, common);
  // Then each site within half the distance to its nearest neighbour, twice round, so
  // that a site placed after its neighbour moved is placed again.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t j = 0; j < n; ++j) {
      const double reach = nearestOther(frequencies, j) / 2;
      if (!std::isfinite(reach)) continue;
      std::vector<double> trial = positions;
      positions[j] = scan(
          [&](double d) {
            trial[j] = d;
            return match.cost(k, 0, trial);
          },
          positions[j], reach, step);
    }
  }

  // The rate and every site's position by least squares from there.
  std::vector<double> x{std::log(k)};
  for (std::size_t j = 0; j < n; ++j) x.push_back(frequencies[j] + positions[j]);
  auto* cost = new ceres::DynamicNumericDiffCostFunction<PositionResiduals, ceres::CENTRAL>(
      new PositionResiduals(match, frequencies));
  cost->AddParameterBlock(static_cast<int>(n) + 1);
  cost->SetNumResiduals(static_cast<int>(match.points()));
  ceres::Problem problem;
  problem.AddResidualBlock(cost, nullptr, x.data());
  minimiseProblem(solverOptions({1e-10, 1e-12, 1e-9}, 50), problem, progress);
  SitePositions read{std::vector<double>(n), std::exp(x[0]), false};
  const std::vector<double> found(x.begin() + 1, x.end());
  for (std::size_t j = 0; j < n; ++j) read.positions[j] = found[j] - frequencies[j];
  // Lines the model could not match at all (a spectrum upside down) resolve nothing.
  read.resolved = std::isfinite(match.cost(read.rate, 0, read.positions)) && std::isfinite(closestPair(found)) &&
                  read.rate < kResolvedFraction * coalescenceRate(found);
  return read;
}

void startShiftsFromData(const SeriesSpectrumModel& model, const SpinSystemFile& system,
                         const std::vector<SeriesSpectrum>& spectra, const std::vector<RateFitResult>& singles,
                         const std::vector<double>& noiseLevels, int workers, FitProgress* progress,
                         SeriesParameters& p) {
  const SeriesLayout& layout = model.layout();
  if (layout.driftSize() == 0 || !std::isfinite(closestPair(fileFrequencies(system)))) return;

  // The spectra from the lowest temperature up, read a batch of `workers` at a time, for
  // as long as each shows its lines resolved.
  std::vector<std::size_t> order(spectra.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spectra[a].temperature < spectra[b].temperature; });
  std::vector<std::size_t> resolved;
  std::vector<SitePositions> reads;
  const auto batch = static_cast<std::size_t>(std::max(workers, 1));
  for (std::size_t first = 0; first < order.size() && resolved.size() == first; first += batch) {
    const std::size_t count = std::min(batch, order.size() - first);
    std::vector<SitePositions> read(count);
    std::vector<std::exception_ptr> errors(count);
    runOnWorkers(count, workers, [&](std::size_t r, int) {
      try {
        const std::size_t i = order[first + r];
        read[r] = readSitePositions(system, spectra[i], noiseLevels[i], progress);
      } catch (...) {
        errors[r] = std::current_exception();
      }
    });
    for (std::size_t r = 0; r < count; ++r) {
      if (errors[r]) std::rethrow_exception(errors[r]);
      if (!read[r].resolved) break;
      resolved.push_back(order[first + r]);
      reads.push_back(std::move(read[r]));
    }
  }
  if (resolved.empty()) return;
  std::vector<std::vector<double>> positions;
  for (const SitePositions& r : reads) positions.push_back(r.positions);

  // Each site's position in ppm from the file's shift, about the sites' mean when the
  // spectra have offsets of their own; and each spectrum's common position, Hz.
  const auto n = static_cast<std::size_t>(layout.sites());
  const double L = system.Larmour;
  std::vector<double> away;
  std::vector<std::vector<double>> sitePpm(n);
  std::vector<double> commonHz;
  for (std::size_t r = 0; r < resolved.size(); ++r) {
    double mean = 0;
    for (double d : positions[r]) mean += d / static_cast<double>(n);
    commonHz.push_back(mean);
    away.push_back(spectra[resolved[r]].temperature - model.shiftsAt());
    for (std::size_t j = 0; j < n; ++j)
      sitePpm[j].push_back((positions[r][j] - (layout.driftAboutMean() ? mean : 0)) / L);
  }
  std::vector<double> corrections(n), drifts(n);
  for (std::size_t j = 0; j < n; ++j) std::tie(corrections[j], drifts[j]) = straightLine(away, sitePpm[j]);

  // The block's coefficients along the layout's basis, whose columns are orthonormal; the
  // corrections and drifts about their mean lie in its span.
  const auto size = static_cast<std::size_t>(layout.driftSize());
  for (std::size_t a = 0; a < size; ++a) {
    double o = 0, d = 0;
    for (std::size_t j = 0; j < n; ++j) {
      o += layout.driftBasis(static_cast<int>(j), static_cast<int>(a)) * corrections[j];
      d += layout.driftBasis(static_cast<int>(j), static_cast<int>(a)) * drifts[j];
    }
    p.drift[a] = o;
    p.drift[size + a] = d;
  }

  // The Eyring line through the rates read with the sites where the spectra show them: a
  // better start than the line through the one-at-a-time rates, which a file's shifts
  // off by a line width or more can strand far from the truth.
  std::vector<double> inverse, logRate;
  for (std::size_t r = 0; r < resolved.size(); ++r) {
    const double T = spectra[resolved[r]].temperature;
    inverse.push_back(1 / T);
    logRate.push_back(std::log(reads[r].rate / T));
  }
  // Named values rather than a structured binding, which Clang 14's lambdas cannot capture.
  const std::pair<double, double> eyringLine = straightLine(inverse, logRate);
  const double atInfinity = eyringLine.first;
  const double slope = eyringLine.second;
  const bool line = slope < 0;  // two temperatures at least, and a rate that rises with them
  if (line) p.activation = model.activation().fromEyringLine(slope, atInfinity);
  const auto lineRate = [&](double T) {
    return line ? T * std::exp(atInfinity + slope / T) : std::numeric_limits<double>::quiet_NaN();
  };
  if (layout.shiftIndex() < 0) return;

  // Each spectrum's offset: where its own sites sit together for a spectrum in slow
  // exchange, else the best of a scan about the slow spectra's mean common position, with
  // the sites where the start puts them at its temperature.
  double meanCommon = 0;
  for (double c : commonHz) meanCommon += c / static_cast<double>(commonHz.size());
  const double reach = closestPair(fileFrequencies(system));
  std::vector<double> offsets(spectra.size(), 0.0);
  runOnWorkers(spectra.size(), workers, [&](std::size_t i, int) {
    const auto at = std::find(resolved.begin(), resolved.end(), i);
    if (at != resolved.end()) {
      offsets[i] = commonHz[static_cast<std::size_t>(at - resolved.begin())];
      return;
    }
    std::vector<double> sites(n);
    const double T = spectra[i].temperature - model.shiftsAt();
    for (std::size_t j = 0; j < n; ++j) {
      const double relative = corrections[j] + drifts[j] * T;
      sites[j] = relative * L;
    }
    SpectrumMatch match(system, spectra[i], noiseLevels[i]);
    // At the spectrum's own rate, and at the rate of the Eyring line through the slow
    // spectra's, which a spectrum whose own fit was stranded lacks.
    const double own = p.extras[i][static_cast<std::size_t>(layout.shiftIndex())];
    double lowest = kInfinity;
    for (double rate : {singles[i].rate.value, lineRate(spectra[i].temperature)}) {
      if (!std::isfinite(rate)) continue;
      const double k = std::clamp(rate, kLowestRate, kHighestRate);
      const auto cost = [&](double d) { return match.cost(k, d, sites); };
      const double scanned = scan(cost, meanCommon, reach, scanStep(system, spectra[i]));
      for (double d : {scanned, own}) {
        const double c = cost(d);
        if (c < lowest) {
          lowest = c;
          offsets[i] = d;
        }
      }
    }
    if (!std::isfinite(lowest)) offsets[i] = own;
  });
  for (std::size_t i = 0; i < spectra.size(); ++i) p.extras[i][static_cast<std::size_t>(layout.shiftIndex())] = offsets[i];
}

}  // namespace vorlamm
