// The series fit: ten two-site spectra of 16384 points and ten six-site spectra of 4096
// points, each series spanning coalescence, with 1 % noise; a drifting series fitted from
// shifts read at its lowest temperature, exactly and a few hertz off; then 100 Monte-Carlo series of the first. Each benchmark measures, in the same run, the rate fits of its spectra one at
// a time on one thread (the two-step route's work, which the series fit also does for its
// start) and reports its own time as a ratio to that: "vs_one_at_a_time". The Monte-Carlo
// benchmark reports its time per replicate as a ratio to one series fit. Times are
// wall-clock; the argument is the number of threads (0: every core).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "bench_systems.h"
#include "core/notifier.h"
#include "core/spin_system.h"
#include "core/thread_budget.h"
#include "fit/activation.h"
#include "fit/lineshape_model.h"
#include "fit/rate_fit.h"
#include "fit/series_fit.h"
#include "fit/series_monte_carlo.h"
#include "model/fast_lineshape.h"
#include "recording_notifier.h"

using namespace vorlamm;

namespace {

using bench::sixSites;
using bench::twoSites;

double eyringRate(double dH, double dS, double T) {
  const double R = static_cast<double>(kGasConstant);
  return static_cast<double>(kBoltzmann * T / kPlanck) * std::exp(dS / R - dH * 1000 / (R * T));
}

// What a synthetic series of ten spectra is made of: its frequencies, temperatures,
// activation parameters, the drift of each site's shift (ppm/K) from `reference` K, and the
// noise's seed.
struct SeriesRecipe {
  double fromHz, toHz;
  int points;
  double firstKelvin, lastKelvin;
  double dH, dS;  // kJ/mol, J/(mol K)
  std::vector<double> drifts;  // empty: none
  double reference = 0;
  unsigned seed = 5;
};

// Ten spectra of the recipe, scaled by 2 and offset by 10, with noise of 1 % of each
// spectrum's highest point.
std::vector<SeriesSpectrum> makeSeries(const SpinSystemFile& system, const SeriesRecipe& recipe) {
  FastLineshape model(system);
  std::mt19937 random(recipe.seed);
  std::normal_distribution<double> gauss(0, 1);
  std::vector<SeriesSpectrum> series;
  for (int i = 0; i < 10; ++i) {
    SeriesSpectrum s;
    s.temperature = recipe.firstKelvin + (recipe.lastKelvin - recipe.firstKelvin) * i / 9;
    s.file = std::to_string(i);
    for (int p = 0; p < recipe.points; ++p)
      s.frequencies.push_back(recipe.fromHz + (recipe.toHz - recipe.fromHz) * p / (recipe.points - 1));
    s.x = s.frequencies;
    std::vector<double> siteShifts;
    const double away = (s.temperature - recipe.reference) * system.Larmour;
    for (double drift : recipe.drifts) siteShifts.push_back(drift * away);
    std::vector<double> clean(s.frequencies.size());
    model.compute({eyringRate(recipe.dH, recipe.dS, s.temperature), 0, 0, siteShifts}, s.frequencies, clean);
    const double top = *std::max_element(clean.begin(), clean.end());
    for (double v : clean) s.values.push_back(2 * v + 10 + 0.01 * top * gauss(random));
    series.push_back(std::move(s));
  }
  return series;
}

// Ten spectra from 260 to 350 K of dH = 60 kJ/mol, dS = 0.
std::vector<SeriesSpectrum> makeSeries(const SpinSystemFile& system, double fromHz, double toHz, int points) {
  return makeSeries(system, {fromHz, toHz, points, 260, 350, 60, 0, {}, 0, 5});
}

// Returns the CPU time used so far by every thread of the process.
double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Wall-clock and CPU seconds of a stretch of work.
struct Seconds {
  double wall = 0, cpu = 0;
};

template <class Work>
Seconds timed(Work&& work) {
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = processCpuSeconds();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
          processCpuSeconds() - cpu};
}

// Returns the seconds the rate fits of the spectra take one at a time on one thread.
Seconds oneAtATimeSeconds(const SpinSystemFile& system, const std::vector<SeriesSpectrum>& series) {
  SilentNotifier notifier;
  return timed([&] {
    for (const SeriesSpectrum& s : series) {
      LineshapeModel model(system, s.frequencies, notifier);
      const RateFitResult fit = fitRate(model, s.values, RateFitOptions{});
      benchmark::DoNotOptimize(fit.rate.value);
    }
  });
}

void seriesBenchmark(benchmark::State& state, const SpinSystemFile& system, double fromHz, double toHz,
                     int points) {
  const std::vector<SeriesSpectrum> series = makeSeries(system, fromHz, toHz, points);
  const Seconds baseline = oneAtATimeSeconds(system, series);
  ThreadBudget budget(static_cast<int>(state.range(0)));
  SeriesOptions options;
  options.budget = &budget;
  SilentNotifier notifier;
  SeriesFitResult fit;
  Seconds spent;
  for (auto _ : state) {
    const Seconds one = timed([&] { fit = fitSeries(system, series, options, notifier); });
    spent.wall += one.wall;
    spent.cpu += one.cpu;
    const double dH = fit.dH.value;
    benchmark::DoNotOptimize(dH);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["threads"] = budget.size();
  state.counters["one_at_a_time_s"] = baseline.wall;
  state.counters["one_at_a_time_cpu_s"] = baseline.cpu;
  state.counters["series_cpu_s"] = spent.cpu / n;
  state.counters["vs_one_at_a_time"] = spent.wall / n / baseline.wall;
  state.counters["cpu_vs_one_at_a_time"] = spent.cpu / n / baseline.cpu;
  state.counters["iterations_of_fit"] = fit.iterations;
  state.counters["dH_off_sigmas"] = std::fabs(fit.dH.value - 60) / fit.dH.error.value_or(NAN);
}

void BM_SeriesTwoSites10x16384(benchmark::State& state) {
  seriesBenchmark(state, twoSites(), 1000, 1600, 16384);
}
void BM_SeriesSixSites10x4096(benchmark::State& state) {
  seriesBenchmark(state, sixSites(), 200, 1600, 4096);
}

// Ten spectra from 330 to 400 K of two N-methyl singlets 22 Hz apart at 330 K and 400 MHz
// whose shifts drift by -0.0004 and +0.0003 ppm/K, dH = 78 kJ/mol, dS = 3.7 J/(mol K), 1 %
// noise; the spin system holds the shifts read at 330 K, as a user reads them, each off
// by the hertz given. Fitted with offsets, widths and the drift free, from that file.
void driftBenchmark(benchmark::State& state, double off1, double off2) {
  const std::vector<SeriesSpectrum> series = [] {
    SpinSystemFile truth;
    truth.n = 2;
    truth.Larmour = 400;
    truth.shifts = {2.900, 2.955};
    truth.P = {0.5, 0.5};
    truth.T2 = {0.2, 0.2};
    truth.coefficients = {1.0};
    return makeSeries(truth, {1120, 1220, 4096, 330, 400, 78, 3.7, {-0.0004, 0.0003}, 330, 7});
  }();
  SpinSystemFile system;
  system.n = 2;
  system.Larmour = 400;
  system.shifts = {2.900 + off1 / 400, 2.955 + off2 / 400};
  system.P = {0.5, 0.5};
  system.T2 = {0.2, 0.2};
  system.coefficients = {1.0};
  ThreadBudget budget(static_cast<int>(state.range(0)));
  SeriesOptions options;
  options.budget = &budget;
  options.free = {true, true, false, true};
  SilentNotifier notifier;
  SeriesFitResult fit;
  for (auto _ : state) {
    fit = fitSeries(system, series, options, notifier);
    const double dH = fit.dH.value;
    benchmark::DoNotOptimize(dH);
  }
  state.counters["threads"] = budget.size();
  state.counters["iterations_of_fit"] = fit.iterations;
  state.counters["dH_off_sigmas"] = std::fabs(fit.dH.value - 78) / fit.dH.error.value_or(NAN);
  state.counters["dS_off_sigmas"] = std::fabs(fit.dS.value - 3.7) / fit.dS.error.value_or(NAN);
  state.counters["warnings"] = static_cast<double>(fit.warnings.size());
  state.counters["chi_square_per_point"] = fit.chiSquarePerPoint;
}

void BM_SeriesDriftFromLowestTemperature10x4096(benchmark::State& state) { driftBenchmark(state, 0, 0); }
void BM_SeriesDriftFromAFileOffBy6And10Hz10x4096(benchmark::State& state) { driftBenchmark(state, 6, 10); }

void BM_SeriesTwoSites10x16384MonteCarlo100(benchmark::State& state) {
  const SpinSystemFile system = twoSites();
  const std::vector<SeriesSpectrum> series = makeSeries(system, 1000, 1600, 16384);
  ThreadBudget budget(static_cast<int>(state.range(0)));
  SeriesOptions options;
  options.budget = &budget;
  SilentNotifier notifier;
  SeriesFitResult fit;
  const Seconds fitting = timed([&] { fit = fitSeries(system, series, options, notifier); });
  Seconds spent;
  MonteCarloResult mc;
  for (auto _ : state) {
    const Seconds one = timed([&] { mc = runMonteCarlo(system, series, fit, options, 100, 1); });
    spent.wall += one.wall;
    spent.cpu += one.cpu;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["threads"] = budget.size();
  state.counters["series_fit_s"] = fitting.wall;
  state.counters["series_fit_cpu_s"] = fitting.cpu;
  state.counters["mc_cpu_s"] = spent.cpu / n;
  state.counters["replicate_vs_series_fit"] = spent.wall / n / 100 / fitting.wall;
  state.counters["cpu_replicate_vs_series_fit"] = spent.cpu / n / 100 / fitting.cpu;
  state.counters["failed"] = mc.failed;
  state.counters["mc_sd_vs_covariance"] = mc.dH ? mc.dH->sd / fit.dH.error.value_or(NAN) : NAN;
}

}  // namespace

BENCHMARK(BM_SeriesTwoSites10x16384)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeriesSixSites10x4096)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeriesDriftFromLowestTemperature10x4096)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeriesDriftFromAFileOffBy6And10Hz10x4096)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeriesTwoSites10x16384MonteCarlo100)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
