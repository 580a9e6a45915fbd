// Whole processes, as a user waits for them: each row starts a program, lets it do its work
// and waits for it to exit. vorlamm-calc with two points is the baseline of a Qt-free
// program that computes almost nothing; vorlamm-fit --version must start as fast, since it
// loads its fits (Ceres and its linear algebra) only when a command runs and its pictures
// (Qt) only when one is asked for. The rows run in one process,
// one after the other, so their ratio is measured on the same machine in the same state.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

void runWhole(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments,
              const std::string& cwd) {
  for (auto _ : state) {
    const ProgramOutcome outcome = runProgram(program, arguments, cwd);
    if (outcome.status != 0) {
      state.SkipWithError(("exit status " + std::to_string(outcome.status) + ": " + outcome.err).c_str());
      return;
    }
  }
}

std::string examples() { return VORLAMM_EXAMPLES; }

// A run of the two-site example on two points, writing Out.dat in a folder of its own.
void CalcTwoPoints(benchmark::State& state) {
  TempDir dir;
  std::ifstream example(examples() + "/two_site_coalescence.dat", std::ios::binary);
  std::ostringstream text;
  text << example.rdbuf();
  dir.write("Spin.dat", text.str());
  runWhole(state, VORLAMM_CALC, {"--points", "2"}, dir.str());
}

void CalcVersion(benchmark::State& state) { runWhole(state, VORLAMM_CALC, {"--version"}, "/"); }

void FitVersion(benchmark::State& state) { runWhole(state, VORLAMM_FIT, {"--version"}, "/"); }

// A whole rate fit of the noisy two-site example, without --plot.
void FitRateWithoutPlot(benchmark::State& state) {
  runWhole(state, VORLAMM_FIT,
           {"rate", "--spin", examples() + "/two_site_coalescence.dat", "--exp", examples() + "/two_site_noisy.txt",
            "--from", "2.75", "--to", "3.75", "--rate", "50"},
           "/");
}

}  // namespace

BENCHMARK(CalcTwoPoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CalcVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FitVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FitRateWithoutPlot)->Unit(benchmark::kMillisecond)->UseRealTime();
