// Rate fits of the sizes measured spectra have: two sites at 4096 points and six sites at
// 2048 points, each from a start three times too high, with 0.5 % noise. The counters
// give the model spectra computed and the minimiser's iterations per fit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/notifier.h"
#include "core/spin_system.h"
#include "fit/lineshape_model.h"
#include "fit/rate_fit.h"

using namespace vorlamm;

namespace {

class SilentNotifier : public Notifier {
 public:
  void notice(const std::string&) override {}
};

// Two sites 200 Hz apart at 400 MHz, populations 1:2.
SpinSystemFile twoSites() { return {2, 400, {3.0, 3.5}, {1.0 / 3, 2.0 / 3}, {0.1, 0.1}, {1.0}}; }

// Six sites over 2.5 ppm, every pair exchanging with its own coefficient.
SpinSystemFile sixSites() {
  SpinSystemFile s{6, 400, {}, {}, {}, {}};
  for (int j = 0; j < 6; ++j) {
    s.shifts.push_back(1.0 + 0.5 * j);
    s.P.push_back((1.0 + j % 3) / 12);
    s.T2.push_back(0.2);
  }
  for (int L = 0; L < 15; ++L) s.coefficients.push_back(0.2 + 0.1 * (L % 5));
  return s;
}

void fitBenchmark(benchmark::State& state, const SpinSystemFile& system, double from, double to, int points,
                  double rate) {
  std::vector<double> nu;
  for (int p = 0; p < points; ++p) nu.push_back(from + (to - from) * p / (points - 1));
  SilentNotifier notifier;
  LineshapeModel truth(system, nu, notifier);
  std::vector<double> y(nu.size());
  truth.compute({rate, 0, 0}, y);
  const double top = *std::max_element(y.begin(), y.end());
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 0.005 * top);
  for (double& v : y) v = 2 * v + 10 + noise(random);

  RateFitOptions options;
  options.startRate = 3 * rate;
  RateFitResult result;
  for (auto _ : state) {
    LineshapeModel model(system, nu, notifier);
    result = fitRate(model, y, options);
    // A copy: DoNotOptimize on a member of `result` lets GCC clobber it in this version.
    const double fitted = result.rate.value;
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["model_spectra"] = static_cast<double>(result.evaluations);
  state.counters["iterations"] = result.iterations;
  state.counters["rate_ratio"] = result.rate.value / rate;  // how close the noisy fit came
}

void BM_FitTwoSites4096Points(benchmark::State& state) { fitBenchmark(state, twoSites(), 1000, 1600, 4096, 300); }
void BM_FitSixSites2048Points(benchmark::State& state) { fitBenchmark(state, sixSites(), 200, 1600, 2048, 200); }

}  // namespace

BENCHMARK(BM_FitTwoSites4096Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitSixSites2048Points)->Unit(benchmark::kMillisecond);
