// vorlamm-fit series through its entry point: files written by the test (spectra made by
// the test's own two-site model), the report as JSON and text, the columns, and the
// inputs it must refuse with their exact messages and exit statuses.

#include "vorlamm_fit/series_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "series_synthetic.h"
#include "temp_dir.h"

using namespace vorlamm;
using namespace series_test;

namespace {

// Each site line gives the shift in ppm, the population and T2; at 400 MHz the lines lie at 1200
// and 1400 Hz. The spectra are made from twoSites(), so the two descriptions must agree or the
// fits cannot find the true values again.
const char* const kSpinFile =
    "2 sites\n"
    "400\n"
    "3.0 0.4 0.1\n"
    "3.5 0.6 0.1\n"
    "exchange coefficient\n"
    "1\n";

std::string columnsText(const SeriesSpectrum& s) {
  std::string text = "# frequency (Hz) and intensity\n";
  char line[64];
  for (std::size_t i = 0; i < s.frequencies.size(); ++i) {
    // 17 significant digits bring each double back unchanged when it is read. Two such numbers
    // take at most 24 characters each, so with the blank, the line feed and the terminator 51 of
    // the 64 bytes are enough.
    std::snprintf(line, sizeof line, "%.17g %.17g\n", s.frequencies[i], s.values[i]);
    text += line;
  }
  return text;
}

// A folder with the spin system, a six-temperature series as two-column text files and a
// list naming them with their temperatures.
struct SeriesFolder {
  TempDir dir;
  SeriesTruth truth;
  std::vector<std::string> names;

  SeriesFolder() {
    truth.temperatures = {276, 288, 300, 312, 324, 336};
    truth.points = 400;
    // Offsets in Hz, used in turn: spectra 0, 2 and 4 get 0.4, spectra 1, 3 and 5 get -0.3. The
    // JSON test reads them back with the same i % 2.
    truth.shifts = {0.4, -0.3};
    dir.write("sites.dat", kSpinFile);
    std::filesystem::create_directories(dir.file("spectra"));
    std::string list = "# spectra and their temperatures\n";
    const std::vector<SeriesSpectrum> series = makeSeries(twoSites(), truth);
    for (const SeriesSpectrum& s : series) {
      const std::string name = s.file + ".txt";
      dir.write("spectra/" + name, columnsText(s));
      names.push_back(name);
      // The names carry no folder, since the list lies beside the spectra and its entries are
      // resolved from there. The cast drops any fraction, so the temperatures above must be whole
      // numbers for the list to state them correctly.
      list += name + " " + std::to_string(static_cast<int>(s.temperature)) + "\n";
    }
    dir.write("spectra/series.list", list);
  }

  // A valid request with only the two inputs set. Tests switch on what they need, and the refusal
  // cases spoil one thing in it.
  SeriesRequest request() const {
    SeriesRequest r;
    r.spin = dir.file("sites.dat");
    r.list = dir.file("spectra/series.list");
    return r;
  }
};

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the command inside the test process with string streams for its output, so the status and
// both texts can be checked without starting the program.
Outcome run(const SeriesRequest& request) {
  std::ostringstream out, err;
  const int status = runSeries(request, out, err);
  return {status, out.str(), err.str()};
}

TEST(SeriesCommand, JsonReportWithMonteCarloAndColumns) {
  SeriesFolder folder;
  SeriesRequest request = folder.request();
  // The spectra were made with offsets of 0.4 and -0.3 Hz, so the shift has to be free for the
  // model to follow them.
  request.free.shift = true;
  request.json = true;
  request.monteCarlo = 6;
  request.seed = 3;
  request.threads = 2;
  request.out = folder.dir.file("columns.txt");
  const Outcome o = run(request);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");

  const nlohmann::json j = nlohmann::json::parse(o.out);
  for (const char* key : {"dH_kJ_mol", "dH_stderr", "dS_J_mol_K", "dS_stderr", "dH_dS_correlation",
                          "dG298_kJ_mol", "dG298_stderr"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(j.contains(key));
    EXPECT_TRUE(j[key].is_number());
  }
  const double dH = j["dH_kJ_mol"], dHError = j["dH_stderr"], dS = j["dS_J_mol_K"], dSError = j["dS_stderr"];
  // The distance from the truth is measured in the fit's own standard errors, so this tests the
  // value and the error estimate together: an error reported far too small fails as well.
  EXPECT_LT(std::fabs(dH - folder.truth.dH), 4 * dHError);
  EXPECT_LT(std::fabs(dS - folder.truth.dS), 4 * dSError);
  EXPECT_EQ(j["free"], "shift");
  EXPECT_EQ(j["spin_system_file"], request.spin);

  ASSERT_EQ(j["spectra"].size(), folder.names.size());
  for (std::size_t i = 0; i < folder.names.size(); ++i) {
    const nlohmann::json& s = j["spectra"][i];
    SCOPED_TRACE(folder.names[i]);
    EXPECT_EQ(s["file"], folder.dir.file("spectra/" + folder.names[i]));
    EXPECT_EQ(s["temperature"], folder.truth.temperatures[i]);
    // "rate" belongs to the fit of the whole series, "single_rate" to the fit of this spectrum
    // alone; both are reported with an error.
    for (const char* key : {"rate", "rate_stderr", "single_rate", "single_rate_stderr", "rms_residual",
                            "shift_hz", "shift_stderr", "dG_kJ_mol", "dG_stderr"}) {
      EXPECT_TRUE(s[key].is_number()) << key;
    }
    // Only the shift was freed, and a quantity that was not fitted has no key at all.
    EXPECT_FALSE(s.contains("width_hz"));
    // The two offsets differ by 0.7 Hz, so a tolerance of 0.2 also catches shifts assigned to the
    // wrong spectra.
    EXPECT_NEAR(s["shift_hz"].get<double>(), folder.truth.shifts[i % 2], 0.2);
    const double k = eyringRate(folder.truth.dH, folder.truth.dS, folder.truth.temperatures[i]);
    EXPECT_LT(std::fabs(s["rate"].get<double>() - k), 4 * s["rate_stderr"].get<double>());
  }

  const nlohmann::json& mc = j["monte_carlo"];
  EXPECT_EQ(mc["replicates"], 6);
  EXPECT_EQ(mc["seed"], 3);
  EXPECT_EQ(mc["failed"], 0);
  for (const char* key :
       {"dH_stderr", "dH_p2_5", "dH_p97_5", "dS_stderr", "dG298_stderr", "dH_dS_correlation"}) {
    EXPECT_TRUE(mc[key].is_number()) << key;
  }
  EXPECT_EQ(mc["spectra"].size(), folder.names.size());

  // One block per spectrum: a comment naming it, the column heads, its points; fitted
  // plus residual gives the measured value back.
  std::istringstream columns(folder.dir.read("columns.txt"));
  std::string line;
  int blocks = 0, rows = 0;
  while (std::getline(columns, line)) {
    // A heading line is counted here and then skipped by the next test, because it starts with "#"
    // too.
    if (line.starts_with("# frequency (Hz) measured fitted residual")) ++blocks;
    if (line.empty() || line == "\r" || line.starts_with("#")) continue;
    double x = 0, measured = 0, fitted = 0, residual = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf", &x, &measured, &fitted, &residual), 4) << line;
    // The relative part covers large intensities; the small absolute part keeps the tolerance
    // above zero where the measured value is 0.
    EXPECT_NEAR(fitted + residual, measured, 1e-9 * std::fabs(measured) + 1e-12);
    ++rows;
  }
  EXPECT_EQ(blocks, 6);
  // No window was set, so each of the 400 points of each spectrum must appear: 2400 rows.
  EXPECT_EQ(rows, 6 * folder.truth.points);
}

TEST(SeriesCommand, TemperaturesComeWithTheWordsAndTheTextReportSaysHowErrorsWereObtained) {
  SeriesFolder folder;
  SeriesRequest request;
  request.spin = folder.dir.file("sites.dat");
  for (std::size_t i = 0; i < folder.names.size(); ++i) {
    // "path@276" gives the temperature with the word itself and takes the place of the list, which
    // stays unset in this request.
    request.spectra.push_back(folder.dir.file("spectra/" + folder.names[i]) + "@" +
                              std::to_string(static_cast<int>(folder.truth.temperatures[i])));
  }
  request.free.shift = true;
  request.fromPpm = 2.7;
  request.toPpm = 3.8;
  const Outcome o = run(request);
  ASSERT_EQ(o.status, 0) << o.err;
  // The mean is 1836 / 6 = 306 K. The line on errors names the covariance because no Monte Carlo
  // run was requested; for the same reason the words "Monte Carlo" must be absent below.
  for (const char* text : {"Series fit of 6 spectra, 276 to 336 K (mean 306 K)",
                           "errors from the covariance of the global fit at its optimum",
                           "Two-step route: Eyring line through the one-at-a-time rates",
                           "ΔH‡–ΔS‡ correlation", "ΔG‡ at 298.15 K", "one at a time k/s^-1"}) {
    EXPECT_NE(o.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(o.out.find("Monte Carlo"), std::string::npos);
}

// Writes an spc file as the calculation run writes them: the point count, the axis line
// (upper end in ppm, ppm step, lower end in Hz, Hz step), the scale line, the values.
std::string spcText(double mhz, int points) {
  // For 400 MHz and 50 points the step is -1.1 / 49 = -0.02245 ppm, the lower end 2.7 ppm or 1080
  // Hz, and the Hz step 8.98. No field states the spectrometer frequency; it follows from the
  // ratio of the steps, 8.98 / 0.02245 = 400.
  const double upperPpm = 3.8, stepPpm = -1.1 / (points - 1);
  std::string text = std::to_string(points) + "\n";
  char axis[160];
  std::snprintf(axis, sizeof axis, "%.12g %.12g %.12g %.12g\n", upperPpm, stepPpm,
                (upperPpm + stepPpm * (points - 1)) * mhz, -stepPpm * mhz);
  text += axis;
  text += "0 1\n";
  // The values only repeat 1 to 7. That is enough, as the cases that use these files end in a
  // refusal.
  for (int i = 0; i < points; ++i) text += std::to_string(1 + (i % 7)) + (i + 1 < points ? " " : "\n");
  return text;
}

TEST(SeriesCommand, InputsItRefusesWithTheirMessagesAndStatuses) {
  SeriesFolder folder;
  const std::string a = folder.dir.file("spectra/" + folder.names[0]);
  const std::string b = folder.dir.file("spectra/" + folder.names[1]);
  folder.dir.write("at400.spc", spcText(400, 50));
  folder.dir.write("at600.spc", spcText(600, 50));
  folder.dir.write("empty.spin", "0\n400\nsep\n");

  struct Case {
    const char* name;
    // Applied to a fresh valid request for each case, so the fault it introduces is the only one
    // and no case affects the next.
    std::function<void(SeriesRequest&)> change;
    int status;
    std::string message;
  };
  // Status 2 stands for a request that is wrong in itself: a temperature not given, too few
  // spectra, duplicates, one temperature for all. Status 1 stands for faults that show only in the
  // files: frequencies that disagree, windows without enough points, no sites, a list that is not
  // there.
  const Case cases[] = {
      {"a spectrum without a temperature",
       [&](SeriesRequest& r) {
         r.list.clear();
         r.spectra = {a + "@276", b};
       },
       2,
       "vorlamm-fit: no temperature for " + b + ": give it as " + b +
           "@KELVIN or in the second column of the --list file\n"},
      {"one spectrum",
       [&](SeriesRequest& r) {
         r.list.clear();
         r.spectra = {a + "@276"};
       },
       2, "vorlamm-fit: a series needs two spectra at least, one is named\n"},
      {"a spectrum listed twice",
       [&](SeriesRequest& r) {
         r.list.clear();
         r.spectra = {a + "@276", b + "@290", a + "@300"};
       },
       2, "vorlamm-fit: " + a + " is listed twice\n"},
      {"a spectrum listed twice under two names",
       [&](SeriesRequest& r) {
         r.list.clear();
         // The path differs as text but leads to the same file, so duplicates must be found by the
         // file a name resolves to. The message then gives both spellings.
         r.spectra = {a + "@276", b + "@290", folder.dir.file("spectra/../spectra/" + folder.names[0]) + "@300"};
       },
       2,
       "vorlamm-fit: " + folder.dir.file("spectra/../spectra/" + folder.names[0]) + " is listed twice (also as " +
           a + ")\n"},
      {"one temperature for all",
       [&](SeriesRequest& r) {
         r.list.clear();
         r.spectra = {a + "@300", b + "@300"};
       },
       2, "vorlamm-fit: every spectrum is at 300 K: a series needs two temperatures at least\n"},
      {"spectra from different spectrometer frequencies",
       [&](SeriesRequest& r) {
         r.list.clear();
         r.spectra = {folder.dir.file("at400.spc") + "@280", folder.dir.file("at600.spc") + "@290"};
       },
       1,
       "vorlamm-fit: the spectra come from different spectrometer frequencies: " +
           folder.dir.file("at400.spc") + " at 400 MHz, " + folder.dir.file("at600.spc") + " at 600 MHz.\n"},
      {"a spectrum from another spectrometer than the spin system's",
       [&](SeriesRequest& r) {
         r.list.clear();
         // The two-column file records no spectrometer frequency, so here only the spc file can
         // disagree with the 400 MHz of the spin system.
         r.spectra = {folder.dir.file("at600.spc") + "@280", a + "@290"};
       },
       1,
       "vorlamm-fit: " + folder.dir.file("at600.spc") +
           " was recorded at 600 MHz, the spin-system file gives 400 MHz.\n"},
      {"a window with no points",
       [&](SeriesRequest& r) {
         r.fromPpm = 10;
         r.toPpm = 11;
       },
       1, "vorlamm-fit: " + a + ": the window from 10 to 11 ppm holds no measured points.\n"},
      {"a window with too few points",
       [&](SeriesRequest& r) {
         r.fromPpm = 2.5;
         // The window is 0.0038 ppm wide, 1.52 Hz at 400 MHz, and holds two points: enough not to
         // count as empty, too few for the fit.
         r.toPpm = 2.5038;
         r.free = {true, true, false, false};
       },
       1,
       "vorlamm-fit: " + a +
           ": the fit needs at least 5 measured points, the window from 2.5 to 2.5038 ppm holds 2.\n"},
      {"a spin system without sites", [&](SeriesRequest& r) { r.spin = folder.dir.file("empty.spin"); }, 1,
       "vorlamm-fit: the spin-system file " + folder.dir.file("empty.spin") + " has no sites.\n"},
      {"a missing list", [&](SeriesRequest& r) { r.list = folder.dir.file("none.list"); }, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeriesRequest request = folder.request();
    c.change(request);
    const Outcome o = run(request);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    // An empty message marks the case of the absent list, where only the start of the error is
    // compared. That start names none.list, so another case with an empty message would be held
    // against the same path.
    if (!c.message.empty()) {
      EXPECT_EQ(o.err, c.message);
    } else {
      EXPECT_TRUE(o.err.starts_with("vorlamm-fit: " + folder.dir.file("none.list"))) << o.err;
    }
  }
}

}  // namespace
