// Model spectra of 2, 6 and 14 sites at the same 16384 points: the fast model against the
// run's arithmetic (one extended-format inverse per point). Each fast benchmark reports
// its speedup in CPU time over the exact one of the same size measured before it in this
// process.
// The last rows show the fast model's dispersion and its solve per point at a defective
// rate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "base/float_env.h"
#include "core/exchange_matrix.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "core/spin_system.h"
#include "model/fast_lineshape.h"
#include "recording_notifier.h"

using namespace vorlamm;

namespace {

constexpr int kPoints = 16384;

// n sites 0.45 ppm apart at 400 MHz, populations 1:2:3, T2 0.05 s, every pair exchanging.
SpinSystemFile sites(int n) {
  SpinSystemFile s{n, 400, {}, {}, {}, {}};
  double total = 0;
  for (int j = 0; j < n; ++j) {
    s.shifts.push_back(-3.0 + 0.45 * j);
    s.P.push_back(1 + j % 3);
    total += s.P.back();
    s.T2.push_back(0.05);
  }
  for (double& P : s.P) P /= total;
  for (int L = 0; L < n * (n - 1) / 2; ++L) s.coefficients.push_back(0.1 + 0.01 * (L % 7));
  return s;
}

// 16384 points over the sites' band with 300 Hz to spare.
std::vector<double> pointsFor(const SpinSystemFile& s) {
  const auto [low, high] = std::minmax_element(s.shifts.begin(), s.shifts.end());
  const double from = *low * s.Larmour - 300, to = *high * s.Larmour + 300;
  std::vector<double> nu;
  for (int p = 0; p < kPoints; ++p) nu.push_back(from + (to - from) * p / (kPoints - 1));
  return nu;
}

// CPU seconds per model spectrum of the exact benchmarks, by number of sites.
std::map<int, double> exactSeconds;

// Returns the CPU time of the calling thread: both arithmetics compute on the calling
// thread alone, and on a shared machine its CPU time is the steadier measure.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

constexpr double kRate = 500;  // s^-1: the lines of neighbouring sites coalescing

void BM_ModelSpectrumExact(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const SpinSystemFile s = sites(n);
  const std::vector<double> nu = pointsFor(s);
  const std::vector<double> Ome = siteFrequencies(s);
  std::vector<double> values(nu.size());
  SilentNotifier notifier;
  const double start = threadCpuSeconds();
  for (auto _ : state) {
    // As the fit's exact arithmetic computes one spectrum: the matrix, then every point.
    clearFloatErrors();
    const std::vector<double> R = buildExchangeMatrix(s.n, s.P, s.T2, kRate, s.coefficients);
    SpectrumModel model(s.n, Ome, s.P, R);
    N = s.n;
    computeSpectrumAt(model, nu, values, notifier);
    benchmark::DoNotOptimize(values.data());
  }
  exactSeconds[n] = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
}

void BM_ModelSpectrumFast(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const SpinSystemFile s = sites(n);
  const std::vector<double> nu = pointsFor(s);
  std::vector<double> values(nu.size());
  FastLineshape model(s);
  ModelParameters p;
  p.rate = kRate;
  const double start = threadCpuSeconds();
  for (auto _ : state) {
    model.compute(p, nu, values);
    benchmark::DoNotOptimize(values.data());
  }
  const double seconds = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
  if (exactSeconds.count(n) != 0) state.counters["speedup"] = exactSeconds[n] / seconds;
  state.counters["direct_solve"] = model.lastUsedDirectSolve();
}

void BM_ModelSpectrumFastWithDispersion(benchmark::State& state) {
  const SpinSystemFile s = sites(static_cast<int>(state.range(0)));
  const std::vector<double> nu = pointsFor(s);
  std::vector<double> absorption(nu.size()), dispersion(nu.size());
  FastLineshape model(s);
  ModelParameters p;
  p.rate = kRate;
  for (auto _ : state) {
    model.compute(p, nu, absorption, dispersion);
    benchmark::DoNotOptimize(dispersion.data());
  }
}

// Two equal sites 200 Hz apart at their defective rate pi 200 s^-1: every point solved.
void BM_ModelSpectrumFastAtADefectiveRate(benchmark::State& state) {
  const SpinSystemFile s{2, 400, {3.0, 3.5}, {0.5, 0.5}, {0.1, 0.1}, {1.0}};
  const std::vector<double> nu = pointsFor(s);
  std::vector<double> values(nu.size());
  FastLineshape model(s);
  ModelParameters p;
  p.rate = std::numbers::pi * 200;
  for (auto _ : state) {
    model.compute(p, nu, values);
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["direct_solve"] = model.lastUsedDirectSolve();
}

}  // namespace

BENCHMARK(BM_ModelSpectrumExact)->Arg(2)->Arg(6)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSpectrumFast)->Arg(2)->Arg(6)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSpectrumFastWithDispersion)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSpectrumFastAtADefectiveRate)->Unit(benchmark::kMillisecond);
