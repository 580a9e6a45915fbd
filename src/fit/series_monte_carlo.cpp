/*
 * Estimates fit errors by refitting noisy copies of the fitted spectra and summarising how the
 * refitted quantities scatter. Workers fill one preallocated outcome per replicate; a mutex guards
 * the shared progress count and the first unexpected exception. Once the workers have finished,
 * the calling thread raises a stored fault or a cancellation, drops the failed replicates and
 * reduces the rest to means, deviations and percentiles.
 */
#include "fit/series_monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <random>

#include "base/errors.h"
#include "fit/worker_threads.h"

namespace vorlamm {

namespace {

// What one replicate gave, in the order of MonteCarloResult's quantities.
struct Replicate {
  bool succeeded = false;
  double dH = 0, dS = 0, dG298 = 0;
  std::vector<double> rate, dG, drift;
};

// Pairs a[i] with b[i], so both need the same length and order. The factors 1/(n - 1) cancel and
// are left out; a constant input would divide by zero, which the caller rules out.
double correlationOf(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = a.size();
  long double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= static_cast<long double>(n);
  mb /= static_cast<long double>(n);
  long double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return static_cast<double>(sab / std::sqrt(saa * sbb));
}

}  // namespace

// Takes its values by copy because the percentiles need them sorted. One value would make n - 1
// zero in the deviation.
MonteCarloSpread monteCarloSpread(std::vector<double> values) {
  const std::size_t n = values.size();
  long double sum = 0;
  for (double v : values) sum += v;
  const long double mean = sum / static_cast<long double>(n);
  long double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  std::sort(values.begin(), values.end());
  const auto percentile = [&](double q) {
    // With 100 values, q = 0.025 gives position 2.475: values[2] plus 0.475 of the step to
    // values[3].
    const double position = q * static_cast<double>(n - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, n - 1);
    const double fraction = position - static_cast<double>(below);
    return values[below] + fraction * (values[above] - values[below]);
  };
  return {static_cast<double>(mean),
          static_cast<double>(std::sqrt(squares / static_cast<long double>(n - 1))), percentile(0.025),
          percentile(0.975)};
}

std::vector<double> replicateNoise(std::uint64_t seed, std::uint64_t replicate, std::size_t count) {
  // The sequence takes 32-bit words, so both 64-bit numbers are split and none of their bits is
  // lost.
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         static_cast<std::uint32_t>(replicate), static_cast<std::uint32_t>(replicate >> 32)};
  std::mt19937_64 random(sequence);
  // The engine's output is fixed by the standard; the deviates are made here (Box and
  // Muller's transform) rather than by the library's distribution, whose algorithm is not.
  const auto uniform = [&] { return (static_cast<double>(random() >> 11) + 1) * 0x1p-53; };  // (0, 1]
  std::vector<double> z;
  z.reserve(count + 1);
  while (z.size() < count) {
    // uniform() cannot return 0, so the logarithm stays finite; a 1 gives radius 0. Radius and
    // angle are drawn in separate statements, which fixes the order of the draws.
    const double radius = std::sqrt(-2 * std::log(uniform()));
    const double angle = 2 * std::numbers::pi * uniform();
    z.push_back(radius * std::cos(angle));
    z.push_back(radius * std::sin(angle));
  }
  // Deviates come in pairs: a count of 5 makes 6 and drops the last.
  z.resize(count);
  return z;
}

MonteCarloResult runMonteCarlo(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& spectra,
                               const SeriesFitResult& fit, const SeriesOptions& options, int replicates,
                               std::uint64_t seed, const MonteCarloProgress& progress) {
  MonteCarloResult result;
  result.replicates = replicates;
  result.seed = seed;
  if (replicates <= 0) return result;

  // The same noise that weighed the spectra in the fit.
  const std::vector<double>& levels = fit.noiseLevels;
  const ActivationModel activation(fit.meanTemperature);
  const SeriesLayout layout(options.free, system.n);
  std::size_t total = 0;
  for (const SeriesSpectrum& s : spectra) total += s.values.size();

  SeriesOptions refitOptions = options;
  // The threads go to the replicates, so a refit must not borrow from the same budget.
  refitOptions.budget = nullptr;
  // Sized before the workers start: each writes its own element without a lock, and no element
  // moves.
  std::vector<Replicate> outcomes(static_cast<std::size_t>(replicates));
  std::mutex mutex;
  int done = 0;
  std::exception_ptr fault;

  auto replicate = [&](std::size_t r, int) {
    Replicate& out = outcomes[r];
    try {
      // Once the run is asked to stop, the remaining replicates end at once.
      throwIfCancelled(options.progress);
      const std::vector<double> z = replicateNoise(seed, r, total);
      std::vector<std::vector<double>> values;
      // Runs on across the spectra: with 100 and 50 points they take z[0..99] and z[100..149].
      std::size_t next = 0;
      for (std::size_t i = 0; i < spectra.size(); ++i) {
        std::vector<double> y = fit.spectra[i].fitted;
        for (double& v : y) v += levels[i] * z[next++];
        values.push_back(std::move(y));
      }
      const SeriesRefit refit = refitSeries(system, spectra, values, fit, refitOptions);
      const std::array<double, 2>& theta = refit.parameters.activation;
      // A refit that did not converge still fills the fields below, but this flag keeps it out of
      // the spread.
      out.succeeded = refit.converged;
      out.dH = activation.enthalpy(theta).value;
      out.dS = activation.entropy(theta).value;
      out.dG298 = activation.freeEnergy(theta, kReferenceTemperature).value;
      for (const SeriesSpectrum& s : spectra) {
        out.rate.push_back(std::exp(activation.logRate(theta, s.temperature).value));
        out.dG.push_back(activation.freeEnergy(theta, s.temperature).value);
      }
      if (layout.driftSize() > 0) out.drift = layout.siteDrifts(refit.parameters.drift);
    } catch (const Error&) {
      out.succeeded = false;
    } catch (...) {
      out.succeeded = false;
      // This lock ends with the handler, before the same mutex is taken again below; locking it
      // twice at once would deadlock.
      std::lock_guard lock(mutex);
      if (!fault) fault = std::current_exception();
    }
    std::lock_guard lock(mutex);
    ++done;
    if (progress) progress(done, replicates);
  };

  ThreadLease lease;
  // One thread fewer than the budget, since the calling thread counts as a worker too.
  if (options.budget != nullptr) lease = options.budget->borrow(options.budget->size() - 1);
  runOnWorkers(outcomes.size(), 1 + lease.count(), replicate);
  if (fault) std::rethrow_exception(fault);
  throwIfCancelled(options.progress);

  std::vector<const Replicate*> good;
  for (const Replicate& r : outcomes) {
    if (r.succeeded) good.push_back(&r);
  }
  result.failed = replicates - static_cast<int>(good.size());
  // A standard deviation needs two values; the optionals and lists stay empty.
  if (good.size() < 2) return result;

  // Keeps the replicates' order, so that dH and dS stay paired for the correlation.
  const auto collect = [&](auto field) {
    std::vector<double> v;
    for (const Replicate* r : good) v.push_back(field(*r));
    return v;
  };
  const std::vector<double> dH = collect([](const Replicate& r) { return r.dH; });
  const std::vector<double> dS = collect([](const Replicate& r) { return r.dS; });
  result.dH = monteCarloSpread(dH);
  result.dS = monteCarloSpread(dS);
  result.dG298 = monteCarloSpread(collect([](const Replicate& r) { return r.dG298; }));
  if (result.dH->sd > 0 && result.dS->sd > 0) result.dHdSCorrelation = correlationOf(dH, dS);
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    result.rate.push_back(monteCarloSpread(collect([i](const Replicate& r) { return r.rate[i]; })));
    result.dG.push_back(monteCarloSpread(collect([i](const Replicate& r) { return r.dG[i]; })));
  }
  for (std::size_t j = 0; layout.driftSize() > 0 && j < static_cast<std::size_t>(layout.sites()); ++j) {
    result.drift.push_back(monteCarloSpread(collect([j](const Replicate& r) { return r.drift[j]; })));
  }
  return result;
}

}  // namespace vorlamm
