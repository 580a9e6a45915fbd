/*
 * Carries out a fit of several spectra to one spin system, from the request to the exit status.
 * The named and listed spectra are gathered and loaded, fitted together, and optionally followed
 * by a Monte-Carlo run that starts from the finished fit. The report is printed before files and
 * pictures are written, and warnings and convergence are judged at the end. Reading the spin
 * system is shared with the single-rate command.
 */
#include "vorlamm_fit/series_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "core/notifier.h"
#include "core/thread_budget.h"
#include "files/io_error.h"
#include "files/spin_system_editing.h"
#include "files/text_file_writer.h"
#include "vorlamm_fit/counting_notifier.h"
#include "fit/coupled_model.h"
#include "fit/measured_range.h"
#include "files/number_text.h"
#include "fit/series_monte_carlo.h"
#include "fit/series_report.h"
#include "fit/series_warnings.h"
#include "spectra/spectrum_source.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vorlamm {

namespace {

// Returns whether `stream` is standard error and standard error is a terminal.
bool isTerminal(const std::ostream& stream) {
  // Streams are compared by address, so a string or file stream passed as `err` gets no progress
  // line.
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
    // The last update skips the 200 ms limit, so that 100 of 100 appears even directly after 99 of
    // 100.
    if (done < total && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string line =
        "vorlamm-fit: Monte Carlo, " + std::to_string(done) + " of " + std::to_string(total) + " series";
    err_ << '\r' << line << std::flush;
    length_ = std::max(length_, line.size());
  }
  void clear() {
    // Nothing was printed, for instance because the line is not shown, so no control characters
    // are written either.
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

// Writes frequency (in each file's unit), measured, fitted and residual, one block per
// spectrum under a comment naming it.
void writeSeriesColumns(const std::string& path, const std::vector<SeriesSpectrum>& spectra,
                        const SeriesFitResult& fit) {
  TextFileWriter out(path);
  // The fit's spectra are paired with the measured ones by index and must be in the same order.
  // The empty line goes between blocks: three spectra give two of them.
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    const SeriesSpectrum& s = spectra[i];
    if (i > 0) out.writeLine("");
    out.writeLine("# " + s.file + " at " + shortestText(s.temperature) +
                  " K, k = " + shortestText(fit.spectra[i].rate.value) + " s^-1");
    out.writeLine(std::string("# frequency (") + (s.xInPpm ? "ppm" : "Hz") + ") measured fitted residual");
    for (std::size_t p = 0; p < s.values.size(); ++p) {
      out.writeLine(shortestText(s.x[p]) + " " + shortestText(s.values[p]) + " " +
                    shortestText(fit.spectra[i].fitted[p]) + " " + shortestText(fit.spectra[i].residuals[p]));
    }
  }
  out.close();
}

}  // namespace

// Tries the coupled format first; an empty result means the file is to be read as a plain
// spin-system file. Its content errors are rethrown as FitInputError with the path in front.
SpinSystemFile readFitSpinSystem(const std::string& path) {
  // A file whose name ends in ".toml" is a coupled spin system.
  if (std::optional<SpinSystemFile> coupled = readCoupledSpinSystem(path)) return std::move(*coupled);
  SpinSystemFile system;
  try {
    system = readSpinSystemFile(path);
  } catch (const IoError& error) {
    // Only a malformed number is reworded as an input error; other I/O errors pass on unchanged.
    if (error.code() != kMalformedNumberCode) throw;
    throw FitInputError(path + ": " + spinSystemReadReason(error));
  } catch (const Error& error) {  // a negative site count, too many sites, a float error
    throw FitInputError(path + ": " + spinSystemReadReason(error));
  }
  // A file without sites reads without an error but leaves nothing to fit, so it is refused here
  // for both commands.
  if (system.n == 0) throw FitInputError("the spin-system file " + path + " has no sites");
  return system;
}

// Spectra named on the command line come first and those of the list file follow, in their own
// order: two words and a list of three give five entries. Their number is checked before the spin
// system and the spectra are loaded. As for a single rate, toPpm must be set whenever fromPpm is.
LoadedSeries loadSeries(const SeriesRequest& request) {
  std::vector<SeriesEntry> entries;
  for (const std::string& word : request.spectra) entries.push_back(parseSpectrumWord(word));
  if (!request.list.empty()) {
    const std::vector<SeriesEntry> listed = readSeriesList(request.list);
    entries.insert(entries.end(), listed.begin(), listed.end());
  }
  if (entries.size() < 2) throw SeriesUsageError("a series needs two spectra at least, one is named");

  LoadedSeries series;
  series.system = readFitSpinSystem(request.spin);
  std::optional<PpmRange> window;
  if (request.fromPpm) window = PpmRange{*request.fromPpm, *request.toPpm};
  series.spectra = loadSeriesSpectra(series.system, entries, request.ppm, window, request.free);
  return series;
}

int runSeries(const SeriesRequest& request, std::ostream& out, std::ostream& err) {
  try {
    const LoadedSeries series = loadSeries(request);
    // The options hold a plain pointer to this budget, which the fit and the Monte-Carlo run both
    // receive, so it must outlive them.
    ThreadBudget budget(request.threads);
    SeriesOptions options;
    options.free = request.free;
    options.shiftsAt = request.shiftsAt;
    options.maxIterations = request.maxIterations;
    options.budget = &budget;

    CountingNotifier notices;
    const SeriesFitResult fit = fitSeries(series.system, series.spectra, options, notices);
    std::optional<MonteCarloResult> monteCarlo;
    if (request.monteCarlo > 0) {
      ProgressLine progress(err, isTerminal(err));
      monteCarlo = runMonteCarlo(series.system, series.spectra, fit, options, request.monteCarlo,
                                 request.seed, [&](int done, int total) { progress.update(done, total); });
      // Blanked before the report, which would otherwise start on the same terminal row as the
      // progress text.
      progress.clear();
    }

    // The report gets a pointer into the optional, or null when no Monte-Carlo run was asked for;
    // monteCarlo must stay alive and unchanged while the report is used.
    const SeriesReportInput report{series.spectra, fit, options.free, monteCarlo ? &*monteCarlo : nullptr,
                                   request.spin};
    out << (request.json ? seriesReportJson(report) : seriesReportText(report)) << std::flush;
    notices.print(err);
    if (!request.out.empty()) writeSeriesColumns(request.out, series.spectra, fit);
    if (!request.plot.empty()) {
      // Needs writePictures to have been set by the caller, which runCommand does when the build
      // has pictures.
      request.writePictures(request.plot, request.svg, series.spectra, fit, series.system.Larmour);
    }
    const std::vector<FitWarning> warnings = allSeriesWarnings(fit, monteCarlo ? &*monteCarlo : nullptr);
    for (const FitWarning& w : warnings) err << "vorlamm-fit: warning: " << w.message << "\n";
    // A failed convergence outranks the warnings: its status is returned with or without `strict`.
    if (!fit.converged) {
      err << "vorlamm-fit: the series fit did not converge (" << fit.solverMessage
          << "); the report shows the best point found\n";
      return kSeriesExitFailed;
    }
    // Warnings are printed in either case but change the status only with `strict`: one warning
    // gives 0 without it and kSeriesExitWarnings with it.
    return request.strict && !warnings.empty() ? kSeriesExitWarnings : 0;
  } catch (const SeriesUsageError& error) {
    // Caught ahead of the general handler, so that a wrongly stated series gets the usage status
    // instead of the failure status.
    err << "vorlamm-fit: " << error.what() << "\n";
    return kSeriesExitUsage;
  } catch (const std::exception& error) {
    err << "vorlamm-fit: " << errorBoxText(error) << "\n";
    return kSeriesExitFailed;
  }
}

}  // namespace vorlamm
