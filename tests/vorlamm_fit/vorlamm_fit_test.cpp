// vorlamm-fit end to end: the built program on spectra that vorlamm-calc writes, on
// tables of rates, and on the inputs it must refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

// Reference constants in long double, so that the values computed from them do not limit the 1e-12
// comparisons. R is derived as the Avogadro constant times kB, which keeps the three consistent.
constexpr long double kB = 1.380649e-23L, h = 6.62607015e-34L, R = 6.02214076e23L * kB;

// Returns the number after "key": in a JSON object, NaN when the key is missing.
double jsonNumber(const std::string& json, const std::string& key) {
  // A plain text search that relies on the report's form "key": value with one blank. The opening
  // quote keeps "rate" from matching inside "start_rate", the closing one from matching
  // "rate_stderr". The 4 added to the key's length skips two quotes, the colon and the blank. A
  // null reads as 0 and not as NaN, since strtod finds no number there.
  const std::size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return std::nan("");
  return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

// The two-site example's spectrum at 300 s^-1 from 2.5 to 4 ppm in 2000 points, as
// vorlamm-calc writes it: Out.dat in `dir`, beside the spin system Spin.dat.
void writeTwoSiteSpectrum(const TempDir& dir) {
  dir.write("Spin.dat", readBytes(examplePath("two_site_coalescence.dat")));
  const ProgramOutcome calc = runProgram(VORLAMM_CALC, {"--dir", dir.str(), "--start", "2.5", "--last", "4",
                                                        "--points", "2000", "--rate", "300"});
  // The ASSERT macros return from the function they stand in. That is why this helper returns
  // void, and why a failure here does not by itself end the test that called it.
  ASSERT_EQ(calc.status, 0) << calc.err;
}

TEST(VorlammFit, FitsTheRateBackFromTheRunsOutput) {
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  const ProgramOutcome fit =
      runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.dat"), "--json",
                               "--temperature", "250", "--out", dir.file("fit.txt")});
  ASSERT_EQ(fit.status, 0) << fit.err;
  EXPECT_EQ(fit.err, "");
  for (const char* key :
       {"rate", "rate_stderr", "scale", "baseline", "rms_residual", "points", "dG_kJ_mol", "dG_stderr"}) {
    EXPECT_FALSE(std::isnan(jsonNumber(fit.out, key))) << key;
  }
  // The values in the file carry 3 decimals: that rounding is all the fit has to absorb.
  const double k = jsonNumber(fit.out, "rate");
  // Compared as a ratio, so the tolerance is relative: 1e-4 of 300 is 0.03 s^-1.
  EXPECT_NEAR(k / 300, 1, 1e-4);
  EXPECT_NEAR(jsonNumber(fit.out, "scale"), 1, 1e-4);
  EXPECT_EQ(jsonNumber(fit.out, "points"), 2000);
  // Rounding to 3 decimals moves a value by at most 0.0005, so the root mean square of the
  // residuals has to stay below that.
  EXPECT_LT(jsonNumber(fit.out, "rms_residual"), 0.0005);
  // The Eyring relation dG = RT ln(kB T / (h k)), in kJ/mol. For k = 300 at 250 K the logarithm is
  // about 23.58 and RT about 2079 J/mol, which gives about 49.0. The fitted k is used and not 300,
  // so only the conversion is tested here.
  EXPECT_NEAR(
      jsonNumber(fit.out, "dG_kJ_mol") / static_cast<double>(R * 250 * std::log(kB * 250 / (h * k)) / 1000),
      1, 1e-12);
  // dG depends on k through -RT ln k, so its error is RT times the error of ln k. Dividing by RT
  // must give log_rate_stderr back.
  EXPECT_NEAR(jsonNumber(fit.out, "dG_stderr") * 1000 / static_cast<double>(R * 250),
              jsonNumber(fit.out, "log_rate_stderr"), 1e-12);

  // frequency, measured, fitted, residual: fitted + residual gives the measured value back.
  std::istringstream columns(readBytes(dir.file("fit.txt")));
  std::string line;
  std::getline(columns, line);
  // getline stops at the line feed and leaves the carriage return in the string. In the loop below
  // the extraction skips it as white space.
  EXPECT_EQ(line, "# frequency (Hz) measured fitted residual\r");
  int rows = 0;
  double x = 0, measured = 0, fitted = 0, residual = 0;
  while (columns >> x >> measured >> fitted >> residual) {
    ++rows;
    EXPECT_NEAR(fitted + residual, measured, 1e-12);
  }
  // The loop also ends at text that is not a number, so the count is what proves that the whole
  // file was read.
  EXPECT_EQ(rows, 2000);
}

TEST(VorlammFit, ReadsTheRunsSpcFiles) {
  // The spc file holds the values divided by their range, from the highest frequency down,
  // on a ppm axis: the scale and the order change, the rate does not.
  TempDir dir;
  dir.write("Spin.dat", readBytes(examplePath("two_site_coalescence.dat")));
  const ProgramOutcome calc =
      runProgram(VORLAMM_CALC, {"--dir", dir.str(), "--start", "2.5", "--last", "4", "--points", "2000",
                                "--rate", "300", "--style", "spc", "--out", "Out.spc"});
  ASSERT_EQ(calc.status, 0) << calc.err;
  // Neither --ppm nor a format option is given: the reader must recognise the spc layout and its
  // axis by itself.
  const ProgramOutcome fit = runProgram(
      VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.spc"), "--json"});
  ASSERT_EQ(fit.status, 0) << fit.err;
  EXPECT_NEAR(jsonNumber(fit.out, "rate") / 300, 1, 1e-4);
  EXPECT_EQ(jsonNumber(fit.out, "points"), 2000);
}

TEST(VorlammFit, ReadsPpmAndFitsOnlyTheWindow) {
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  // The same spectrum in ppm, comma separated, with a comment line.
  std::istringstream hz(readBytes(dir.file("Out.dat")));
  std::ostringstream ppm;
  // The default of 6 digits would coarsen the positions: 1200.6 / 400 = 3.0015 still fits, but
  // neighbouring points only 0.3 Hz apart would soon be rounded together or unevenly spaced.
  ppm.precision(17);
  ppm << "# ppm, intensity\n";
  double x = 0, y = 0;
  while (hz >> x >> y) ppm << x / 400 << ", " << y << "\n";
  dir.write("ppm.csv", ppm.str());

  // The window limits are given from high to low on purpose, as either order must work. The start
  // rate of 1000 is well away from the true 300, so the fit has to move.
  const ProgramOutcome fit =
      runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("ppm.csv"), "--ppm",
                               "--from", "3.6", "--to", "2.9", "--free", "shift,width", "--rate", "1000"});
  ASSERT_EQ(fit.status, 0) << fit.err;
  // Text report: one line per quantity, the extras included, values after an 18-column label.
  auto valueAfter = [&](const std::string& label) {
    // The leading line feed ties the label to the start of a line, and 1 + 18 characters lead from
    // it to the value. The first line of the report has no line feed before it, so the rate is
    // read separately below, at offset 18.
    const std::size_t at = fit.out.find("\n" + label + " ");
    return at == std::string::npos ? std::nan("") : std::strtod(fit.out.c_str() + at + 19, nullptr);
  };
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The same idiom serves for prefixes throughout these tests.
  EXPECT_EQ(fit.out.rfind("rate              ", 0), 0u) << fit.out;
  EXPECT_NEAR(std::strtod(fit.out.c_str() + 18, nullptr) / 300, 1, 1e-3);
  for (const char* label : {"scale", "baseline", "shift", "extra width", "rms residual", "iterations"}) {
    EXPECT_FALSE(std::isnan(valueAfter(label))) << label << " in\n" << fit.out;
  }
  EXPECT_NEAR(valueAfter("shift"), 0, 1e-3);
  EXPECT_NEAR(valueAfter("extra width"), 0, 1e-3);
  // 0.7 of the 1.5 ppm that 2000 points span.
  EXPECT_NEAR(valueAfter("points"), 933, 1);
}

TEST(VorlammFit, PlotDrawsTheFitAsPngOrSvg) {
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  const std::vector<std::string> fit = {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.dat")};
  auto withPlot = [&](const std::string& picture) {
    std::vector<std::string> arguments = fit;
    // The measured data and the other options stay the same from call to call; only the picture's
    // name changes, and with its ending the format that is asked for.
    arguments.insert(arguments.end(), {"--plot", dir.file(picture)});
    return runProgram(VORLAMM_FIT, arguments);
  };
#ifdef VORLAMM_FIT_PLOT
  ProgramOutcome outcome = withPlot("fit.png");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // The first 8 bytes are the signature that every PNG file starts with.
  EXPECT_EQ(dir.read("fit.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The upper-case ending shows that the format is chosen without regard to case.
  outcome = withPlot("fit.SVG");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string svg = dir.read("fit.SVG");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  for (const char* name : {"measured", "fitted", "residual (shifted down)"}) {
    EXPECT_NE(svg.find(name), std::string::npos) << name;
  }
  // An ending that names no supported format is a usage error, status 2, and the usage text
  // follows the message. That is why only the start of the output is compared.
  outcome = withPlot("fit.jpg");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.rfind("vorlamm-fit: option '--plot' takes a file name ending in .png or .svg, not '" +
                                  dir.file("fit.jpg") + "'\n",
                              0),
            0u)
      << outcome.err;
#else
  // Built without the plot library, the option does not exist.
  const ProgramOutcome outcome = withPlot("fit.png");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.rfind("vorlamm-fit: unknown option '--plot'\n", 0), 0u) << outcome.err;
  EXPECT_FALSE(dir.exists("fit.png"));
#endif
}

TEST(VorlammFit, AWindowWithoutLinesLeavesTheRateUndetermined) {
  // Only the tail below both lines (3.0 and 3.5 ppm): the slowest rate fits best.
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  const ProgramOutcome fit =
      runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.dat"), "--from",
                               "2.5", "--to", "2.8", "--json"});
  // An undetermined rate is a finding and not a failure: the status stays 0, the notice goes to
  // standard error, and the report on standard output remains valid JSON.
  EXPECT_EQ(fit.status, 0);
  EXPECT_EQ(fit.err,
            "vorlamm-fit: the rate ended at the limit of the fit (1e-06 s^-1): the spectrum does not "
            "determine it\n");
  // At the limit there is no meaningful error to give, so the report writes null rather than a
  // number that could be taken for a precise result.
  EXPECT_NE(fit.out.find("\"rate_stderr\": null"), std::string::npos) << fit.out;
  EXPECT_NE(fit.out.find("\"rate_at_limit\": true"), std::string::npos) << fit.out;
}

TEST(VorlammFit, ErrorsExitOneWithTheirMessage) {
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  dir.write("short.txt", "1200 1\n1300 2\n1400 1\n");
  dir.write("broken.txt", "1200 1\n1300 two\n");
  const std::string spin = dir.file("Spin.dat");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // The smallest number of points is one more than the quantities fitted: rate, scale and baseline
  // need 4, and freeing the width raises that to 5. The case with --free checks that the limit
  // follows the options.
  const Case cases[] = {
      {"missing measured file",
       {"--exp", dir.file("none.txt")},
       dir.file("none.txt") + ": cannot be opened: No such file or directory."},
      {"malformed measured file",
       {"--exp", dir.file("broken.txt")},
       dir.file("broken.txt") + ":2: 'two' is not a number."},
      {"too short",
       {"--exp", dir.file("short.txt")},
       "the fit needs at least 4 measured points, the measured spectrum holds 3."},
      {"too short for the extras",
       {"--exp", dir.file("short.txt"), "--free", "width"},
       "the fit needs at least 5 measured points, the measured spectrum holds 3."},
      {"empty window",
       {"--exp", dir.file("Out.dat"), "--from", "9", "--to", "10"},
       "the window from 9 to 10 ppm holds no measured points."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"rate", "--spin", spin};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramOutcome fit = runProgram(VORLAMM_FIT, arguments);
    EXPECT_EQ(fit.status, 1);
    EXPECT_EQ(fit.err, "vorlamm-fit: " + c.err + "\n");
    // A fit that cannot start prints no report, unlike one that does not converge.
    EXPECT_EQ(fit.out, "");
  }
  // The spin-system file's errors are the run's, with the error box's full stop.
  const ProgramOutcome noSpin =
      runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("none.dat"), "--exp", dir.file("Out.dat")});
  EXPECT_EQ(noSpin.status, 1);
  EXPECT_EQ(noSpin.err, "vorlamm-fit: 指定されたファイルが見つかりません.\n");

  // A spin-system file that opens but is no spin system is named, with the fault in words.
  const std::string bad = dir.file("bad.dat");
  // The messages are put together from the path before any of the files exists, so each text is
  // written in turn to the same bad.dat. The measured file is valid throughout, which leaves the
  // spin system as the only possible cause. 1e999 is a well-formed number but far above the
  // largest double, about 1.8e308, hence a message of its own.
  const std::pair<const char*, std::string> malformedSpins[] = {
      {"2\n400\n3.0 1 x\n", bad + ": a number in it is malformed."},
      {"-1\n400\n", bad + ": its site count is negative."},
      {"15\n400\n", bad + ": it has more than 14 sites."},
      {"1\n400\n3.0 0 1\n",
       bad + ": its populations cannot be normalised (an invalid operation; do they sum to 0?)"},
      {"1\n400\n3.0 1e999 1\n", bad + ": a number in it is beyond the range of doubles."},
      {"0\n400\n", "the spin-system file " + bad + " has no sites."},
  };
  for (const auto& [text, message] : malformedSpins) {
    SCOPED_TRACE(text);
    dir.write("bad.dat", text);
    const ProgramOutcome fit = runProgram(VORLAMM_FIT, {"rate", "--spin", bad, "--exp", dir.file("Out.dat")});
    EXPECT_EQ(fit.status, 1);
    EXPECT_EQ(fit.err, "vorlamm-fit: " + message + "\n");
  }
}

TEST(VorlammFit, AFitThatDoesNotConvergeReportsItsBestPointAndExitsOne) {
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  // One iteration from a start of 3 s^-1 is too little to reach 300, so the fit has to stop early.
  const ProgramOutcome fit =
      runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.dat"), "--rate",
                               "3", "--max-iterations", "1", "--json"});
  EXPECT_EQ(fit.status, 1);
  // The start and the end of the message are checked separately; the reason between the brackets
  // may be worded freely.
  EXPECT_EQ(fit.err.rfind("vorlamm-fit: the fit did not converge (", 0), 0u) << fit.err;
  EXPECT_TRUE(fit.err.ends_with("); the report shows the best point found\n")) << fit.err;
  EXPECT_NE(fit.out.find("\"converged\": false"), std::string::npos) << fit.out;
  // Status 1 does not mean that the report is withheld: it is still printed, marked as not
  // converged, with a usable number for the rate.
  EXPECT_FALSE(std::isnan(jsonNumber(fit.out, "rate")));
}

TEST(VorlammFit, UsageErrorsExitTwo) {
  TempDir dir;
  // The test creates none of the files named here, yet each message is about the words: the
  // command line has to be judged before any file is opened. "drift" is refused for rate but
  // listed as a choice for series, where there are several temperatures to drift over.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "name a command: rate, eyring or series"},
      {{"fit"}, "unknown command 'fit'"},
      {{"rate", "--exp", "m.txt"}, "option '--spin' is required"},
      {{"rate", "--spin", "s.dat", "--exp", "m.txt", "--from", "3"},
       "options '--from' and '--to' go together"},
      {{"rate", "--spin", "s.dat", "--exp", "m.txt", "--free", "shift,drift"},
       "option '--free' takes shift, width, phase or several separated by commas, not 'shift,drift'"},
      {{"rate", "--spin", "s.dat", "--exp", "m.txt", "--rate", "-5"},
       "option '--rate' takes a positive number, not '-5'"},
      {{"rate", "--spin", "s.dat", "--exp", "m.txt", "--temperature", "3,5"},
       "option '--temperature' takes a positive number, not '3,5'"},
      {{"rate", "--spin", "s.dat", "--exp", "m.txt", "--max-iterations=0"},
       "option '--max-iterations' takes a whole number from 1, not '0'"},
      {{"rate", "--spin", "s.dat", "--exp", "m.txt", "--fast"}, "unknown option '--fast'"},
      {{"rate", "--spin=s.dat", "--exp", "m.txt", "--json=yes"}, "option '--json' takes no value"},
      {{"rate", "--spin", "s.dat", "--exp"}, "option '--exp' needs a value"},
      {{"eyring"}, "argument TABLE is required"},
      {{"eyring", "a.txt", "b.txt"}, "unexpected argument 'b.txt'"},
      {{"series", "a.txt@300", "b.txt@310"}, "option '--spin' is required"},
      {{"series", "--spin", "s.dat"}, "name the spectra: SPECTRUM[@KELVIN]... or --list FILE"},
      {{"series", "--spin", "s.dat", "a.txt@300", "b.txt@310", "--to", "3"},
       "options '--from' and '--to' go together"},
      {{"series", "--spin", "s.dat", "a.txt@300", "b.txt@310", "--free", "shift,tilt"},
       "option '--free' takes shift, width, phase, drift or several separated by commas, not 'shift,tilt'"},
      {{"series", "--spin", "s.dat", "a.txt@300", "b.txt@310", "--free", "shift,"},
       "option '--free' takes shift, width, phase, drift or several separated by commas, not 'shift,'"},
      {{"series", "--spin", "s.dat", "a.txt@300", "b.txt@310", "--mc", "-1"},
       "option '--mc' takes a whole number from 0, not '-1'"},
      {{"series", "--spin", "s.dat", "a.txt@300", "b.txt@310", "--max-iterations", "0"},
       "option '--max-iterations' takes a whole number from 1, not '0'"},
#ifdef VORLAMM_FIT_PLOT
      {{"series", "--spin", "s.dat", "a.txt@300", "b.txt@310", "--svg"}, "--svg goes with --plot"},
#endif
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(message);
    const ProgramOutcome fit = runProgram(VORLAMM_FIT, arguments);
    EXPECT_EQ(fit.status, 2);
    // The message must come first, then a blank line and the usage text. Only the start of the
    // usage is compared, so later changes to its options do not affect the test.
    EXPECT_EQ(fit.err.rfind("vorlamm-fit: " + message + "\n\nUsage: vorlamm-fit rate", 0), 0u) << fit.err;
  }
  const ProgramOutcome help = runProgram(VORLAMM_FIT, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vorlamm-fit rate", 0), 0u);
  // --help and --version after a command too; --spin=x is --spin x.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"rate", "--help"}, {"rate", "--spin=x", "--exp", "m.txt", "--help"}}) {
    // "rate --help" lacks the required --spin and --exp, and the other call names files the test
    // never makes. Help must win over both checks and print the same text as without a command.
    const ProgramOutcome outcome = runProgram(VORLAMM_FIT, arguments);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, help.out);
  }
  // eyring without its table would be a usage error, but --version is answered first.
  const ProgramOutcome version = runProgram(VORLAMM_FIT, {"eyring", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vorlamm-fit " VORLAMM_VERSION "\n");
}

TEST(VorlammFit, EyringFromATableOfRates) {
  TempDir dir;
  // dH = 60 kJ/mol, dS = -10 J/(mol K), rates with 17 digits and 5 % errors.
  std::ostringstream table;
  table.precision(17);
  table << "# T/K  k/s^-1  error\n";
  for (int T = 240; T <= 320; T += 20) {
    // The Eyring rate k = (kB T / h) exp(dS/R - dH/(RT)) with dS = -10 and dH = 60000. At 300 K
    // this is about 6.25e12 x 0.300 x 3.57e-11, or 67 s^-1. With exact rates the fit must return
    // both parameters almost to rounding.
    const long double k = kB * T / h * std::exp(-10 / R - 60000 / (R * T));
    table << T << "\t" << static_cast<double>(k) << "\t" << static_cast<double>(0.05L * k) << "\n";
  }
  dir.write("rates.txt", table.str());
  const ProgramOutcome json = runProgram(VORLAMM_FIT, {"eyring", dir.file("rates.txt"), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NEAR(jsonNumber(json.out, "dH_kJ_mol") / 60, 1, 1e-9);
  EXPECT_NEAR(jsonNumber(json.out, "dS_J_mol_K") / -10, 1, 1e-9);
  // dG = dH - T dS at 298.15 K: 60 + 298.15 x 0.010 = 62.9815 kJ/mol.
  EXPECT_NEAR(jsonNumber(json.out, "dG298_kJ_mol") / (60 + 2.9815), 1, 1e-9);
  for (const char* key : {"dH_stderr", "dS_stderr", "dG298_stderr"})
    EXPECT_GT(jsonNumber(json.out, key), 0) << key;
  EXPECT_EQ(jsonNumber(json.out, "T_min_K"), 240);
  EXPECT_EQ(jsonNumber(json.out, "T_max_K"), 320);

  const ProgramOutcome text = runProgram(VORLAMM_FIT, {"eyring", dir.file("rates.txt")});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out.rfind("ΔH‡               60 ± ", 0), 0u) << text.out;
  // The table has a third column with errors, so the report must say that the points were weighted
  // by them.
  EXPECT_NE(text.out.find("\ntemperatures      240 to 320 K, 5 points, weighted by the rates' errors\n"),
            std::string::npos)
      << text.out;

  const ProgramOutcome missing = runProgram(VORLAMM_FIT, {"eyring", dir.file("none.txt")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "vorlamm-fit: " + dir.file("none.txt") + ": cannot be opened: No such file or directory.\n");
}

// The JSON reports parse as JSON, with their keys in the order they always had, and null
// for an error that cannot be computed.
TEST(VorlammFit, JsonReportsParseAndKeepTheirKeys) {
  auto keysOf = [](const std::string& text) {
    // ordered_json keeps the keys as they stand in the text. The plain json type sorts them by
    // name, which would make a check of their order meaningless.
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
  };
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  const ProgramOutcome rate =
      runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.dat"), "--json",
                               "--free", "shift,width", "--temperature", "250"});
  ASSERT_EQ(rate.status, 0) << rate.err;
  // The list depends on the options: the shift and width keys are there because --free names them,
  // the temperature and dG keys because a temperature is known. The comparison covers names, order
  // and completeness, so a key added to the report has to be added here in its place.
  EXPECT_EQ(keysOf(rate.out),
            (std::vector<std::string>{"rate",          "rate_stderr", "log_rate_stderr", "scale",
                                      "scale_stderr",  "baseline",    "baseline_stderr", "shift_hz",
                                      "shift_stderr",  "width_hz",    "width_stderr",    "rms_residual",
                                      "points",        "iterations",  "evaluations",     "converged",
                                      "rate_at_limit", "start_rate",  "temperature_K",   "temperature_source",
                                      "dG_kJ_mol",     "dG_stderr"}));
  // The count must be written as 2000 and not as 2000.0, which would parse as a floating-point
  // number.
  EXPECT_TRUE(nlohmann::json::parse(rate.out)["points"].is_number_integer());

  // Two points: no degrees of freedom are left for the errors.
  dir.write("rates.txt", "250 10\n300 1000\n");
  // Two points determine slope and intercept exactly, and 2 - 2 = 0 degrees of freedom remain. The
  // parameters are still reported, but their errors have to be null.
  const ProgramOutcome eyring = runProgram(VORLAMM_FIT, {"eyring", dir.file("rates.txt"), "--json"});
  ASSERT_EQ(eyring.status, 0) << eyring.err;
  EXPECT_EQ(keysOf(eyring.out),
            (std::vector<std::string>{"dH_kJ_mol", "dH_stderr", "dS_J_mol_K", "dS_stderr", "dG298_kJ_mol",
                                      "dG298_stderr", "slope_K", "intercept", "points", "T_min_K", "T_max_K",
                                      "weighted", "rms_residual"}));
  EXPECT_TRUE(nlohmann::json::parse(eyring.out)["dH_stderr"].is_null());
}

TEST(VorlammFit, FreePhaseIsReportedInDegreesAfterTheWidth) {
  // The run's output has no phase: the fit finds none, and both reports say so in degrees.
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  // The phase is named before the width on purpose: the reports must keep their own order, width
  // first, whatever the order of the words.
  const std::vector<std::string> common = {
      "rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.dat"), "--free", "phase,width"};
  std::vector<std::string> asJson = common;
  asJson.push_back("--json");
  const ProgramOutcome json = runProgram(VORLAMM_FIT, asJson);
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::ordered_json report = nlohmann::ordered_json::parse(json.out);
  EXPECT_NEAR(report["phase_deg"].get<double>(), 0, 0.01);
  // The error must be above zero even though the phase is practically 0, which shows that the
  // phase was really fitted and not just printed.
  EXPECT_GT(report["phase_stderr"].get<double>(), 0);
  EXPECT_NEAR(report["rate"].get<double>() / 300, 1, 1e-3);
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  const auto at = std::find(keys.begin(), keys.end(), "width_stderr");
  ASSERT_LE(at + 3, keys.end());
  EXPECT_EQ(*(at + 1), "phase_deg");
  EXPECT_EQ(*(at + 2), "phase_stderr");
  EXPECT_EQ(*(at + 3), "rms_residual");

  const ProgramOutcome text = runProgram(VORLAMM_FIT, common);
  ASSERT_EQ(text.status, 0) << text.err;
  const std::size_t width = text.out.find("\nextra width "), phase = text.out.find("\nphase ");
  ASSERT_NE(phase, std::string::npos) << text.out;
  EXPECT_LT(width, phase);
  // The search starts at the phase line, so that a degree sign in an earlier line would not count.
  EXPECT_NE(text.out.find(" °\n", phase), std::string::npos) << text.out;
}

// Writes the XY data of Out.dat in `dir` as a JCAMP-DX file of (x, y) pairs in Hz that
// records a temperature the way TopSpin does (##$TE=, kelvin).
void writeJcampWithTemperature(const TempDir& dir, const std::string& name, const std::string& kelvin) {
  std::istringstream xy(readBytes(dir.file("Out.dat")));
  std::string points;
  int count = 0;
  // The count grows only after a pair has been read completely, so ##NPOINTS agrees with the pairs
  // written. to_string gives six decimals, more than the 3 that the intensities in Out.dat carry.
  for (double x, y; xy >> x >> y; ++count) points += std::to_string(x) + ", " + std::to_string(y) + "\n";
  dir.write(name,
            "##TITLE= two sites at 300 s-1\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n"
            "##.OBSERVE FREQUENCY= 400\n##.OBSERVE NUCLEUS= ^1H\n##$TE= " +
                kelvin +
                "\n"
                "##XUNITS= HZ\n##YUNITS= ARBITRARY UNITS\n##XFACTOR= 1\n##YFACTOR= 1\n"
                "##NPOINTS= " +
                std::to_string(count) + "\n##XYPOINTS= (XY..XY)\n" + points + "##END=\n");
}

TEST(VorlammFit, TakesTheTemperatureTheSpectrumRecordsUnlessOneIsGiven) {
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  writeJcampWithTemperature(dir, "m.jdx", "263.5");
  const ProgramOutcome fromData =
      runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp", dir.file("m.jdx"), "--json"});
  ASSERT_EQ(fromData.status, 0) << fromData.err;
  EXPECT_NEAR(jsonNumber(fromData.out, "rate") / 300, 1, 1e-4);
  EXPECT_EQ(jsonNumber(fromData.out, "temperature_K"), 263.5);
  // The source is reported beside the value, so a reader can tell a recorded temperature from one
  // given by hand.
  EXPECT_EQ(nlohmann::json::parse(fromData.out)["temperature_source"], "data");

  // The file still records 263.5 K; the option must win over it, and the text report must say
  // where the 250 K came from.
  const ProgramOutcome fromOption = runProgram(VORLAMM_FIT, {"rate", "--spin", dir.file("Spin.dat"), "--exp",
                                                             dir.file("m.jdx"), "--temperature", "250"});
  ASSERT_EQ(fromOption.status, 0) << fromOption.err;
  EXPECT_NE(fromOption.out.find("\ntemperature       250 K, given as an option\n"), std::string::npos)
      << fromOption.out;
}

TEST(VorlammFit, ExactArithmeticFindsTheFastRate) {
  TempDir dir;
  writeTwoSiteSpectrum(dir);
  const auto rateWith = [&](std::vector<std::string> extra) {
    std::vector<std::string> words = {"rate",  "--spin", dir.file("Spin.dat"), "--exp", dir.file("Out.dat"),
                                      "--json"};
    words.insert(words.end(), extra.begin(), extra.end());
    const ProgramOutcome fit = runProgram(VORLAMM_FIT, words);
    // EXPECT and not ASSERT, because the lambda returns a value and the ASSERT macros only work in
    // functions that return void. If the run fails, the comparison below still goes ahead with
    // whatever number was found.
    EXPECT_EQ(fit.status, 0) << fit.err;
    return jsonNumber(fit.out, "rate");
  };
  // The two rates are compared with each other and not with 300: both runs see the same rounded
  // data, so they can agree far more closely than either agrees with the truth.
  EXPECT_NEAR(rateWith({"--exact"}) / rateWith({}), 1, 1e-6);
}

TEST(VorlammFit, ReadsTheTemperatureOfABrukerExperiment) {
  // The aspirin experiment records 298 K (acqus ##$TE= 298) at 300.13 MHz: a two-site
  // system placed on two of its lines gives some rate; what matters is where T came from.
  TempDir dir;
  dir.write("sites.dat", "2 sites\n300.13\n7.0 1 0.1\n7.5 1 0.1\nexchange\n1\n");
  const ProgramOutcome fit = runProgram(
      VORLAMM_FIT, {"rate", "--spin", dir.file("sites.dat"), "--exp",
                    fixturePath("spectra/bruker/aspirin-1h/1"), "--from", "6.8", "--to", "8.2", "--json"});
  // Status 1 is accepted because the two-site model need not converge on this spectrum. The report
  // is printed in that case too, and the temperature can be read from it.
  ASSERT_LE(fit.status, 1) << fit.err;
  const nlohmann::json report = nlohmann::json::parse(fit.out);
  EXPECT_EQ(report["temperature_K"], 298);
  EXPECT_EQ(report["temperature_source"], "data");
}

TEST(VorlammFit, SeriesFitsTheExampleSeries) {
  // examples/series: ten temperatures made from dH = 62 kJ/mol and dS = -4 J/(mol K) with
  // 1 % noise and drifting shifts.
  const ProgramOutcome series =
      runProgram(VORLAMM_FIT, {"series", "--spin", examplePath("series/sites.dat"), "--list",
                               examplePath("series/series.list"), "--free", "shift,width,drift", "--json"});
  ASSERT_EQ(series.status, 0) << series.err;
  const nlohmann::json report = nlohmann::json::parse(series.out);
  // The truth must lie within three of the reported standard errors. For the entropy the true
  // value is -4, hence the plus sign in the next line.
  EXPECT_LT(std::abs(report["dH_kJ_mol"].get<double>() - 62), 3 * report["dH_stderr"].get<double>());
  EXPECT_LT(std::abs(report["dS_J_mol_K"].get<double>() + 4), 3 * report["dS_stderr"].get<double>());
  EXPECT_EQ(report["spectra"].size(), 10u);

  const ProgramOutcome noSpectra =
      runProgram(VORLAMM_FIT, {"series", "--spin", examplePath("series/sites.dat")});
  // The spin system exists and is valid, so the usage error can only come from the lack of
  // spectra.
  EXPECT_EQ(noSpectra.status, 2);
}

TEST(VorlammFit, ASpectrumInPpmReadAsHzIsRefusedByRateAndSeries) {
  // Two spectra of examples/series/drift with their frequencies written in ppm (400 MHz).
  TempDir dir;
  std::string list;
  for (const char* name : {"T330.0", "T400.0"}) {
    const std::string text = readBytes(examplePath(std::string("series/drift/") + name + ".txt"));
    std::string ppm;
    // Starts after the heading line. The loop steps to end + 1 each time and so relies on every
    // line of the example, the last included, ending in a line feed.
    std::size_t start = text.find('\n') + 1;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      const std::size_t blank = line.find(' ');
      char hz[32];
      // Seven decimals of a ppm leave an error of at most 0.00002 Hz at 400 MHz, so the conversion
      // does not disturb the fits made with --ppm further down.
      std::snprintf(hz, sizeof hz, "%.7f", std::stod(line.substr(0, blank)) / 400);
      ppm += hz + line.substr(blank) + "\n";
      start = end + 1;
    }
    dir.write(std::string(name) + ".txt", ppm);
    // The temperature is taken from the name: "T330.0" without its first letter gives 330.0 for
    // the list.
    list += std::string(name) + ".txt " + std::string(name).substr(1) + "\n";
  }
  dir.write("series.list", list);
  const std::string spin = examplePath("series/drift/sites.dat");
  // Read as Hz, 2.8 to 3.05 lies far from the lines at 1160 to 1182 Hz. Read as ppm and multiplied
  // by 400 it becomes 1120 to 1220 Hz, which encloses them. The message is raised only when both
  // hold, and rate and series must word it alike.
  const std::string refusal = "vorlamm-fit: " + dir.file("T330.0.txt") +
                              ": its frequencies run from 2.8 to 3.05 Hz, away from the spin system's lines at "
                              "1160 to 1182 Hz, but as ppm they lie over them: the file is in ppm; give --ppm, or "
                              "state the unit in the file with a line '# ppm' at its head.\n";

  const ProgramOutcome rate = runProgram(VORLAMM_FIT, {"rate", "--spin", spin, "--exp", dir.file("T330.0.txt")});
  EXPECT_EQ(rate.status, 1);
  EXPECT_EQ(rate.err, refusal);
  EXPECT_EQ(rate.out, "");
  const ProgramOutcome series =
      runProgram(VORLAMM_FIT, {"series", "--spin", spin, "--list", dir.file("series.list")});
  EXPECT_EQ(series.status, 1);
  // T330.0 comes first in the list, so the series names the same file as the rate command, and the
  // one text serves for both.
  EXPECT_EQ(series.err, refusal);

  const ProgramOutcome rateInPpm =
      runProgram(VORLAMM_FIT, {"rate", "--spin", spin, "--exp", dir.file("T330.0.txt"), "--ppm", "--json"});
  EXPECT_EQ(rateInPpm.status, 0) << rateInPpm.err;
  EXPECT_GT(jsonNumber(rateInPpm.out, "scale"), 0);
  const ProgramOutcome seriesInPpm =
      runProgram(VORLAMM_FIT, {"series", "--spin", spin, "--list", dir.file("series.list"), "--ppm"});
  EXPECT_EQ(seriesInPpm.status, 0) << seriesInPpm.err;

  // A line "# ppm" in the file states the unit without the option.
  dir.write("stated.txt", "# ppm intensity\n" + readBytes(dir.file("T330.0.txt")));
  const ProgramOutcome rateStated =
      runProgram(VORLAMM_FIT, {"rate", "--spin", spin, "--exp", dir.file("stated.txt"), "--json"});
  EXPECT_EQ(rateStated.status, 0) << rateStated.err;
  // The heading and the option lead to the same frequencies, so the two fits must agree to the
  // last few bits and not just within a tolerance.
  EXPECT_DOUBLE_EQ(jsonNumber(rateStated.out, "rate"), jsonNumber(rateInPpm.out, "rate"));
}

TEST(VorlammFit, ARateFitWithANegativeScaleIsAnError) {
  // A spectrum of examples/series/drift upside down: the model fits it with a scale below 0.
  TempDir dir;
  const std::string text = readBytes(examplePath("series/drift/T361.1.txt"));
  std::string flipped;
  std::size_t start = text.find('\n') + 1;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    const std::size_t blank = line.find(' ');
    // Only the sign of the intensity changes and the position is copied as text, so the lines stay
    // where the spin system expects them and the scale alone has to turn negative.
    flipped += line.substr(0, blank) + " " + std::to_string(-std::stod(line.substr(blank + 1))) + "\n";
    start = end + 1;
  }
  dir.write("flipped.txt", flipped);
  const ProgramOutcome fit = runProgram(
      VORLAMM_FIT, {"rate", "--spin", examplePath("series/drift/sites.dat"), "--exp", dir.file("flipped.txt")});
  EXPECT_EQ(fit.status, 1);
  // The "(-" at the end also checks that the message quotes the negative number itself.
  EXPECT_EQ(fit.err.rfind("vorlamm-fit: the intensity scale came out negative (-", 0), 0u) << fit.err;
  // The report is still printed beside the error, so that the fit can be looked at.
  EXPECT_NE(fit.out.find("scale"), std::string::npos);
}

TEST(VorlammFit, SeriesWarningsReachTheReportsAndStrictMakesThemExitThree) {
  // Two of the example's spectra, fitted on their own with an offset and a width, end at a
  // limit of the rate fit: the series still reports its numbers.
  const std::vector<std::string> words = {"series", "--spin", examplePath("series/sites.dat"), "--list",
                                          examplePath("series/series.list"), "--free", "shift,width,drift"};
  std::vector<std::string> json = words;
  json.push_back("--json");
  const ProgramOutcome plain = runProgram(VORLAMM_FIT, json);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const nlohmann::json report = nlohmann::json::parse(plain.out);
  // The count is asserted before the entries are used, as the lines below read warnings 0 and 1
  // directly.
  ASSERT_EQ(report["warnings"].size(), 2u);
  EXPECT_EQ(report["warnings"][0]["code"], "rate-at-limit");
  EXPECT_EQ(report["warnings"][0]["spectrum"], examplePath("series/T290.txt"));
  // Standard error is rebuilt from the messages in the JSON report. The two must therefore agree
  // in wording and order, and nothing else may be printed there.
  EXPECT_EQ(plain.err, "vorlamm-fit: warning: " + report["warnings"][0]["message"].get<std::string>() + "\n" +
                           "vorlamm-fit: warning: " + report["warnings"][1]["message"].get<std::string>() + "\n");

  std::vector<std::string> strict = words;
  strict.push_back("--strict");
  const ProgramOutcome refused = runProgram(VORLAMM_FIT, strict);
  // A status of its own keeps "finished with warnings" apart from a failed run, 1, and a usage
  // error, 2. The full report, warnings and results alike, is printed all the same.
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.out.find("Warnings (2)"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("ΔH‡"), std::string::npos);
}

TEST(VorlammFit, SeriesRecoversADriftingSeriesFromShiftsReadAtTheLowestTemperature) {
  // examples/series/drift: two N-methyl singlets 22 Hz apart at 330 K whose shifts drift
  // apart to 36 Hz at the mean temperature; sites.dat holds them as read at 330 K. Made
  // from dH = 78.0 kJ/mol and dS = 3.7 J/(mol K). Taken as the shifts at the mean
  // temperature, with only a drift about them free, they gave dH 51.0 +- 0.1 (shift,drift)
  // and 296 +- 12 (shift,width,drift).
  for (const char* free : {"shift,drift", "shift,width,drift"}) {
    SCOPED_TRACE(free);
    const ProgramOutcome series =
        runProgram(VORLAMM_FIT, {"series", "--spin", examplePath("series/drift/sites.dat"), "--list",
                                 examplePath("series/drift/series.list"), "--free", free, "--json"});
    ASSERT_EQ(series.status, 0) << series.err;
    const nlohmann::json report = nlohmann::json::parse(series.out);
    // No option sets this temperature: the lowest one of the series is the default at which the
    // file's shifts are taken to hold.
    EXPECT_EQ(report["shifts_at_K"], 330);
    EXPECT_EQ(report["shifts_at"], "lowest");
    EXPECT_LT(std::abs(report["dH_kJ_mol"].get<double>() - 78.0), 3 * report["dH_stderr"].get<double>());
    EXPECT_LT(std::abs(report["dS_J_mol_K"].get<double>() - 3.7), 3 * report["dS_stderr"].get<double>());
    // Without this bound a fit with a very large error would pass the two checks above, whatever
    // value it found.
    EXPECT_LT(report["dH_stderr"].get<double>(), 1.0);
    // The sites' separation at 330 K is that of the file: 0.055 ppm.
    const nlohmann::json& sites = report["site_shifts"];
    ASSERT_EQ(sites.size(), 2u);
    // 0.055 ppm at 400 MHz is the 22 Hz between the two singlets. The difference is compared, so a
    // common offset of both sites does not matter.
    EXPECT_NEAR(sites[1]["ppm"].get<double>() - sites[0]["ppm"].get<double>(), 0.055, 1e-4);
    // Other warnings are allowed. A misfit would mean that the model does not describe the
    // spectra, and then the good agreement above would be chance.
    for (const nlohmann::json& w : report["warnings"]) EXPECT_NE(w["code"], "misfit") << w["message"];
  }
}

#ifdef VORLAMM_FIT_PLOT
TEST(VorlammFit, EyringDrawsItsPlot) {
  TempDir dir;
  dir.write("rates.txt", "250 10 1\n270 80 5\n290 500 30\n310 2600 150\n");
  const ProgramOutcome eyring =
      runProgram(VORLAMM_FIT, {"eyring", dir.file("rates.txt"), "--plot", dir.file("e.png")});
  ASSERT_EQ(eyring.status, 0) << eyring.err;
  EXPECT_EQ(readBytes(dir.file("e.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}
#endif

// A noisy spectrum of examples/coupled/ab_flip.toml (3.10 and 3.30 ppm at 400 MHz,
// J = -12.5 Hz, T2 0.3 s, A <-> B) at the rate k, from the AB closed form
//   Re sum_{s=+-1} 1 / [R2 + i 2pi (m - nu) + pi^2 D^2 / (R2 + 2k + i 2pi (m - nu - s J))],
// m the mean and D the difference of the frequencies: two columns in Hz with 1 % noise.
std::string abSpectrumText(double k, double scale, unsigned seed) {
  const double pi = std::numbers::pi, nuA = 3.10 * 400, nuB = 3.30 * 400, J = -12.5, R2 = 1 / 0.3;
  // With these numbers the mean is 1280 Hz and the difference 80 Hz, while R2 = 1 / 0.3 = 3.33
  // s^-1 is the natural decay rate.
  const double mean = (nuA + nuB) / 2, delta = nuB - nuA;
  std::vector<double> nu, clean;
  // 501 points from 80 Hz below the lower line to 80 Hz above the upper one: 1160 to 1400 Hz in
  // steps of 0.48 Hz.
  for (int i = 0; i <= 500; ++i) {
    nu.push_back(nuA - 80 + (delta + 160) * i / 500);
    std::complex<double> sum = 0;
    // The sum runs over both signs of s, so the sign of J has no influence on the spectrum. As k
    // grows, the inner term grows with it, its fraction fades, and the two halves merge into one
    // line at the mean.
    for (int s : {-1, 1}) {
      const std::complex<double> inner(R2 + 2 * k, 2 * pi * (mean - nu.back() - s * J));
      sum += 1.0 / (std::complex<double>(R2, 2 * pi * (mean - nu.back())) + pi * pi * delta * delta / inner);
    }
    clean.push_back(scale * sum.real());
  }
  const double top = *std::max_element(clean.begin(), clean.end());
  std::mt19937 random(seed);
  // The noise is 1 % of the highest point, so the scale does not change how well a spectrum
  // determines its rate. The seed makes the noise repeatable with a given standard library; the
  // standard does not prescribe the numbers that normal_distribution draws.
  std::normal_distribution<double> gauss(0, 0.01 * top);
  std::ostringstream text;
  text.precision(17);
  text << "# Hz\n";
  for (std::size_t i = 0; i < nu.size(); ++i) text << nu[i] << ' ' << clean[i] + gauss(random) << '\n';
  return text.str();
}

TEST(VorlammFit, RateAndSeriesOfACoupledSystemAreFoundWithinThreeStandardErrors) {
  TempDir dir;
  const std::string spin = examplePath("coupled/ab_flip.toml");
  dir.write("ab.txt", abSpectrumText(120, 2, 7));
  const ProgramOutcome rate = runProgram(VORLAMM_FIT, {"rate", "--spin", spin, "--exp", dir.file("ab.txt"), "--json"});
  ASSERT_EQ(rate.status, 0) << rate.err;
  const nlohmann::json fit = nlohmann::json::parse(rate.out);
  EXPECT_LT(std::abs(fit["rate"].get<double>() - 120), 3 * fit["rate_stderr"].get<double>());
  // Bounds the error at a tenth of the rate, so that the check within three standard errors keeps
  // its force.
  EXPECT_LT(fit["rate_stderr"].get<double>(), 12);

  // Five temperatures at Eyring rates for dH = 60 kJ/mol and dS = 5 J/(mol K): about 20
  // to 2800 s^-1.
  std::vector<std::string> words = {"series", "--spin", spin, "--json"};
  for (int T : {270, 284, 298, 312, 326}) {
    const double k = static_cast<double>(kB * T / h * std::exp(5 / R) * std::exp(-60000 / (R * T)));
    const std::string name = std::to_string(T) + ".txt";
    // The scale runs from 3.7 at 270 K to 4.26 at 326 K, so each spectrum needs a scale of its
    // own, and the temperature as seed gives each one different noise.
    dir.write(name, abSpectrumText(k, 1 + T / 100.0, static_cast<unsigned>(T)));
    words.push_back(dir.file(name) + "@" + std::to_string(T));
  }
  const ProgramOutcome series = runProgram(VORLAMM_FIT, words);
  ASSERT_EQ(series.status, 0) << series.err;
  const nlohmann::json report = nlohmann::json::parse(series.out);
  EXPECT_LT(std::abs(report["dH_kJ_mol"].get<double>() - 60), 3 * report["dH_stderr"].get<double>());
  EXPECT_LT(std::abs(report["dS_J_mol_K"].get<double>() - 5), 3 * report["dS_stderr"].get<double>());
  EXPECT_LT(report["dH_stderr"].get<double>(), 2);

  // Each spin may drift, reported as a site in file order; these do not.
  words.insert(words.end(), {"--free", "drift"});
  const ProgramOutcome drift = runProgram(VORLAMM_FIT, words);
  ASSERT_EQ(drift.status, 0) << drift.err;
  const nlohmann::json drifting = nlohmann::json::parse(drift.out);
  // One entry for each of the two spins. The spectra were made with the same frequencies at every
  // temperature, so each drift must be zero within three of its standard errors.
  ASSERT_EQ(drifting["drift"].size(), 2u);
  for (const nlohmann::json& site : drifting["drift"])
    EXPECT_LT(std::abs(site["ppm_per_K"].get<double>()), 3 * site["stderr"].get<double>());
}

}  // namespace
