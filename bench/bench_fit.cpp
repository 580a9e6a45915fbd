// Rate fits of the sizes measured spectra have: two sites at 4096 points and six sites at
// 2048 points; then two sites and 14 sites at 16384 points, each fitted with the run's
// arithmetic and then with the fast model, which reports its speedup in CPU time and how
// far its rate lies from the exact fit's of the same data in this process. Every fit
// starts three times too high on data with 0.5 % noise. The counters give the model
// spectra computed and the minimiser's iterations per fit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_systems.h"
#include "core/notifier.h"
#include "core/spin_system.h"
#include "fit/lineshape_model.h"
#include "fit/rate_fit.h"
#include "recording_notifier.h"

using namespace vorlamm;

namespace {

using bench::sixSites;
using bench::twoSites;

// 14 sites 0.45 ppm apart, populations 1:2:3, every pair exchanging.
SpinSystemFile fourteenSites() {
  SpinSystemFile s{14, 400, {}, {}, {}, {}};
  for (int j = 0; j < 14; ++j) {
    s.shifts.push_back(-3.0 + 0.45 * j);
    s.P.push_back((1.0 + j % 3) / 27);
    s.T2.push_back(0.05);
  }
  for (int L = 0; L < 91; ++L) s.coefficients.push_back(0.1 + 0.01 * (L % 7));
  return s;
}

// Returns the CPU time of the calling thread, on which the fit runs alone.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// What an exact fit left for the fast fit of the same data: CPU seconds per fit and the rate.
struct ExactFit {
  double seconds = 0;
  double rate = 0;
};
std::map<std::string, ExactFit> exactFits;

void fitBenchmark(benchmark::State& state, const SpinSystemFile& system, double from, double to, int points,
                  double rate, bool exact = false, const std::string& comparedAs = "") {
  std::vector<double> nu;
  for (int p = 0; p < points; ++p) nu.push_back(from + (to - from) * p / (points - 1));
  SilentNotifier notifier;
  LineshapeModel truth(system, nu, notifier, Arithmetic::Exact);
  std::vector<double> y(nu.size());
  truth.compute({rate, 0, 0, {}}, y);
  const double top = *std::max_element(y.begin(), y.end());
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 0.005 * top);
  for (double& v : y) v = 2 * v + 10 + noise(random);

  RateFitOptions options;
  options.startRate = 3 * rate;
  options.exact = exact;
  RateFitResult result;
  const double start = threadCpuSeconds();
  for (auto _ : state) {
    LineshapeModel model(system, nu, notifier);
    result = fitRate(model, y, options);
    // A copy: DoNotOptimize on a member of `result` lets GCC clobber it in this version.
    const double fitted = result.rate.value;
    benchmark::DoNotOptimize(fitted);
  }
  const double seconds = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
  state.counters["model_spectra"] = static_cast<double>(result.evaluations);
  state.counters["iterations"] = result.iterations;
  state.counters["rate_ratio"] = result.rate.value / rate;  // how close the noisy fit came
  if (comparedAs.empty()) return;
  if (exact) {
    exactFits[comparedAs] = {seconds, result.rate.value};
  } else if (exactFits.count(comparedAs) != 0) {
    const ExactFit& reference = exactFits[comparedAs];
    state.counters["speedup"] = reference.seconds / seconds;
    state.counters["rate_vs_exact"] = result.rate.value / reference.rate - 1;
  }
}

void BM_FitTwoSites4096Points(benchmark::State& state) {
  fitBenchmark(state, twoSites(), 1000, 1600, 4096, 300);
}
void BM_FitSixSites2048Points(benchmark::State& state) {
  fitBenchmark(state, sixSites(), 200, 1600, 2048, 200);
}

void BM_FitTwoSites16384Points(benchmark::State& state, bool exact) {
  fitBenchmark(state, twoSites(), 1000, 1600, 16384, 300, exact, "two sites");
}
void BM_Fit14Sites16384Points(benchmark::State& state, bool exact) {
  fitBenchmark(state, fourteenSites(), -1500, 1440, 16384, 200, exact, "14 sites");
}

}  // namespace

BENCHMARK(BM_FitTwoSites4096Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitSixSites2048Points)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitTwoSites16384Points, exact, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitTwoSites16384Points, fast, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fit14Sites16384Points, exact, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fit14Sites16384Points, fast, false)->Unit(benchmark::kMillisecond);
