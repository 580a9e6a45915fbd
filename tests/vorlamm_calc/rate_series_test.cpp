// vorlamm-calc --rates end to end: each file of a series is the file of a single run with
// its rate, notices and errors come in series order, and an error stops the series.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

std::string example(const std::string& name) { return readBytes(examplePath(name)); }

std::set<std::string> filesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.str()))
    names.insert(entry.path().filename().string());
  return names;
}

// Returns the bytes a single run with `--rate rate --out name` writes, in a fresh folder.
std::string singleRun(std::vector<std::string> arguments, const std::string& rate, const std::string& name) {
  TempDir dir;
  dir.write("Spin.dat", example("two_site_coalescence.dat"));
  arguments.insert(arguments.end(), {"--rate", rate, "--out", name});
  const ProgramOutcome outcome = runProgram(VORLAMM_CALC, arguments, dir.str());
  EXPECT_EQ(outcome.status, 0);
  return dir.read(name);
}

TEST(RateSeries, EachFileIsTheSingleRunsFile) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // besides --rates and --out
    const char* out;                     // --out, or "" for the default
    const char* rates;
    std::vector<std::pair<std::string, std::string>> files;  // rate text, file name
  };
  const Case cases[] = {
      {"geometric",
       {"--start", "2", "--last", "4.5"},
       "",
       "10:100000:5",
       {{"10", "Out-10.dat"},
        {"100", "Out-100.dat"},
        {"1000", "Out-1000.dat"},
        {"10000", "Out-10000.dat"},
        {"100000", "Out-100000.dat"}}},
      {"listed",
       {"--points", "700"},
       "",
       "1e3,444.3, 10.0",
       {{"1e3", "Out-1e3.dat"}, {"444.3", "Out-444.3.dat"}, {"10.0", "Out-10.0.dat"}}},
      {"no extension",
       {},
       "Result",
       "1:10:4",
       {{"1", "Result-1"}, {"2.154", "Result-2.154"}, {"4.642", "Result-4.642"}, {"10", "Result-10"}}},
      {"spc",
       {"--style", "spc", "--points", "20000"},
       "Out.spc",
       "50,5000",
       {{"50", "Out-50.spc"}, {"5000", "Out-5000.spc"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("Spin.dat", example("two_site_coalescence.dat"));
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--rates", c.rates});
    if (*c.out) arguments.insert(arguments.end(), {"--out", c.out});
    const ProgramOutcome outcome = runProgram(VORLAMM_CALC, arguments, dir.str());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    // 20000 points are cut to 10000 in every run, with the notice of each in series order.
    EXPECT_EQ(outcome.err, c.name == std::string("spc")
                               ? "rate 50: Max points is 10000\nrate 5000: Max points is 10000\n"
                               : "");

    std::set<std::string> expectedFiles = {"Spin.dat"};
    for (const auto& [rate, name] : c.files) {
      SCOPED_TRACE(name);
      expectedFiles.insert(name);
      EXPECT_EQ(dir.read(name), singleRun(c.arguments, rate, name));
    }
    EXPECT_EQ(filesIn(dir), expectedFiles);
  }
}

// The default fields with the window's default rate give the shipped example's file.
TEST(RateSeries, DefaultRateGivesTheExamplesExpectedFile) {
  TempDir dir;
  dir.write("Spin.dat", example("two_site_coalescence.dat"));
  const ProgramOutcome outcome = runProgram(VORLAMM_CALC, {"--rates", "100,564.67"}, dir.str());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Out-564.67.dat"), readBytes(fixturePath("examples/two_site_coalescence.xy.dat")));
}

// Notices and the error print in series order; the runs before the error keep their
// files, and no run after it writes one. The error may come from the run (a rate that is
// not a number) or from writing its file (a folder in the file's place).
TEST(RateSeries, NoticesInSeriesOrderAndAnErrorStops) {
  struct Case {
    const char* name;
    const char* rates;
    const char* blocked;  // a folder made where this file would go, or ""
    const char* err;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"run error",
       "10,abc,100,1e3",
       "",
       "rate 10: Max points is 10000\n"
       "rate abc: Max points is 10000\n"
       "rate abc: 'abc' は浮動小数点数ではありません.\n",
       {"Spin.dat", "Out-10.dat"}},
      {"write error",
       "10,100,1000,10000",
       "Out-1000.dat",
       "rate 10: Max points is 10000\n"
       "rate 100: Max points is 10000\n"
       "rate 1000: Max points is 10000\n"
       "rate 1000: ファイルへのアクセスが拒否されました.\n",
       {"Spin.dat", "Out-10.dat", "Out-100.dat", "Out-1000.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("Spin.dat", example("two_site_coalescence.dat"));
    if (*c.blocked) std::filesystem::create_directory(dir.file(c.blocked));
    const ProgramOutcome outcome =
        runProgram(VORLAMM_CALC, {"--points", "20000", "--rates", c.rates}, dir.str());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(filesIn(dir), c.files);
    EXPECT_EQ(dir.read("Out-10.dat"), singleRun({"--points", "20000"}, "10", "Out-10.dat"));
  }
}

TEST(RateSeries, UsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    const char* firstErrLine;
  };
  const Case cases[] = {
      {{"--rates", "10,100", "--rate", "5"},
       "vorlamm-calc: options '--rates' and '--rate' cannot be used together"},
      {{"--rate", "5", "--rates=10,100"},
       "vorlamm-calc: options '--rates' and '--rate' cannot be used together"},
      {{"--rates", "10,100", "--debug"},
       "vorlamm-calc: options '--rates' and '--debug' cannot be used together: every run would write "
       "debug.txt"},
      {{"--rates", "10:1"},
       "vorlamm-calc: --rates takes FROM:TO:COUNT or rates separated by commas, not '10:1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstErrLine);
    TempDir dir;
    dir.write("Spin.dat", example("two_site_coalescence.dat"));
    const ProgramOutcome outcome = runProgram(VORLAMM_CALC, c.arguments, dir.str());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.firstErrLine);
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"Spin.dat"});
  }
}

#ifdef VORLAMM_CALC_HAS_PLOT
// PNG: the signature, then the IHDR chunk with the width and height in big-endian order.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

// The picture is drawn after the runs succeed, at the viewer's default size; nothing is
// drawn after a failed run.
TEST(RatePicture, DrawnAfterTheRunsSucceed) {
  TempDir dir;
  dir.write("Spin.dat", example("two_site_coalescence.dat"));
  ProgramOutcome outcome = runProgram(VORLAMM_CALC, {"--rates", "10,1000", "--plot", "stack.png"}, dir.str());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(pngSize(dir.read("stack.png")), (std::pair<unsigned, unsigned>(1200, 800)));

  outcome = runProgram(VORLAMM_CALC, {"--style", "spc", "--out", "Out.spc", "--plot", "one.svg"}, dir.str());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_NE(dir.read("one.svg").find("viewBox=\"0 0 1200 800\""), std::string::npos);

  outcome = runProgram(VORLAMM_CALC, {"--rates", "10,abc", "--plot", "failed.png"}, dir.str());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(dir.exists("failed.png"));

  outcome = runProgram(VORLAMM_CALC, {"--plot", "picture.jpg"}, dir.str());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "vorlamm-calc: picture.jpg: a picture's name must end in .png or .svg\n");
}
#else
TEST(RatePicture, AbsentWithoutQt) {
  TempDir dir;
  const ProgramOutcome help = runProgram(VORLAMM_CALC, {"--help"}, dir.str());
  EXPECT_NE(help.out.find("--plot FILE     not available: this vorlamm-calc was built without Qt"),
            std::string::npos);
  const ProgramOutcome outcome = runProgram(VORLAMM_CALC, {"--plot", "a.png"}, dir.str());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')),
            "vorlamm-calc: option '--plot' is not available: this vorlamm-calc was built without Qt");
}
#endif

}  // namespace
