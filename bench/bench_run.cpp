// A whole run of 14 sites x 10000 points: without files, with the XY output and with the
// spc output, so that the cost of writing shows as a ratio to the computing alone; then
// the grid on 1, 2 and all threads, one or two points at a time, against the one-thread,
// one-point grid; then small runs on one and two threads, which set the size below which
// a grid stays on one thread. Times are wall-clock (the run's threads work in parallel).

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "core/calc_run.h"
#include "core/spectrum_model.h"
#include "core/spread_grid.h"
#include "files/disk_run_files.h"
#include "recording_notifier.h"
#include "temp_dir.h"

using namespace vorlamm;

namespace {

// A system of n sites with shifts spread over 6 ppm and every pair exchanging.
std::string sites(int n) {
  std::string text = std::to_string(n) + " sites\n400\n";
  for (int j = 0; j < n; ++j) {
    text += std::to_string(-3.0 + 0.45 * j) + " " + std::to_string(1 + j % 3) + " 0.05\n";
  }
  text += "coefficients\n";
  for (int L = 0; L < n * (n - 1) / 2; ++L)
    text += std::to_string(0.1 + 0.01 * (L % 7)) + (L % 10 == 9 ? "\n" : " ");
  return text + "\n";
}

// Returns the CPU time used so far by every thread of the process.
double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

class NoFiles : public RunFiles {
 public:
  void createDebugListing(const std::string&) override {}
  void writeDebugListing(const ExchangeMatrix&) override {}
  void writeOutputFile(const std::string&, const RunOutput& output) override {
    benchmark::DoNotOptimize(output.MaxSpec);
  }
};

void runBenchmark(benchmark::State& state, int style, bool toDisk) {
  TempDir dir;
  dir.write("Spin.dat", sites(14));
  RunInputs inputs;
  inputs.Dir = dir.str();
  inputs.fields.point = "10000";
  inputs.fields.outStyle = style;
  inputs.fields.outFile = style == 0 ? "Out.dat" : "Out.spc";
  SilentNotifier notifier;
  NoFiles noFiles;
  for (auto _ : state) {
    if (toDisk) {
      calculationRun(inputs, notifier);
    } else {
      calculationRun(inputs, notifier, noFiles);
    }
  }
}

void BM_Run14Sites10000PointsNoOutput(benchmark::State& state) { runBenchmark(state, 0, false); }
void BM_Run14Sites10000PointsXY(benchmark::State& state) { runBenchmark(state, 0, true); }
void BM_Run14Sites10000PointsSpc(benchmark::State& state) { runBenchmark(state, 1, true); }

BENCHMARK(BM_Run14Sites10000PointsNoOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run14Sites10000PointsXY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run14Sites10000PointsSpc)->Unit(benchmark::kMillisecond);

// The grid of 14 sites x 10000 points on range(0) threads (0: all), two points at a time
// when range(1) is 1; range(0) = -1 is the one-thread, one-point grid.
void BM_Run14Sites10000PointsGrid(benchmark::State& state) {
  TempDir dir;
  dir.write("Spin.dat", sites(14));
  RunInputs inputs;
  inputs.Dir = dir.str();
  inputs.fields.point = "10000";
  const RunOptions options = state.range(0) < 0
                                 ? oneThreadOnePointAtATime()
                                 : RunOptions{static_cast<int>(state.range(0)), nullptr, state.range(1) == 1};
  SilentNotifier notifier;
  NoFiles noFiles;
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) calculationRun(inputs, notifier, noFiles, options);
  // The CPU time of all the run's threads: what spreading costs in total, beside the
  // wall-clock time it saves.
  state.counters["process_cpu_ms"] =
      benchmark::Counter(1000 * (processCpuSeconds() - cpuBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Run14Sites10000PointsGrid)
    ->ArgNames({"threads", "two"})
    ->Args({-1, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The grid of a small run, range(0) sites x range(1) points, on range(2) threads whatever
// its size.
void BM_SmallGrid(benchmark::State& state) {
  SilentNotifier notifier;
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto points = static_cast<std::int32_t>(state.range(1));
  std::vector<double> Ome(static_cast<std::size_t>(n)), P(static_cast<std::size_t>(n), 1.0 / n);
  std::vector<double> R(static_cast<std::size_t>(n) * n, 0.0);
  for (std::int32_t j = 0; j < n; ++j) {
    Ome[static_cast<std::size_t>(j)] = 100.0 * j;
    R[static_cast<std::size_t>(j) * n + j] = -20.0;
  }
  std::vector<double> nyu(static_cast<std::size_t>(points)), Spect(static_cast<std::size_t>(points));
  SpectrumModel model(n, Ome, P, R);
  const GridPlan plan{static_cast<int>(state.range(2)), true};
  enterFloatMode();
  for (auto _ : state) computeSpectrumOnGridSpread(model, 1.0, -50.0, points, nyu, Spect, notifier, plan);
}
BENCHMARK(BM_SmallGrid)
    ->ArgNames({"sites", "points", "threads"})
    ->ArgsProduct({{2, 6, 14}, {16, 64, 256}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
