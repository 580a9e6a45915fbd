// A whole run of 14 sites x 10000 points: without files, with the XY output and with the
// spc output, so that the cost of writing shows as a ratio to the computing alone.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "core/calc_run.h"
#include "files/disk_run_files.h"
#include "temp_dir.h"

using namespace vorlamm;

namespace {

// A 14-site system with shifts spread over 6 ppm and every pair exchanging.
std::string fourteenSites() {
  std::string text = "14 sites\n400\n";
  for (int j = 0; j < 14; ++j) {
    text += std::to_string(-3.0 + 0.45 * j) + " " + std::to_string(1 + j % 3) + " 0.05\n";
  }
  text += "coefficients\n";
  for (int L = 0; L < 91; ++L) text += std::to_string(0.1 + 0.01 * (L % 7)) + (L % 10 == 9 ? "\n" : " ");
  return text + "\n";
}

class SilentNotifier : public Notifier {
 public:
  void notice(const std::string&) override {}
};

class NoFiles : public RunFiles {
 public:
  void createDebugListing(const std::string&) override {}
  void writeDebugListing(const ExchangeMatrix&) override {}
  void writeOutputFile(const std::string&, const RunOutput& output) override { benchmark::DoNotOptimize(output.MaxSpec); }
};

void runBenchmark(benchmark::State& state, int style, bool toDisk) {
  TempDir dir;
  dir.write("Spin.dat", fourteenSites());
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

}  // namespace
