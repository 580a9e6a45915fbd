// vorlamm-calc on coupled systems (.toml) end to end: with every J = 0 the same files as
// the run of the equivalent spin-system file, within one unit of the last digit; a
// series, its picture, the point clamp, and the errors.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

// Species X (population 1) of two spins swapping at k, turning into species Y (population
// 2) at 0.5 k, spin for spin; no couplings (one of 0 Hz, weak).
const char* const kCoupledAtZero = R"(mhz = 400
[[species]]
name = "X"
population = 1
t2 = 0.5
spins = [ { name = "a", ppm = 1.2 }, { name = "b", ppm = 2.35 } ]
couplings = [ { a = "a", b = "b", j = 0, weak = true } ]
[[species]]
name = "Y"
population = 2
t2 = 0.4
spins = [ { name = "a", ppm = 3.1 }, { name = "b", ppm = 2.0 } ]
[[exchange]]
species = "X"
permutation = { a = "b", b = "a" }
[[exchange]]
from = "X"
to = "Y"
map = { a = "a", b = "b" }
coefficient = 0.5
)";

// The same as four sites Xa, Xb, Ya, Yb with populations 1:1:2:2: Xa <-> Xb at 1, Xa -> Ya
// and Xb -> Yb at 0.5 (the reverse rates follow from the populations in both models).
const char* const kUncoupled =
    "4 sites\r\n400\r\n1.2 1 0.5\r\n2.35 1 0.5\r\n3.1 2 0.4\r\n2.0 2 0.4\r\nexchange\r\n1 0.5 0\r\n0 0.5\r\n0\r\n";

// The numbers of a text, line by line.
std::vector<std::vector<double>> numbersOf(const std::string& text) {
  std::vector<std::vector<double>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<double> numbers;
    double value = 0;
    while (words >> value) numbers.push_back(value);
    lines.push_back(numbers);
  }
  return lines;
}

TEST(VorlammCalcCoupled, WithoutCouplingsWritesTheUncoupledRunsNumbers) {
  TempDir dir;
  dir.write("coupled.toml", kCoupledAtZero);
  dir.write("sites.dat", kUncoupled);
  const std::vector<std::string> common = {"--dir", dir.str(), "--start", "0.8", "--last", "3.5",
                                           "--points", "3001", "--rates", "0,7,60,300,2000,1e5"};
  std::vector<std::string> coupled = common, sites = common;
  coupled.insert(coupled.end(), {"--in", "coupled.toml", "--out", "c.dat"});
  sites.insert(sites.end(), {"--in", "sites.dat", "--out", "s.dat"});
  ProgramOutcome outcome = runProgram(VORLAMM_CALC, coupled);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out + outcome.err, "");
  outcome = runProgram(VORLAMM_CALC, sites);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (const char* rate : {"0", "7", "60", "300", "2000", "1e5"}) {
    SCOPED_TRACE(std::string("rate ") + rate);
    const std::string c = dir.read(std::string("c-") + rate + ".dat"), s = dir.read(std::string("s-") + rate + ".dat");
    const auto a = numbersOf(c), b = numbersOf(s);
    ASSERT_EQ(a.size(), 3001U);
    ASSERT_EQ(a.size(), b.size());
    double largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].size(), 2U);
      EXPECT_EQ(a[i][0], b[i][0]);  // the same grid, to the last digit
      largest = std::max(largest, std::fabs(a[i][1] - b[i][1]));
    }
    EXPECT_LE(largest, 0.001 + 1e-12);  // one unit of the value's last digit
  }
}

TEST(VorlammCalcCoupled, WritesTheSpcFileWithItsConditions) {
  TempDir dir;
  dir.write("coupled.toml", kCoupledAtZero);
  const ProgramOutcome outcome =
      runProgram(VORLAMM_CALC, {"--dir", dir.str(), "--in", "coupled.toml", "--style", "spc", "--out", "c.spc",
                                "--start", "0.8", "--last", "3.5", "--points", "20000", "--rate", "60"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "Max points is 10000\n");
  const std::string spc = dir.read("c.spc");
  EXPECT_EQ(spc.substr(0, 7), "10000\r\n");
  EXPECT_NE(spc.find("Spin file = coupled.toml\r\n"), std::string::npos);
  EXPECT_NE(spc.find("Site # = 4\r\n"), std::string::npos);  // the spins of all species
  EXPECT_NE(spc.find("Rate/Hz = 60\r\nCalc. Point = 10000\r\n"), std::string::npos);
}

TEST(VorlammCalcCoupled, DrawsASeriesOfTheShippedExample) {
#ifdef VORLAMM_CALC_HAS_PLOT
  TempDir dir;
  dir.write("ab_flip.toml", readBytes(examplePath("coupled/ab_flip.toml")));
  const ProgramOutcome outcome =
      runProgram(VORLAMM_CALC, {"--in", "ab_flip.toml", "--start", "2.9", "--last", "3.5", "--rates", "1:10000:9",
                                "--plot", "ab.png", "--out", "ab.dat"},
                 dir.str());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  for (const char* name : {"ab-1.dat", "ab-31.62.dat", "ab-10000.dat"}) EXPECT_TRUE(dir.exists(name)) << name;
  EXPECT_EQ(dir.read("ab.png").substr(1, 3), "PNG");
#else
  GTEST_SKIP() << "vorlamm-calc was built without --plot";
#endif
}

TEST(VorlammCalcCoupled, ReportsTheFilesFaultsAndRefusesDebug) {
  TempDir dir;
  dir.write("bad.toml", "mhz = 400\n[[species]]\nname = \"x\"\npopulation = 0\nt2 = 1\nspins = []\n");
  ProgramOutcome outcome = runProgram(VORLAMM_CALC, {"--in", "bad.toml"}, dir.str());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, dir.str() + "/bad.toml:2: the population of species 'x' must be positive.\n");
  EXPECT_FALSE(dir.exists("Out.dat"));

  outcome = runProgram(VORLAMM_CALC, {"--in", "absent.toml"}, dir.str());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind(dir.str() + "/absent.toml: ", 0), 0U) << outcome.err;

  outcome = runProgram(VORLAMM_CALC, {"--in", "bad.toml", "--debug"}, dir.str());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "vorlamm-calc: option '--debug' lists the exchange matrix of a spin-system file; a coupled system "
            "(.toml) has none\n");
}

}  // namespace
