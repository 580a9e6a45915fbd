/*
 * Runs the fit of a temperature series from request to exit code. runSeries calls loadSeries,
 * which checks the request before opening a file, joins the spectra named in the request with
 * those of the list file, and reads the spin system and the spectra. The loaded series goes
 * through fitSeries and, when asked for, the Monte-Carlo runs; the report is written before the
 * column file and the pictures. Problems travel as exceptions up to runSeries, which turns them
 * into a message on err and an exit code.
 */
#include "fit/series_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>

#include "base/errors.h"
#include "core/notifier.h"
#include "core/thread_budget.h"
#include "files/text_file_writer.h"
#include "fit/counting_notifier.h"
#include "fit/measured_range.h"
#include "fit/number_text.h"
#include "fit/series_monte_carlo.h"
#include "fit/series_report.h"
#include "spectra/spectrum_source.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vorlamm {

namespace {

// Spectrometer frequencies that differ by more than this fraction belong to different
// instruments; a spin-system file may round its frequency to the nominal one.
constexpr double kFrequencyTolerance = 0.01;

// Returns whether `stream` is standard error and standard error is a terminal.
bool isTerminal(const std::ostream& stream) {
  // Compares addresses, so a string stream or a log file passed as err is no terminal and gets no
  // progress line.
  if (&stream != &std::cerr) return false;
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}

// The Monte-Carlo progress line, "vorlamm-fit: Monte Carlo, 37 of 100 series", rewritten
// in place about five times a second.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool shown) : err_(err), shown_(shown) {}
  void update(int done, int total) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Updates within 200 ms of the last one are dropped, except the final one (done == total), so
    // the count shown can reach the total.
    if (done < total && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string line =
        "vorlamm-fit: Monte Carlo, " + std::to_string(done) + " of " + std::to_string(total) + " series";
    err_ << '\r' << line << std::flush;
    // Remembers the longest line written, which clear() must overwrite with blanks.
    length_ = std::max(length_, line.size());
  }
  void clear() {
    // A length of zero means nothing was written, as when the line is not shown; err then stays
    // untouched.
    if (length_ == 0) return;
    err_ << '\r' << std::string(length_, ' ') << '\r' << std::flush;
    length_ = 0;
  }

 private:
  std::ostream& err_;
  bool shown_;
  std::chrono::steady_clock::time_point last_{};
  std::size_t length_ = 0;
};

std::string mhzText(double mhz) { return significantText(mhz, 8) + " MHz"; }

bool differentFrequencies(double a, double b) {
  // The tolerance is relative to the larger frequency: 400 and 400.13 MHz differ by 0.13, less
  // than 4.0, and count as equal; 400 and 500 differ by 100, more than 5, and do not.
  return std::fabs(a - b) > kFrequencyTolerance * std::max(a, b);
}

// Writes frequency (in each file's unit), measured, fitted and residual, one block per
// spectrum under a comment naming it.
void writeSeriesColumns(const std::string& path, const std::vector<SeriesSpectrum>& spectra,
                        const SeriesFitResult& fit) {
  TextFileWriter out(path);
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    const SeriesSpectrum& s = spectra[i];
    if (i > 0) out.writeLine("");
    out.writeLine("# " + s.file + " at " + shortestText(s.temperature) +
                  " K, k = " + shortestText(fit.spectra[i].rate.value) + " s^-1");
    out.writeLine(std::string("# frequency (") + (s.xInPpm ? "ppm" : "Hz") + ") measured fitted residual");
    for (std::size_t p = 0; p < s.values.size(); ++p) {
      // Reads the fit by the same indices as the data, so fit.spectra must be in the order of
      // `spectra`, with one fitted value and one residual per point.
      out.writeLine(shortestText(s.x[p]) + " " + shortestText(s.values[p]) + " " +
                    shortestText(fit.spectra[i].fitted[p]) + " " + shortestText(fit.spectra[i].residuals[p]));
    }
  }
  out.close();
}

// Checks the request's own consistency before anything is read.
void checkRequest(const SeriesRequest& request) {
  if (request.spin.empty()) throw SeriesUsageError("series needs --spin FILE");
  // loadSeries relies on this check when it dereferences both limits after testing only the first.
  if (request.fromPpm.has_value() != request.toPpm.has_value())
    throw SeriesUsageError("--from and --to go together");
  if (request.monteCarlo < 0) throw SeriesUsageError("--mc must not be negative");
  if (request.maxIterations < 1) throw SeriesUsageError("--max-iterations must be a positive whole number");
  if (request.svg && request.plot.empty()) throw SeriesUsageError("--svg goes with --plot");
  // An unset writePictures is refused here, before the long computation, and runSeries can later
  // call it without a test.
  if (!request.plot.empty() && !request.writePictures) {
    throw SeriesUsageError("--plot: this vorlamm-fit was built without pictures");
  }
  if (request.spectra.empty() && request.list.empty()) {
    throw SeriesUsageError("name the spectra: SPECTRUM[@KELVIN]... or --list FILE");
  }
}

}  // namespace

Spectrum openSeriesSpectrum(const std::string& path, bool measuredInPpm) {
  return openSpectrum(path, measuredInPpm);
}

SeriesFreedoms parseFreeList(std::string_view list) {
  SeriesFreedoms free;
  // An empty list frees nothing, but an empty name within a list is an error: "shift," leaves an
  // empty rest after the comma, which matches no parameter and throws.
  if (list.empty()) return free;
  std::string_view rest = list;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma, substr takes the whole rest, which is the last name; the loop ends after
    // handling it.
    const std::string_view name = rest.substr(0, comma);
    if (name == "shift") {
      free.shift = true;
    } else if (name == "width") {
      free.width = true;
    } else if (name == "phase") {
      free.phase = true;
    } else if (name == "drift") {
      free.drift = true;
    } else {
      throw SeriesUsageError("--free: unknown parameter '" + std::string(name) +
                             "' (shift, width, phase, drift)");
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return free;
}

// Keeps the order of the entries, so spectra[i] comes from entries[i]. One entry that fails a
// check throws and ends the loading of the whole series.
std::vector<SeriesSpectrum> loadSeriesSpectra(const SpinSystemFile& system,
                                              const std::vector<SeriesEntry>& entries, bool measuredInPpm,
                                              const std::optional<PpmRange>& window,
                                              const SeriesFreedoms& free) {
  const double Larmour = system.Larmour;
  // Asks for at least one point more than the parameters counted for a spectrum.
  const auto minimumPoints = static_cast<std::size_t>(parametersPerSpectrum(free)) + 1;
  std::vector<SeriesSpectrum> spectra;
  std::optional<std::pair<std::string, double>> firstFrequency;  // the first spectrum that gives one
  for (const SeriesEntry& entry : entries) {
    const Spectrum spectrum = openSeriesSpectrum(entry.path, measuredInPpm);
    // A temperature given with the entry takes precedence over the one in the spectrum file.
    const std::optional<double> T = entry.temperature ? entry.temperature : spectrum.temperature;
    if (!T) {
      throw SeriesUsageError("no temperature for " + entry.path + ": give it as " + entry.path +
                             "@KELVIN or in the second column of the --list file");
    }
    // Written as !(T > 0) so that NaN is refused as well; infinity passes that comparison and
    // needs isfinite.
    if (!(*T > 0) || !std::isfinite(*T)) {
      throw SeriesUsageError(entry.path + ": the temperature must be a positive number of kelvin");
    }
    if (spectrum.mhz) {
      // Each frequency is compared with the first one found, not with its neighbour, so small
      // differences cannot add up along the series. Spectra that give no frequency skip both
      // checks.
      if (firstFrequency && differentFrequencies(firstFrequency->second, *spectrum.mhz)) {
        throw FitInputError(
            "the spectra come from different spectrometer frequencies: " + firstFrequency->first + " at " +
            mhzText(firstFrequency->second) + ", " + entry.path + " at " + mhzText(*spectrum.mhz));
      }
      // A spin-system frequency that is not positive leaves nothing to compare with.
      if (Larmour > 0 && differentFrequencies(Larmour, *spectrum.mhz)) {
        throw FitInputError(entry.path + " was recorded at " + mhzText(*spectrum.mhz) +
                            ", the spin-system file gives " + mhzText(Larmour));
      }
      if (!firstFrequency) firstFrequency.emplace(entry.path, *spectrum.mhz);
    }
    MeasuredRange kept;
    try {
      kept = selectRange(spectrum, Larmour, window, minimumPoints);
    } catch (const FitInputError& error) {
      // Adds the path, since the caller could not otherwise tell which of several spectra failed.
      throw FitInputError(entry.path + ": " + error.what());
    }
    SeriesSpectrum s;
    s.file = entry.path;
    s.temperature = *T;
    s.xInPpm = spectrum.unit == FrequencyUnit::Ppm;
    s.x = std::move(kept.x);
    s.frequencies = std::move(kept.frequencies);
    s.values = std::move(kept.values);
    spectra.push_back(std::move(s));
  }
  // Needs at least one spectrum for front(); loadSeries has already refused fewer than two
  // entries. The comparison is exact, and a single differing temperature is enough: with equal
  // ones the slope against 1/T, and so the enthalpy, would be undetermined.
  const bool allEqual = std::all_of(spectra.begin(), spectra.end(), [&](const SeriesSpectrum& s) {
    return s.temperature == spectra.front().temperature;
  });
  if (allEqual) {
    throw SeriesUsageError("every spectrum is at " + shortestText(spectra.front().temperature) +
                           " K: a series needs two temperatures at least");
  }
  return spectra;
}

LoadedSeries loadSeries(const SeriesRequest& request) {
  checkRequest(request);
  // Parsed before any file is read, so a misspelt name is reported at once.
  const SeriesFreedoms free = parseFreeList(request.free);
  std::vector<SeriesEntry> entries;
  for (const std::string& word : request.spectra) entries.push_back(parseSpectrumWord(word));
  if (!request.list.empty()) {
    const std::vector<SeriesEntry> listed = readSeriesList(request.list);
    // Listed spectra follow those named directly, and the two sources count together towards the
    // minimum of two.
    entries.insert(entries.end(), listed.begin(), listed.end());
  }
  if (entries.size() < 2) throw SeriesUsageError("a series needs two spectra at least, one is named");

  LoadedSeries series;
  series.system = readSpinSystemFile(request.spin);
  if (series.system.n == 0) throw FitInputError("the spin-system file " + request.spin + " has no sites");
  std::optional<PpmRange> window;
  if (request.fromPpm) window = PpmRange{*request.fromPpm, *request.toPpm};
  series.spectra = loadSeriesSpectra(series.system, entries, request.ppm, window, free);
  return series;
}

int runSeries(const SeriesRequest& request, std::ostream& out, std::ostream& err) {
  try {
    const LoadedSeries series = loadSeries(request);
    // The options keep a pointer to the budget, so it must outlive both the fit and the
    // Monte-Carlo runs that use them.
    ThreadBudget budget(request.threads);
    SeriesOptions options;
    // loadSeries has parsed the same list already, so a bad name has thrown before this point.
    options.free = parseFreeList(request.free);
    options.maxIterations = request.maxIterations;
    options.budget = &budget;

    CountingNotifier notices;
    const SeriesFitResult fit = fitSeries(series.system, series.spectra, options, notices);
    std::optional<MonteCarloResult> monteCarlo;
    if (request.monteCarlo > 0) {
      // The line is shown only on a terminal, so redirected error output is not filled with
      // carriage returns.
      ProgressLine progress(err, isTerminal(err));
      monteCarlo = runMonteCarlo(series.system, series.spectra, fit, options, request.monteCarlo,
                                 request.seed, [&](int done, int total) { progress.update(done, total); });
      // Blanks the progress line before the report, which may go to the same terminal.
      progress.clear();
    }

    // The report input takes the address of the Monte-Carlo result, or null when no runs were
    // asked for, so `monteCarlo` must stay in place until the report is written.
    const SeriesReportInput report{series.spectra, fit, options.free, monteCarlo ? &*monteCarlo : nullptr};
    // Flushed before the notices and the files, so the report is already out if writing one of the
    // files throws.
    out << (request.json ? seriesReportJson(report) : seriesReportText(report)) << std::flush;
    notices.print(err);
    if (!request.out.empty()) writeSeriesColumns(request.out, series.spectra, fit);
    if (!request.plot.empty()) {
      request.writePictures(request.plot, request.svg, series.spectra, fit, series.system.Larmour);
    }
    // A fit that did not converge still gets its report and files; only the message and the exit
    // code tell the difference.
    if (!fit.converged) {
      err << "vorlamm-fit: the series fit did not converge (" << fit.solverMessage
          << "); the report shows the best point found\n";
      return kSeriesExitFailed;
    }
    return 0;
  } catch (const SeriesUsageError& error) {
    // Usage errors have an exit code of their own, so their handler stands ahead of the general
    // one.
    err << "vorlamm-fit: " << error.what() << "\n";
    return kSeriesExitUsage;
  } catch (const std::exception& error) {
    err << "vorlamm-fit: " << errorBoxText(error) << "\n";
    return kSeriesExitFailed;
  }
}

}  // namespace vorlamm
