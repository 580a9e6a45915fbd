// vorlamm-calc end to end: the built executable against fixed expected files.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

// The part of each name before the first dot also picks the fixtures: "three_sites.dat" leads to
// three_sites.xy.dat, three_sites.spc and three_sites.debug.txt under examples/. A name added here
// needs all three.
const char* const kExamples[] = {"three_sites.dat", "two_site_coalescence.dat", "fourteen_sites.dat"};

std::string example(const std::string& name) { return readBytes(examplePath(name)); }

// Returns the expected bytes of a shipped example's output, kept as a fixture.
std::string expected(const std::string& name) { return readBytes(fixturePath("examples/" + name)); }

using Outcome = ProgramOutcome;

TEST(VorlammCalc, WritesTheExpectedFilesForEachExample) {
  // The same bytes on all cores (no option), on one thread and on three.
  const std::vector<std::string> threadOptions[] = {{}, {"--threads", "1"}, {"--threads=3"}};
  // The loops make 3 x 2 x 3 = 18 runs, each in a new TempDir, so that output left by one run
  // cannot satisfy the comparison of the next.
  for (const char* name : kExamples) {
    const std::string stem = std::string(name).substr(0, std::string(name).find('.'));
    for (const bool spc : {false, true}) {
      for (const std::vector<std::string>& threads : threadOptions) {
        SCOPED_TRACE(stem + (spc ? " spc " : " xy ") + (threads.empty() ? "" : threads.back()));
        TempDir dir;
        dir.write(name, example(name));
        dir.write("debug.txt", "kept\r\n");  // left as it is without --debug
        std::vector<std::string> arguments = {"--dir", dir.str(), "--in", name};
        arguments.insert(arguments.end(), threads.begin(), threads.end());
        // The xy runs pass neither --style nor --out and so also pin those defaults. Only the spc
        // runs pass --debug, which is why the text expected in debug.txt below depends on spc.
        if (spc) arguments.insert(arguments.end(), {"--style", "spc", "--out", "Out.spc", "--debug"});
        const Outcome outcome = runProgram(VORLAMM_CALC, arguments);
        EXPECT_EQ(outcome.status, 0);
        // Joining the two streams tests in one comparison that both are empty: a successful run
        // prints nothing at all.
        EXPECT_EQ(outcome.out + outcome.err, "");
        EXPECT_EQ(dir.read(spc ? "Out.spc" : "Out.dat"), expected(stem + (spc ? ".spc" : ".xy.dat")));
        EXPECT_EQ(dir.read("debug.txt"), spc ? expected(stem + ".debug.txt") : "kept\r\n");
      }
    }
  }
}

// No --dir is given here. The program runs with the temporary folder as its working directory and
// has to find Spin.dat and write Out.dat there by default. The expected bytes are those of the run
// with --in three_sites.dat, so the input's name must not show in the xy output.
TEST(VorlammCalc, DefaultsAreTheWindowsFirstStartValues) {
  TempDir dir;
  dir.write("Spin.dat", example("three_sites.dat"));
  const Outcome outcome = runProgram(VORLAMM_CALC, {"--debug"}, dir.str());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(dir.read("Out.dat"), expected("three_sites.xy.dat"));
  EXPECT_EQ(dir.read("debug.txt"), expected("three_sites.debug.txt"));
}

// Counts the lines of a text and returns the length of line `index` (from 0), CR LF excluded.
std::size_t lineLength(const std::string& text, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find("\r\n", start) + 2;
  return text.find("\r\n", start) - start;
}

TEST(VorlammCalc, FourteenSitesAtTenThousandPoints) {
  TempDir dir;
  dir.write("Spin.dat", example("fourteen_sites.dat"));

  Outcome outcome = runProgram(VORLAMM_CALC, {"--dir", dir.str(), "--points", "10000"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  const std::string xy = dir.read("Out.dat");
  // Counting line feeds shows both that there is one line per point, with no heading, and that the
  // last line is terminated.
  EXPECT_EQ(std::count(xy.begin(), xy.end(), '\n'), 10000);

  // 20000 points are cut to 10000 with a notice, and the trailer records the rewritten field.
  outcome = runProgram(VORLAMM_CALC,
                       {"--dir", dir.str(), "--points", "20000", "--style", "spc", "--out", "Out.spc"});
  // Cutting the point count is a notice and not an error, so the status stays 0 although standard
  // error has text.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "Max points is 10000\n");
  const std::string spc = dir.read("Out.spc");
  EXPECT_EQ(spc.substr(0, 7), "10000\r\n");
  // Index 3 is the line of values, after the point count, the axis line and the scale line. 10000
  // values of 23 characters with 9999 single separators give 230000 + 9999 = 239999.
  EXPECT_EQ(lineLength(spc, 3), 239999u);
  EXPECT_TRUE(spc.ends_with("Site # = 14\r\nRate/Hz = 564.67\r\nCalc. Point = 10000\r\n"));
}

TEST(VorlammCalc, AFailedRunExitsOneWithTheErrorBoxText) {
  // The last two fields record how far a run got before it failed. "<missing>" is what dir.read
  // gives for a file that was never created, as distinct from "", a file created but left empty.
  struct Case {
    const char* name;
    const char* spinFile;  // nullptr: no spin-system file
    std::vector<std::string> arguments;
    const char* err;
    const char* output;  // the output file afterwards
    const char* debug;   // debug.txt afterwards
  };
  // The site line gives shift 0, population 1 and T2 0.5. With a single site there is no exchange,
  // so the matrix listed in debug.txt is just -1/0.5 = -2.000.
  const char* const noLarmour = "1 site, spectrometer frequency 0\n0\n0 1 0.5\nno coefficients\n";
  const Case cases[] = {
      {"missing spin-system file: debug.txt created, empty",
       nullptr,
       {"--debug"},
       "指定されたファイルが見つかりません.\n",
       "<missing>",
       ""},
      {"one point: stops before the matrix is listed",
       "1\n100\n0 1 0.5\n\n",
       {"--points", "1", "--debug"},
       "0 による浮動小数点数除算.\n",
       "<missing>",
       ""},
      {"a decimal comma",
       "1\n100\n0 1 0.5\n\n",
       {"--start", "-10,0"},
       "'-10,0' は浮動小数点数ではありません.\n",
       "<missing>",
       "<missing>"},
      {"spc with Larmour 0: line 1 only, debug.txt complete",
       noLarmour,
       {"--style", "spc", "--points", "3", "--debug"},
       "不正な浮動小数点数演算命令.\n",
       "3\r\n",
       "Sum of Exchange and -1/T2 matrix\r\n -2.000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.spinFile != nullptr) dir.write("Spin.dat", c.spinFile);
    std::vector<std::string> arguments = {"--dir", dir.str()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = runProgram(VORLAMM_CALC, arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(dir.read("Out.dat"), c.output);
    EXPECT_EQ(dir.read("debug.txt"), c.debug);
  }
}

TEST(VorlammCalc, UsageErrorsExitTwoAndHelpPrintsUsage) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* firstErrLine;  // "" when standard error stays empty
  };
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"--bogus"}, 2, "vorlamm-calc: unknown option '--bogus'"},
      {{"Spin.dat"}, 2, "vorlamm-calc: unexpected argument 'Spin.dat'"},
      {{"--style", "csv"}, 2, "vorlamm-calc: option '--style' takes xy or spc, not 'csv'"},
      {{"--rate"}, 2, "vorlamm-calc: option '--rate' needs a value"},
      {{"--debug=yes"}, 2, "vorlamm-calc: option '--debug' takes no value"},
      {{"--threads", "0"}, 2, "vorlamm-calc: option '--threads' takes a whole number from 1, not '0'"},
      {{"--threads=2x"}, 2, "vorlamm-calc: option '--threads' takes a whole number from 1, not '2x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    TempDir dir;
    // The temporary folder is the working directory, so an Out.dat written in spite of the usage
    // error would land where the last check looks.
    const Outcome outcome = runProgram(VORLAMM_CALC, c.arguments, dir.str());
    EXPECT_EQ(outcome.status, c.status);
    // For --help standard error is empty: find returns npos, substr then yields the whole empty
    // text, and the comparison with "" holds.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.firstErrLine);
    // Usage text that was asked for goes to standard output; after an error it goes to standard
    // error.
    const std::string& usage = c.status == 0 ? outcome.out : outcome.err;
    EXPECT_NE(usage.find("Usage: vorlamm-calc [--dir DIR]"), std::string::npos);
    EXPECT_FALSE(dir.exists("Out.dat"));
  }
}

// The field texts reach the run exactly as typed, in either spelling of an option: the
// spc file's trailer records them, and a text that is no number is named by its error.
TEST(VorlammCalc, FieldTextsReachTheRunAsTyped) {
  TempDir dir;
  dir.write("Spin.dat", example("two_site_coalescence.dat"));
  const ProgramOutcome written = runProgram(VORLAMM_CALC,
                                            {"--style=spc", "--out", "Out.spc", "--start=-2.50", "--last",
                                             "4.0E0", "--points=7", "--rate", "1e2", "--in=Spin.dat"},
                                            dir.str());
  EXPECT_EQ(written.status, 0) << written.err;
  // "-2.50", "4.0E0" and "1e2" would come out differently if they were parsed and printed again.
  // The Larmour line is the contrast: it comes from the spin file's number and is printed in the
  // program's own format.
  EXPECT_TRUE(
      dir.read("Out.spc").ends_with("Spin file = Spin.dat\r\n"
                                    "Freq. Start/ppm = -2.50\r\n"
                                    "Freq. Last/ppm = 4.0E0\r\n"
                                    "Larmour/MHz =  4.00000000000000E+0002\r\n"
                                    "Site # = 2\r\n"
                                    "Rate/Hz = 1e2\r\n"
                                    "Calc. Point = 7\r\n"))
      << dir.read("Out.spc");

  struct Case {
    std::vector<std::string> arguments;
    const char* err;
  };
  // The word after an option is its value even when it starts with a dash, so "--rate --debug"
  // makes "--debug" the rate. Such texts fail in the run with status 1, unlike a bad --threads
  // value, which is a usage error with status 2.
  const Case cases[] = {
      {{"--points", "-x"}, "'-x' は整数ではありません.\n"},
      {{"--points=-x"}, "'-x' は整数ではありません.\n"},
      {{"--start", ""}, "'' は浮動小数点数ではありません.\n"},
      {{"--start="}, "'' は浮動小数点数ではありません.\n"},
      {{"--rate", "--debug"}, "'--debug' は浮動小数点数ではありません.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Spin.dat is still in the folder from the first run, so these runs fail on the field text and
    // not on an absent input.
    const ProgramOutcome outcome = runProgram(VORLAMM_CALC, c.arguments, dir.str());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST(VorlammCalc, VersionPrintsTheProjectsVersion) {
  const ProgramOutcome outcome = runProgram(VORLAMM_CALC, {"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "vorlamm-calc " VORLAMM_VERSION "\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
