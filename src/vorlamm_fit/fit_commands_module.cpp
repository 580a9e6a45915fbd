// The commands module of vorlamm-fit: the rate, eyring and series commands over the fitting
// library, loaded by the program only when a command runs (see fit_requests.h).

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/spin_system.h"
#include "files/number_text.h"
#include "files/text_file_writer.h"
#include "fit/activation.h"
#include "fit/eyring_table.h"
#include "fit/fit_report.h"
#include "fit/lineshape_model.h"
#include "fit/measured_range.h"
#include "fit/rate_fit.h"
#include "spectra/spectrum_source.h"
#include "vorlamm_fit/counting_notifier.h"
#include "vorlamm_fit/fit_pictures.h"
#include "vorlamm_fit/fit_requests.h"
#include "vorlamm_fit/series_command.h"

#if defined(_WIN32)
#define VORLAMM_MODULE_EXPORT __declspec(dllexport)
#else
// Keeps the entry point visible to a lookup by name even when the module is built with hidden
// symbols.
#define VORLAMM_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace vorlamm {

namespace {

constexpr int kExitFailed = 1;

// Writes frequency (in the measured file's unit), measured, fitted and residual.
void writeFitColumns(const std::string& path, const MeasuredRange& measured, const RateFitResult& fit) {
  TextFileWriter out(path);
  const bool inPpm = measured.unit == FrequencyUnit::Ppm;
  out.writeLine(std::string("# frequency (") + (inPpm ? "ppm" : "Hz") + ") measured fitted residual");
  // The four columns are paired by index and the loop is bounded by the measured values, so x,
  // fitted and residuals must be at least as long.
  for (std::size_t i = 0; i < measured.values.size(); ++i) {
    out.writeLine(shortestText(measured.x[i]) + " " + shortestText(measured.values[i]) + " " +
                  shortestText(fit.fitted[i]) + " " + shortestText(fit.residuals[i]));
  }
  out.close();
}

// Reads and checks the input, fits, prints the report, then writes the optional files, and judges
// the result last. A poor fit therefore still leaves its report, columns and picture behind for
// inspection. Failures of the steps are thrown and become a message in runCommand.
int runRate(const RateRequest& request, std::ostream& out, std::ostream& err) {
  const SpinSystemFile system = readFitSpinSystem(request.spin);
  const Spectrum spectrum = openSpectrum(request.exp, request.measuredInPpm);
  checkFrequencyUnit(spectrum, system, request.exp);
  // One point more than the fitted parameters is demanded, so that the residuals keep a degree of
  // freedom: a fit of 5 parameters needs 6 points.
  const std::size_t minimumPoints = static_cast<std::size_t>(fittedParameterCount(request.options)) + 1;
  std::optional<PpmRange> range;
  // The two ends come as a pair: toPpm must be set whenever fromPpm is. Without them the range
  // stays empty.
  if (request.fromPpm) range = PpmRange{*request.fromPpm, *request.toPpm};
  const MeasuredRange measured = selectRange(spectrum, system.Larmour, range, minimumPoints);

  CountingNotifier notices;
  LineshapeModel model(system, measured.frequencies, notices);
  const RateFitResult fit = fitRate(model, measured.values, request.options);

  // The temperature given on the command line wins over the one the spectrum records.
  std::optional<RateAtTemperature> activation;
  const std::optional<double> temperature = request.temperature ? request.temperature : spectrum.temperature;
  // With no temperature from either source, activation stays empty and the report is built without
  // it.
  if (temperature) {
    activation = RateAtTemperature{*temperature,
                                   freeEnergyOfActivation(*temperature, fit.rate.value, fit.logRateError),
                                   request.temperature ? "option" : "data"};
  }
  // Flushed before the notices, so that the report comes first where both streams end up on the
  // same terminal.
  out << (request.json ? rateReportJson(fit, activation) : rateReportText(fit, activation)) << std::flush;
  notices.print(err);

  if (!request.out.empty()) writeFitColumns(request.out, measured, fit);
  if (!request.plot.empty()) drawFitPicture(request.plot, measured, fit, system.Larmour);
  // Tested before the other two verdicts and returns at once, so an upside-down fit gets neither
  // the rate-limit nor the convergence message.
  if (fit.scale.value < 0) {
    err << "vorlamm-fit: the intensity scale came out negative (" << significantText(fit.scale.value, 6)
        << "): the model fits the spectrum upside down; check its unit (--ppm), its phase and the "
           "spin system\n";
    return kExitFailed;
  }
  // A message alone: if the fit converged, the exit status is still 0.
  if (fit.rateAtLimit) {
    err << "vorlamm-fit: the rate ended at the limit of the fit (" << significantText(fit.rate.value, 6)
        << " s^-1): the spectrum does not determine it\n";
  }
  if (!fit.converged) {
    err << "vorlamm-fit: the fit did not converge (" << fit.solverMessage
        << "); the report shows the best point found\n";
    return kExitFailed;
  }
  return 0;
}

// Has no handler of its own, so a table that cannot be read or a picture that cannot be drawn is
// reported by runCommand, in the latter case after the report has been printed.
int runEyring(const EyringRequest& request, std::ostream& out) {
  const std::vector<EyringPoint> points = readEyringTable(request.table);
  const EyringResult result = fitEyring(points);
  out << (request.json ? eyringReportJson(result) : eyringReportText(result)) << std::flush;
  if (!request.plot.empty()) drawEyringPicture(request.plot, points, result);
  return 0;
}

// Both the dispatch and the commands run inside the try block, which turns a std::exception into a
// message and status 1 instead of letting it leave through the module's table. An unknown command
// name takes the same path.
int runCommand(FitRequests& requests, std::ostream& out, std::ostream& err) {
  try {
    // runSeries draws through this member instead of calling the picture code itself, so it has to
    // be set before the dispatch.
    if (fitPicturesAvailable()) requests.series.writePictures = drawSeriesPictures;
    if (requests.command == "rate") return runRate(requests.rate, out, err);
    if (requests.command == "eyring") return runEyring(requests.eyring, out);
    if (requests.command == "series") return runSeries(requests.series, out, err);
    throw InternalError("vorlamm-fit has no command " + requests.command);
  } catch (const std::exception& error) {
    err << "vorlamm-fit: " << errorBoxText(error) << "\n";
    return kExitFailed;
  }
}

}  // namespace

}  // namespace vorlamm

// C linkage keeps the name unmangled, so it must stay equal to the text of
// VORLAMM_FIT_COMMANDS_ENTRY. The table is static because the caller keeps using the pointer after
// this function returns.
extern "C" VORLAMM_MODULE_EXPORT const vorlamm::FitCommandEntries* vorlamm_fit_commands() {
  static const vorlamm::FitCommandEntries entries{&vorlamm::runCommand};
  return &entries;
}
