// Spectra of coupled spins in exchange at 8192 points, by the number of spins of one
// species (4: blocks up to 24, 6: up to 300, 8: up to 3920), in wall time on all threads.
// Rows:
// - the model as it chooses its routes, with updates per second (a live view redraws once
//   per spectrum);
// - every block through the per-point Hessenberg solve;
// - the per-point solve of the whole largest block by a dense LU, the naive route, timed
//   on 64 points and reported per 8192 (counter dense_seconds_8192 of that block alone);
// The 8-spin row runs once and reports the peak resident memory of the process. It takes
// minutes, so it is registered only when the environment sets VORLAMM_BENCH_LONG=1.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <Eigen/Dense>
#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "coupled/coupled_lineshape.h"

using namespace vorlamm;

namespace {

constexpr int kPoints = 8192;

// n spins of one species, 0.12 ppm apart at 400 MHz, each coupled to its neighbours
// (-12 Hz to the next, 7 Hz to the one after) so that every block is dense with flip-flops,
// the spins exchanging as a reversal of their order.
CoupledSystem chain(int n) {
  CoupledSystem s;
  s.mhz = 400;
  CoupledSpecies sp;
  sp.name = "chain";
  sp.population = 1;
  sp.t2 = 0.2;
  for (int i = 0; i < n; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'H');  // not "H" + ...: GCC 12 warns falsely of an overlapping copy
    sp.spins.push_back({name, 2.0 + 0.12 * i});
  }
  for (int i = 0; i + 1 < n; ++i) sp.couplings.push_back({static_cast<std::size_t>(i), static_cast<std::size_t>(i + 1), -12.0, false});
  for (int i = 0; i + 2 < n; ++i) sp.couplings.push_back({static_cast<std::size_t>(i), static_cast<std::size_t>(i + 2), 7.0, false});
  s.species.push_back(sp);
  CoupledExchange x;
  for (int i = 0; i < n; ++i) x.map.push_back(static_cast<std::size_t>(n - 1 - i));
  s.exchanges.push_back(x);
  return s;
}

std::vector<double> pointsFor(const CoupledLineshape& model, int n) {
  const double half = 0.12 * n * 400 / 2 + 100;
  std::vector<double> nu;
  for (int p = 0; p < kPoints; ++p) nu.push_back(model.centre() - half + 2 * half * p / (kPoints - 1));
  return nu;
}

constexpr double kRate = 150;  // s^-1: lines coalescing

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

void spectrum(benchmark::State& state, bool hessenberg) {
  const int n = static_cast<int>(state.range(0));
  CoupledLineshape model(chain(n));
  model.forceHessenberg(hessenberg);
  const std::vector<double> nu = pointsFor(model, n);
  std::vector<double> values(nu.size());
  CoupledParameters p;
  p.rate = kRate;
  for (auto _ : state) {
    model.compute(p, nu, values);
    benchmark::DoNotOptimize(values.data());
  }
  const std::vector<std::size_t> sizes = model.blockSizes();
  state.counters["largest_block"] = static_cast<double>(*std::max_element(sizes.begin(), sizes.end()));
  state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hessenberg_blocks"] = static_cast<double>(
      std::count(model.lastRoutes().begin(), model.lastRoutes().end(), BlockRoute::Hessenberg));
  state.counters["peak_MB"] = peakMegabytes();
}

void BM_CoupledSpectrum(benchmark::State& state) { spectrum(state, false); }
void BM_CoupledSpectrumHessenbergOnly(benchmark::State& state) { spectrum(state, true); }

// The largest block of n spins solved at each point by a dense LU of M + i omega.
void BM_CoupledLargestBlockDenseSolve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::size_t size = 0;
  for (std::size_t s : CoupledLineshape(chain(n)).blockSizes()) size = std::max(size, s);
  const auto N = static_cast<Eigen::Index>(size);
  // A matrix of the block's size and kind: complex, dense enough to pivot.
  const Eigen::MatrixXcd M = Eigen::MatrixXcd::Random(N, N) - 3.0 * Eigen::MatrixXcd::Identity(N, N);
  const Eigen::VectorXcd rho = Eigen::VectorXcd::Ones(N);
  constexpr int kSample = 64;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < kSample; ++p) {
      Eigen::MatrixXcd A = M;
      A.diagonal().array() += std::complex<double>(0, p);
      Eigen::VectorXcd x = A.partialPivLu().solve(rho);
      benchmark::DoNotOptimize(x.data());
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["block"] = static_cast<double>(size);
  state.counters["dense_seconds_8192"] = seconds / kSample * kPoints;
}

}  // namespace

BENCHMARK(BM_CoupledSpectrum)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoupledSpectrumHessenbergOnly)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoupledLargestBlockDenseSolve)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// Registers the eight-spin row when VORLAMM_BENCH_LONG is 1; returns whether it did.
bool registerLongRows() {
  const char* wanted = std::getenv("VORLAMM_BENCH_LONG");
  if (wanted == nullptr || std::string_view(wanted) != "1") return false;
  benchmark::RegisterBenchmark("BM_CoupledSpectrumEightSpins", BM_CoupledSpectrum)
      ->Arg(8)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  return true;
}

[[maybe_unused]] const bool longRowsRegistered = registerLongRows();

}  // namespace
