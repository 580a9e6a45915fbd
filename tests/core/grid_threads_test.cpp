// The grid spread over threads and computed two points at a time against the grid on one
// thread, one point at a time: the same bytes in every file, the same doubles, the same
// notices in the same order and the same error. The designed systems are diagonal (no
// exchange), so which point warns in which column, and which point fails, is known here
// without running the program.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "base/errors.h"
#include "core/calc_run.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "core/spread_grid.h"
#include "core/thread_budget.h"
#include "files/disk_run_files.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

std::vector<std::uint64_t> bitsOf(std::span<const double> values) {
  std::vector<std::uint64_t> bits;
  for (double v : values) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

// Records notices, and whether any came from a thread other than the one that made it.
class ThreadCheckingNotifier : public Notifier {
 public:
  void notice(const std::string& text) override {
    if (std::this_thread::get_id() != owner_) fromOtherThread = true;
    notices.push_back(text);
  }
  std::vector<std::string> notices;
  bool fromOtherThread = false;

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

// Writes the files on disk and keeps the doubles the output file was given.
class CapturingFiles : public RunFiles {
 public:
  void createDebugListing(const std::string& path) override { disk.createDebugListing(path); }
  void writeDebugListing(const ExchangeMatrix& R) override { disk.writeDebugListing(R); }
  void writeOutputFile(const std::string& path, const RunOutput& output) override {
    nyu = bitsOf(output.nyu);
    Spect = bitsOf(output.Spect);
    disk.writeOutputFile(path, output);
  }
  DiskRunFiles disk;
  std::vector<std::uint64_t> nyu, Spect;
};

// Everything a run shows or leaves behind.
struct Observed {
  std::string output, debug;
  std::vector<std::uint64_t> nyu, Spect;
  std::vector<std::string> notices;
  std::string error;  // type and message, empty after a successful run
  bool operator==(const Observed&) const = default;
};

std::string describe(const std::exception& error) {
  return std::string(typeid(error).name()) + ": " + error.what();
}

// A spin system with no exchange: one line per site, "shift population T2", then zero
// coefficients for every pair.
std::string diagonalSystem(const std::string& larmour, const std::vector<std::string>& siteLines) {
  std::string text = std::to_string(siteLines.size()) + " sites\n" + larmour + "\n";
  for (const std::string& line : siteLines) text += line + "\n";
  text += "no exchange\n";
  const std::size_t pairs = siteLines.size() * (siteLines.size() - 1) / 2;
  for (std::size_t L = 0; L < pairs; ++L) text += "0 ";
  return text + "\n";
}

std::string warning(int column) { return pivotWarning(column); }

// Larmour 1 MHz, so ppm are Hz; the grid -500..498 Hz in 999 steps of exactly 1 Hz.
// Site 0 (population 100 of 113, T2 1e305) at `failingHz` makes the value there
// 10000 * 0.885 * 1e305, beyond a double; sites 1..13 (T2 1e7) warn in their own column
// at their own frequency.
const int kWarningHz[13] = {-499, -400, -250, -120, -31, -2, -1, 1, 2, 33, 250, 400, 497};
std::string failingSystem(int failingHz) {
  std::vector<std::string> lines = {std::to_string(failingHz) + " 100 1e305"};
  for (int hz : kWarningHz) lines.push_back(std::to_string(hz) + " 1 1e7");
  return diagonalSystem("1", lines);
}
// The notices of that run: the warnings of the points before the failing one, in
// frequency order, then the failing point's own warning in column 0 when it lies on the grid.
std::vector<std::string> noticesUntilFailureAt(int failingHz) {
  std::vector<std::string> notices;
  for (int site = 1; site <= 13; ++site) {
    if (kWarningHz[site - 1] < failingHz) notices.push_back(warning(site));
  }
  if (failingHz <= 498) notices.push_back(warning(0));
  return notices;
}

struct RunCase {
  const char* name;
  std::string spin;
  const char* start;
  const char* last;
  const char* points;
  const char* rate;
  int style;
  std::vector<std::string> expectedNotices;
  bool fails;                  // with an overflow
  const char* expectedOutput;  // fixture name, or nullptr
};

std::string example(const std::string& name) { return readBytes(examplePath(name)); }
std::string fixture(const std::string& name) { return readBytes(fixturePath("runs/" + name)); }

Observed observe(const RunCase& c, const RunOptions& options) {
  TempDir dir;
  dir.write("Spin.dat", c.spin);
  RunInputs inputs;
  inputs.Dir = dir.str();
  inputs.fields.start = c.start;
  inputs.fields.last = c.last;
  inputs.fields.point = c.points;
  inputs.fields.rate = c.rate;
  inputs.fields.outStyle = c.style;
  inputs.fields.outFile = c.style == kStyleXy ? "Out.dat" : "Out.spc";
  inputs.fields.debug = true;
  ThreadCheckingNotifier notifier;
  CapturingFiles files;
  Observed seen;
  try {
    calculationRun(inputs, notifier, files, options);
  } catch (const std::exception& error) {
    seen.error = describe(error);
  }
  EXPECT_FALSE(notifier.fromOtherThread);
  seen.output = dir.read(inputs.fields.outFile);
  seen.debug = dir.read("debug.txt");
  seen.nyu = files.nyu;
  seen.Spect = files.Spect;
  seen.notices = notifier.notices;
  return seen;
}

std::vector<std::string> everyColumnAtEveryPoint(int columns, int points) {
  std::vector<std::string> notices;
  for (int p = 0; p < points; ++p) {
    for (int k = 0; k < columns; ++k) notices.push_back(warning(k));
  }
  return notices;
}

std::vector<RunCase> runCases() {
  const std::string fourteen = example("fourteen_sites.dat");
  const std::vector<std::string> fourteenAtZero(14, "0 1 1e7");
  return {
      {"clean 14 sites, 3001 points", fourteen, "0.0", "9.0", "3001", "80", kStyleSpc, {}, false, nullptr},
      {"clean 14 sites, 999 points",
       fourteen,
       "0.0",
       "9.0",
       "999",
       "80",
       kStyleSpc,
       {},
       false,
       "fourteen_sites_999.spc"},
      {"clean 14 sites, 2 points", fourteen, "0.0", "9.0", "2", "80", kStyleXy, {}, false, nullptr},
      {"clean 3 sites, 7 points",
       example("three_sites.dat"),
       "0",
       "4",
       "7",
       "564.67",
       kStyleXy,
       {},
       false,
       nullptr},
      {"every column warns at every point", diagonalSystem("1", fourteenAtZero), "-1e-9", "1e-9", "333", "5",
       kStyleSpc, everyColumnAtEveryPoint(14, 333), false, nullptr},
      {"warnings at many points, failure at the middle point", failingSystem(0), "-500", "498", "999", "5",
       kStyleXy, noticesUntilFailureAt(0), true, nullptr},
      {"failure at the first point", failingSystem(-500), "-500", "498", "999", "5", kStyleXy,
       noticesUntilFailureAt(-500), true, nullptr},
      {"failure at the last point", failingSystem(498), "-500", "498", "999", "5", kStyleSpc,
       noticesUntilFailureAt(498), true, nullptr},
      {"warnings and no failure, odd count", failingSystem(1000), "-500", "498", "999", "5", kStyleSpc,
       noticesUntilFailureAt(1000), false, nullptr},
  };
}

}  // namespace

TEST(GridThreads, RunsEqualTheOneThreadRunInFilesValuesNoticesAndError) {
  ThreadBudget sharedBudget(3);
  const ThreadLease heldByAnotherRun = sharedBudget.borrow(1);
  struct Variant {
    const char* name;
    RunOptions options;
  };
  const Variant variants[] = {
      {"one thread, two points at a time", RunOptions{1, nullptr, true}},
      {"two threads, one point at a time", RunOptions{2, nullptr, false}},
      {"two threads, two points at a time", RunOptions{2, nullptr, true}},
      {"all cores", RunOptions{}},
      {"five threads", RunOptions{5, nullptr, true}},
      {"a shared budget", RunOptions{0, &sharedBudget, true}},
  };
  for (const RunCase& c : runCases()) {
    SCOPED_TRACE(c.name);
    const Observed reference = observe(c, oneThreadOnePointAtATime());
    EXPECT_EQ(reference.notices, c.expectedNotices);
    if (c.fails) {
      EXPECT_EQ(reference.error, describe(FloatError(FloatFault::Overflow)));
      EXPECT_EQ(reference.output, "<missing>");
    } else {
      EXPECT_EQ(reference.error, "");
      EXPECT_NE(reference.output, "<missing>");
    }
    if (c.expectedOutput != nullptr) {
      EXPECT_EQ(reference.output, fixture(c.expectedOutput));
    }
    for (const Variant& v : variants) {
      SCOPED_TRACE(v.name);
      EXPECT_TRUE(observe(c, v.options) == reference);
    }
  }
  EXPECT_EQ(sharedBudget.borrow(3).count(), 2);  // every run gave its threads back
}

namespace {

// A diagonal system on the grid nyu[p] = p Hz: sites that warn at given points, and
// optionally one that fails at its point.
struct GridSystem {
  std::vector<double> Ome, P, R;
  std::int32_t n() const { return static_cast<std::int32_t>(Ome.size()); }
};

GridSystem gridSystem(const std::vector<int>& warningPoints, int failingPoint) {
  GridSystem s;
  s.Ome.push_back(failingPoint);
  s.P.push_back(failingPoint >= 0 ? 0.9 : 0.1);
  for (int p : warningPoints) {
    s.Ome.push_back(p);
    s.P.push_back(0.01);
  }
  const auto n = s.Ome.size();
  s.R.assign(n * n, 0.0);
  s.R[0] = failingPoint >= 0 ? -1e-305 : -1.0;
  for (std::size_t j = 1; j < n; ++j) s.R[j * n + j] = -1e-7;
  return s;
}

struct GridOutcome {
  std::vector<std::uint64_t> nyu, Spect;  // the points up to the failing one
  std::vector<std::string> notices;
  std::string error;
  bool operator==(const GridOutcome&) const = default;
};

GridOutcome computeGrid(const GridSystem& s, std::int32_t points, int failingPoint, const GridPlan* plan) {
  SpectrumModel model(s.n(), s.Ome, s.P, s.R);
  std::vector<double> nyu(static_cast<std::size_t>(points), -7.0),
      Spect(static_cast<std::size_t>(points), -7.0);
  ThreadCheckingNotifier notifier;
  GridOutcome outcome;
  enterFloatMode();
  try {
    if (plan == nullptr) {
      computeSpectrumOnGrid(model, 1.0, 0.0, points, nyu, Spect, notifier);
    } else {
      computeSpectrumOnGridSpread(model, 1.0, 0.0, points, nyu, Spect, notifier, *plan);
    }
  } catch (const std::exception& error) {
    outcome.error = describe(error);
  }
  EXPECT_FALSE(notifier.fromOtherThread);
  const std::size_t shown =
      failingPoint >= 0 && failingPoint < points ? static_cast<std::size_t>(failingPoint) : nyu.size();
  outcome.nyu = bitsOf(std::span<const double>(nyu).first(shown));
  outcome.Spect = bitsOf(std::span<const double>(Spect).first(shown));
  outcome.notices = notifier.notices;
  return outcome;
}

}  // namespace

TEST(GridThreads, EveryPlanGivesTheOneThreadGrid) {
  // Warnings on both sides of the block boundaries of the spread grid.
  const std::vector<int> warningPoints = {0, 1, 4, 30, 31, 32, 33, 63, 64, 65, 96};
  const GridPlan plans[] = {{1, true}, {2, false}, {2, true}, {3, true}, {4, false}, {7, true}};
  for (const std::int32_t points : {1, 2, 3, 5, 33, 64, 65, 97}) {
    for (const int failingPoint : {-1, 0, points / 2, points - 1}) {
      SCOPED_TRACE(std::to_string(points) + " points, failing at " + std::to_string(failingPoint));
      const GridSystem system = gridSystem(warningPoints, failingPoint);
      const GridOutcome reference = computeGrid(system, points, failingPoint, nullptr);

      std::vector<std::string> expected;
      // Column 0 is the failing site's, the others follow in site order.
      for (int p = 0; p < points && p <= (failingPoint < 0 ? points : failingPoint); ++p) {
        if (p == failingPoint) expected.push_back(warning(0));
        for (std::size_t i = 0; i < warningPoints.size(); ++i) {
          if (warningPoints[i] == p) expected.push_back(warning(static_cast<int>(i) + 1));
        }
      }
      EXPECT_EQ(reference.notices, expected);
      EXPECT_EQ(reference.error, failingPoint >= 0 ? describe(FloatError(FloatFault::Overflow)) : "");
      for (std::int32_t p = 0; p < static_cast<std::int32_t>(reference.nyu.size()); ++p) {
        EXPECT_EQ(reference.nyu[static_cast<std::size_t>(p)],
                  std::bit_cast<std::uint64_t>(static_cast<double>(p)));
      }

      for (const GridPlan& plan : plans) {
        SCOPED_TRACE(std::to_string(plan.threads) +
                     (plan.twoPointsAtATime ? " threads, two at a time" : " threads"));
        EXPECT_TRUE(computeGrid(system, points, failingPoint, &plan) == reference);
      }
    }
  }
}

TEST(GridThreads, SmallGridsStayOnOneThread) {
  EXPECT_EQ(gridThreadsWorthUsing(14, 10000, 2), 2);
  EXPECT_EQ(gridThreadsWorthUsing(14, 10000, 64), 64);
  EXPECT_EQ(gridThreadsWorthUsing(14, 10000, 0), 1);
  EXPECT_EQ(gridThreadsWorthUsing(14, 64, 8), 2);  // one thread for each block of points
  EXPECT_EQ(gridThreadsWorthUsing(14, 16, 8), 1);
  EXPECT_EQ(gridThreadsWorthUsing(2, 100, 8), 1);
  EXPECT_EQ(gridThreadsWorthUsing(14, 0, 8), 1);
  EXPECT_EQ(gridThreadsWorthUsing(14, -5, 8), 1);
}

TEST(ThreadBudget, LendsOnlyWhatIsFreeAndTakesItBack) {
  ThreadBudget budget(4);
  EXPECT_EQ(budget.size(), 4);
  ThreadLease first = budget.borrow(3);
  EXPECT_EQ(first.count(), 3);
  {
    const ThreadLease second = budget.borrow(5);
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(budget.borrow(1).count(), 0);
  }
  ThreadLease moved = std::move(first);
  EXPECT_EQ(first.count(), 0);
  EXPECT_EQ(budget.borrow(2).count(), 1);  // the moved lease still holds its 3
  moved = ThreadLease();
  EXPECT_EQ(budget.borrow(9).count(), 4);
  EXPECT_EQ(budget.borrow(0).count(), 0);
  EXPECT_EQ(budget.borrow(-1).count(), 0);
  EXPECT_EQ(ThreadBudget(0).size(), hardwareThreads());
}
